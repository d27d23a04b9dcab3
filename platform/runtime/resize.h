// Smooth resizing of pictures and runtime images, over pixman's separable convolution filters.
#pragma once

#include <cstdint>

#include "runtime/decode.h"
#include "runtime/image.h"

namespace rt {

// Resizes `src` to width x height into `out` with a filtering resize: area averaging along an axis
// that shrinks, bilinear reconstruction along one that grows. Colours are filtered premultiplied,
// so transparent pixels do not bleed their colour into visible ones, and alpha is kept (an opaque
// picture stays fully opaque). Sides are 1..kMaxPictureSide. Returns false (and `out` empty) for
// an empty source, bad sizes or no memory. `out` may not be `src`.
bool ResizePicture(const Picture& src, int32_t width, int32_t height, Picture& out);

// A new runtime image of width x height and the source's depth holding the smoothly resized
// source; 0 on failure. The source is left as it is. Release: FreeImage.
ImageHandle ResizeImageSmooth(ImageHandle src, int32_t width, int32_t height);

}  // namespace rt
