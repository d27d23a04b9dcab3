// Drawing on render targets: Clear, FillRectangle, DrawBitmap and FillOpacityMask.
//
// Every call works in device pixels: map the rectangle through the target transform, take the
// pixels whose centres it covers, then one pixman call (two for a masked fill with a translucent
// bitmap brush). Bitmaps drawn at whole pixels skip pixman for the shared pixel kernels.
// Nothing is allocated per call.
#include <cmath>

#include "direct2d/d2d1.h"
#include "direct2d/raster.h"
#include "direct2d/targets.h"
#include "pixels/blend.h"

namespace d2d {

using namespace detail;

namespace {

// How device pixels map onto a bitmap drawn from `source` (bitmap units) into `destination`
// (world units) under `world`: bitmap x = a * device x + b, bitmap y = c * device y + d.
struct Sampling {
  double a, b, c, d;
};

bool RectSampling(const D2D1_MATRIX_3X2_F& world, const D2D1_RECT_F& destination,
                  const D2D1_RECT_F& source, Sampling* out) {
  double dw = double(destination.right) - destination.left;
  double dh = double(destination.bottom) - destination.top;
  double sw = double(source.right) - source.left;
  double sh = double(source.bottom) - source.top;
  if (!(dw > 0) || !(dh > 0) || !(sw > 0) || !(sh > 0) || world._11 == 0 || world._22 == 0)
    return false;
  double kx = sw / dw, ky = sh / dh;
  out->a = kx / world._11;
  out->b = source.left - (world._31 / world._11 + destination.left) * kx;
  out->c = ky / world._22;
  out->d = source.top - (world._32 / world._22 + destination.top) * ky;
  return std::isfinite(out->b) && std::isfinite(out->d);
}

// Without a call into the maths library (floor is one where the instruction set lacks a rounding
// instruction): a draw asks this eight times.
bool IsWhole(double v) { return std::fabs(v) < 1e9 && double(std::int64_t(v)) == v; }

pixels::Surface SurfaceOf(pixman_image_t* image) {
  return pixels::Surface{reinterpret_cast<std::uint8_t*>(pixman_image_get_data(image)),
                         pixman_image_get_stride(image), pixman_image_get_width(image),
                         pixman_image_get_height(image)};
}

// The draw every caller makes: whole device pixels, a whole-pixel source rectangle inside a
// B8G8R8A8 bitmap, no mirroring. Gives the device box and the source rectangle; false when the
// draw is not of that kind.
bool WholePixelDraw(const RenderTarget& target, const Bitmap& bitmap, const D2D1_RECT_F& destination,
                    const D2D1_RECT_F& source, geo::Rect* to, geo::Rect* from) {
  const D2D1_MATRIX_3X2_F& m = target.transform;
  if (m._12 != 0 || m._21 != 0 || !(m._11 > 0) || !(m._22 > 0)) return false;
  if (pixman_image_get_format(target.image) != PIXMAN_a8r8g8b8 ||
      pixman_image_get_format(bitmap.image.get()) != PIXMAN_a8r8g8b8)
    return false;
  const double l = double(destination.left) * m._11 + m._31;
  const double t = double(destination.top) * m._22 + m._32;
  const double r = double(destination.right) * m._11 + m._31;
  const double b = double(destination.bottom) * m._22 + m._32;
  for (double v : {l, t, r, b, double(source.left), double(source.top), double(source.right),
                   double(source.bottom)})
    if (!IsWhole(v)) return false;
  *to = geo::Rect(std::int64_t(l), std::int64_t(t), std::int64_t(r), std::int64_t(b));
  *from = geo::Rect(std::int64_t(source.left), std::int64_t(source.top), std::int64_t(source.right),
                    std::int64_t(source.bottom));
  return true;
}

// Whole-pixel draws go to the sampler and kernels the GDI stand-in uses, so both draw the same
// pixels, and work relative to the drawn box, so that no coordinate range limits them. False
// when the draw is not of that kind (nothing drawn then).
bool DrawWholePixels(RenderTarget& target, Bitmap& bitmap, const D2D1_RECT_F& destination,
                     const D2D1_RECT_F& source, std::uint8_t alpha,
                     D2D1_BITMAP_INTERPOLATION_MODE mode) {
  geo::Rect to, from;
  if (!WholePixelDraw(target, bitmap, destination, source, &to, &from)) return false;
  const bool scaled = from.Width() != to.Width() || from.Height() != to.Height();
  if (scaled && mode != D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR) return false;
  const pixels::Surface out = SurfaceOf(target.image);
  if (!pixels::BlendNearest(out, to, SurfaceOf(bitmap.image.get()), from, alpha))
    return false;
  MarkWritten(target, to.Intersect(geo::Rect{0, 0, out.width, out.height}));
  return true;
}

// A frame presented on a DC target: an unscaled whole-pixel draw that covers the whole target
// right after a Clear to an opaque colour. It blends over the colour while writing each pixel
// once, which is what clearing and then drawing would leave. False (nothing done) otherwise.
bool DrawOverPendingClear(RenderTarget& target, Bitmap& bitmap, const D2D1_RECT_F& destination,
                          const D2D1_RECT_F& source, std::uint8_t alpha) {
  if (!target.clearPending || (target.clearPixel >> 24) != 0xFF) return false;
  geo::Rect to, from;
  if (!WholePixelDraw(target, bitmap, destination, source, &to, &from)) return false;
  const geo::Rect all{0, 0, pixman_image_get_width(target.image), pixman_image_get_height(target.image)};
  if (to != all || from.Width() != to.Width() || from.Height() != to.Height() ||
      from.Intersect(geo::Rect(0, 0, bitmap.width, bitmap.height)) != from)
    return false;
  pixels::BlendOverBackdrop(SurfaceOf(target.image), 0, 0, SurfaceOf(bitmap.image.get()),
                            std::int32_t(from.left), std::int32_t(from.top), std::int32_t(all.Width()),
                            std::int32_t(all.Height()), alpha, target.clearPixel);
  target.clearPending = false;
  (void)ReplacedBox(target, target.clearPixel);  // every pixel of the surface is now written
  return true;
}

// Sets the bitmap up as a source sampled per `s`; fills *offset with what pixman's src_x/src_y
// must be for a box starting at (x0, y0). Returns false when the mapping cannot be expressed.
bool PrepareSampled(Bitmap& bitmap, const Sampling& s, pixman_filter_t filter, std::int32_t x0,
                    std::int32_t y0, std::int32_t* srcX, std::int32_t* srcY) {
  if (s.a == 1 && s.c == 1 && IsWhole(s.b) && IsWhole(s.d)) {
    // 1:1 at whole-pixel offsets: no transform, so pixman takes its plain blit and blend paths.
    SetSourceSampling(bitmap, nullptr, PIXMAN_REPEAT_NONE, filter);
    *srcX = x0 + std::int32_t(s.b);
    *srcY = y0 + std::int32_t(s.d);
    return true;
  }
  pixman_transform_t transform;
  if (!ScaleTranslateTransform(s.a, s.b, s.c, s.d, &transform)) return false;
  SetSourceSampling(bitmap, &transform, PIXMAN_REPEAT_NONE, filter);
  *srcX = x0;
  *srcY = y0;
  return true;
}

pixman_repeat_t RepeatFor(D2D1_EXTEND_MODE mode) {
  switch (mode) {
    case D2D1_EXTEND_MODE_WRAP: return PIXMAN_REPEAT_NORMAL;
    case D2D1_EXTEND_MODE_MIRROR: return PIXMAN_REPEAT_REFLECT;
    default: return PIXMAN_REPEAT_PAD;
  }
}

pixman_filter_t FilterFor(D2D1_BITMAP_INTERPOLATION_MODE mode) {
  return mode == D2D1_BITMAP_INTERPOLATION_MODE_LINEAR ? PIXMAN_FILTER_BILINEAR
                                                       : PIXMAN_FILTER_NEAREST;
}

// A brush as a pixman source in device space; `opacity` receives what is left to apply as a mask.
struct BrushSource {
  pixman_image_t* image = nullptr;
  std::uint8_t opacity = 255;
};

bool PrepareBrush(RenderTarget& target, Ref brushRef, BrushSource* out) {
  if (auto* solid = Lookup<SolidBrush>(brushRef)) {
    out->image = SolidSourceImage(PremultipliedPixel(solid->colour, solid->opacity));
    out->opacity = 255;
    return true;
  }
  auto* brush = Lookup<BitmapBrush>(brushRef);
  Bitmap* bitmap = brush ? Lookup<Bitmap>(brush->bitmap) : nullptr;
  if (!bitmap) return false;
  if (bitmap->image.get() == target.image) {
    NoteError(target, D2DERR_BITMAP_BOUND_AS_TARGET);
    return false;
  }
  pixman_transform_t deviceToBitmap;
  if (!InverseTransform(Multiply(brush->transform, target.transform), &deviceToBitmap)) return false;
  // pixman has one repeat for both directions; the horizontal mode decides.
  SetSourceSampling(*bitmap, &deviceToBitmap, RepeatFor(brush->properties.extendModeX),
                    FilterFor(brush->properties.interpolationMode));
  out->image = bitmap->image.get();
  out->opacity = UnitToByte(brush->opacity);
  return true;
}

bool CoveredByWorldRect(const RenderTarget& target, const D2D1_RECT_F& rect, Box* box) {
  DeviceRect device;
  return MapRect(target.transform, rect, &device) &&
         CoveredBox(device, pixman_image_get_width(target.image),
                    pixman_image_get_height(target.image), box);
}

}  // namespace

void Clear(Ref ref, const D2D1_COLOR_F* colour) {
  RenderTarget* target = Lookup<RenderTarget>(ref);
  if (!target || !target->drawing || !target->image) return;
  target->dcContentPending = false;  // every pixel is replaced: no need to read the DC
  std::uint32_t pixel = colour ? PremultipliedPixel(*colour, 1) : 0;
  if (target->type == TargetType::DC) {
    // Held back: a frame drawn over the whole target next writes each pixel once.
    target->clearPending = true;
    target->clearPixel = pixel;
    return;
  }
  FillBox(target->image, ReplacedBox(*target, pixel), pixel, PIXMAN_OP_SRC);
}

void FillRectangle(Ref ref, const D2D1_RECT_F* rect, Ref brushRef) {
  RenderTarget* target = DrawingTarget(ref);
  Box box;
  if (!target || !rect || !CoveredByWorldRect(*target, *rect, &box)) return;
  MarkWritten(*target, box);
  if (auto* solid = Lookup<SolidBrush>(brushRef)) {
    FillBox(target->image, box, PremultipliedPixel(solid->colour, solid->opacity), PIXMAN_OP_OVER);
    return;
  }
  BrushSource source;
  if (!PrepareBrush(*target, brushRef, &source) || source.opacity == 0) return;
  pixman_image_composite32(PIXMAN_OP_OVER, source.image, OpacityMask(source.opacity), target->image,
                           box.left, box.top, 0, 0, box.left, box.top, box.Width(), box.Height());
}

void DrawBitmap(Ref ref, Ref bitmapRef, const D2D1_RECT_F* destinationRect, float opacity,
                D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* sourceRect) {
  RenderTarget* target = Lookup<RenderTarget>(ref);
  Bitmap* bitmap = Lookup<Bitmap>(bitmapRef);
  if (!target || !target->drawing || !target->image || !bitmap) return;
  if (bitmap->image.get() == target->image) {
    NoteError(*target, D2DERR_BITMAP_BOUND_AS_TARGET);
    return;
  }
  std::uint8_t alpha = UnitToByte(opacity);
  const D2D1_RECT_F whole = {0, 0, float(bitmap->width), float(bitmap->height)};
  // Referred to, not copied: a caller writes its rectangles a float at a time, and a copy loads
  // them whole, which waits for those stores to reach the cache.
  const D2D1_RECT_F& source = sourceRect ? *sourceRect : whole;
  const D2D1_RECT_F& destination = destinationRect ? *destinationRect : whole;
  if (DrawOverPendingClear(*target, *bitmap, destination, source, alpha)) return;
  SettlePendingContent(*target);
  if (alpha == 0 || DrawWholePixels(*target, *bitmap, destination, source, alpha, mode)) return;
  // Fractional rectangles, mirroring transforms and filtered scaling: pixman samples.
  Box box;
  Sampling sampling;
  std::int32_t srcX, srcY;
  if ( !CoveredByWorldRect(*target, destination, &box) ||
      !RectSampling(target->transform, destination, source, &sampling) ||
      !PrepareSampled(*bitmap, sampling, FilterFor(mode), box.left, box.top, &srcX, &srcY))
    return;
  MarkWritten(*target, box);
  pixman_image_composite32(PIXMAN_OP_OVER, bitmap->image.get(), OpacityMask(alpha), target->image,
                           srcX, srcY, 0, 0, box.left, box.top, box.Width(), box.Height());
}

void FillOpacityMask(Ref ref, Ref maskRef, Ref brushRef, D2D1_OPACITY_MASK_CONTENT,
                     const D2D1_RECT_F* destinationRect, const D2D1_RECT_F* sourceRect) {
  RenderTarget* target = DrawingTarget(ref);
  Bitmap* mask = Lookup<Bitmap>(maskRef);
  if (!target || !mask) return;
  if (target->antialiasMode != D2D1_ANTIALIAS_MODE_ALIASED) {
    NoteError(*target, D2DERR_WRONG_STATE);
    return;
  }
  if (mask->image.get() == target->image) {
    NoteError(*target, D2DERR_BITMAP_BOUND_AS_TARGET);
    return;
  }
  auto* bitmapBrush = Lookup<BitmapBrush>(brushRef);
  if (bitmapBrush && bitmapBrush->bitmap == maskRef) {
    // One pixman image cannot be sampled through two transforms in one composite.
    NoteError(*target, E_INVALIDARG);
    return;
  }
  D2D1_RECT_F whole = {0, 0, float(mask->width), float(mask->height)};
  D2D1_RECT_F destination = destinationRect ? *destinationRect : whole;
  D2D1_RECT_F source = sourceRect ? *sourceRect : whole;
  Box box;
  Sampling sampling;
  std::int32_t maskX, maskY;
  BrushSource brush;
  if (!CoveredByWorldRect(*target, destination, &box) ||
      !RectSampling(target->transform, destination, source, &sampling) ||
      !PrepareSampled(*mask, sampling, PIXMAN_FILTER_NEAREST, box.left, box.top, &maskX, &maskY) ||
      !PrepareBrush(*target, brushRef, &brush) || brush.opacity == 0)
    return;
  MarkWritten(*target, box);
  pixman_image_t* weights = mask->image.get();
  if (brush.opacity != 255) {
    // Fold the brush opacity into a scratch copy of the sampled mask; pixman takes one mask only.
    weights = ScratchAlpha(box.Width(), box.Height());
    if (!weights) return;
    pixman_image_composite32(PIXMAN_OP_SRC, mask->image.get(), OpacityMask(brush.opacity), weights,
                             maskX, maskY, 0, 0, 0, 0, box.Width(), box.Height());
    maskX = 0;
    maskY = 0;
  }
  pixman_image_composite32(PIXMAN_OP_OVER, brush.image, weights, target->image, box.left, box.top,
                           maskX, maskY, box.left, box.top, box.Width(), box.Height());
}

}  // namespace d2d
