// Pixel work of the Direct2D stand-in, all over pixman (internal): surfaces, coverage of
// rectangles, solid fills and sampled composites.
#pragma once

#include <pixman.h>

#include <cstdint>

#include "direct2d/objects.h"
#include "geometry/rect.h"

namespace d2d::detail {

// A box of device pixels, right and bottom exclusive; once covered (CoveredBox) it lies inside
// its target, so its coordinates fit pixman's 32-bit arguments.
using Box = geo::Rect;

// An axis-aligned rectangle in device space (after the target transform).
struct DeviceRect {
  double left, top, right, bottom;
};

// Maps a rectangle through a transform that only scales and translates; false when the transform
// rotates or skews or a coordinate is not finite. The result is normalised (left <= right).
bool MapRect(const D2D1_MATRIX_3X2_F& m, const D2D1_RECT_F& r, DeviceRect* out);

// The pixels whose centres lie inside `r`, clipped to width x height. False when none.
bool CoveredBox(const DeviceRect& r, std::int32_t width, std::int32_t height, Box* out);

// A zero-filled pixman surface for the format (B8G8R8A8 or A8), or nullptr (unsupported format,
// zero or oversized dimensions, no memory).
PixmanImage NewSurface(const D2D1_PIXEL_FORMAT& format, std::uint32_t width, std::uint32_t height);
bool IsSupportedFormat(const D2D1_PIXEL_FORMAT& format);

// Straight colour to a premultiplied a8r8g8b8 pixel; `opacity` scales alpha.
std::uint32_t PremultipliedPixel(const D2D1_COLOR_F& colour, float opacity);
// 0..255 from 0..1, NaN as 0.
std::uint8_t UnitToByte(float v);

// Fills `box` with a premultiplied pixel, replacing (PIXMAN_OP_SRC) or blending (OVER).
void FillBox(pixman_image_t* dst, const Box& box, std::uint32_t pixel, pixman_op_t op);

// A 1 x 1 repeating a8r8g8b8 image of the premultiplied pixel, a solid source; the calling
// thread's own, rewritten by its next call.
pixman_image_t* SolidSourceImage(std::uint32_t pixel);

// A 1 x 1 repeating a8 image of the given alpha, for constant-opacity masks; nullptr for 255,
// which needs no mask. The image is the calling thread's own and rewritten by its next call.
pixman_image_t* OpacityMask(std::uint8_t alpha);

// Sets how a bitmap is sampled as a source: `deviceToSource` (null for none), repeat and filter.
// Calls pixman only when something changed since the last use.
void SetSourceSampling(Bitmap& bitmap, const pixman_transform_t* deviceToSource,
                       pixman_repeat_t repeat, pixman_filter_t filter);

// Inverse of an affine 3x2 matrix as a pixman transform; false when singular or not finite.
bool InverseTransform(const D2D1_MATRIX_3X2_F& m, pixman_transform_t* out);
// A transform mapping device x to a * x + b (and y to c * y + d).
bool ScaleTranslateTransform(double a, double b, double c, double d, pixman_transform_t* out);
D2D1_MATRIX_3X2_F Multiply(const D2D1_MATRIX_3X2_F& first, const D2D1_MATRIX_3X2_F& then);

// A scratch a8 image of at least width x height, grown on demand and kept per thread
// (FillOpacityMask).
pixman_image_t* ScratchAlpha(std::int32_t width, std::int32_t height);

}  // namespace d2d::detail
