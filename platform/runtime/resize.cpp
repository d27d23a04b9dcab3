/*
 * Resamples a picture through pixman and wraps that for runtime image handles. ResizePicture
 * checks its input, copies the source, multiplies the copy's colours by alpha and lets Filter
 * write the result straight into the output's own buffer. The alpha is then divided out again, or
 * forced to 255 for a picture without alpha. Failures come back as false or a 0 handle, and
 * exceptions do not leave the two public functions.
 */
#include "runtime/resize.h"

#include <pixman.h>

#include <cstdlib>
#include <new>

#include "runtime/picture_file.h"

namespace rt {
namespace {

// Filter kernels for one axis, picked from how it scales.
struct AxisKernels {
  pixman_kernel_t reconstruct;
  pixman_kernel_t sample;
};

// Called once per axis, so 100x50 to 50x100 averages across and interpolates down.
AxisKernels KernelsFor(int32_t from, int32_t to) {
  if (to < from) return {PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX};  // each output pixel averages its area
  if (to > from) return {PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_IMPULSE};
  return {PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_IMPULSE};  // unchanged: each pixel as it is
}

void Premultiply(std::vector<uint8_t>& bgra) {
  for (size_t i = 0; i < bgra.size(); i += 4) {
    unsigned a = bgra[i + 3];
    for (int c = 0; c < 3; ++c) bgra[i + c] = uint8_t((bgra[i + c] * a + 127) / 255);
  }
}

// Rounding makes the round trip slightly lossy: 200 at alpha 128 is stored as 100 and comes back
// as 199. Alpha 0 gives black, and the clamp catches a colour that ended up above its alpha, as
// 129 at 128 would give 257.
void Unpremultiply(std::vector<uint8_t>& bgra) {
  for (size_t i = 0; i < bgra.size(); i += 4) {
    unsigned a = bgra[i + 3];
    for (int c = 0; c < 3; ++c) {
      unsigned v = a ? (bgra[i + c] * 255u + a / 2) / a : 0;
      bgra[i + c] = uint8_t(v > 255 ? 255 : v);
    }
  }
}

// `out` must already be allocated at the target size. pixman works on both buffers in place and
// does not own them, so they must outlive the images.
bool Filter(std::vector<uint8_t>& srcPixels, int32_t srcW, int32_t srcH, Picture& out) {
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, srcW, srcH,
                                                 reinterpret_cast<uint32_t*>(srcPixels.data()), srcW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, out.width, out.height,
                                                 reinterpret_cast<uint32_t*>(out.pixels.data()),
                                                 out.width * 4);
  bool done = false;
  if (src && dst) {
    // Source pixels per output pixel, since pixman maps output positions back to the source: 400
    // to 100 gives 4.0.
    double sx = double(srcW) / out.width, sy = double(srcH) / out.height;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    AxisKernels kx = KernelsFor(srcW, out.width), ky = KernelsFor(srcH, out.height);
    int count = 0;
    // The closing 4, 4 are subsample bits: 16 filter phases per axis.
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy), kx.reconstruct, ky.reconstruct,
        kx.sample, ky.sample, 4, 4);
    if (params && pixman_image_set_transform(src, &transform) &&
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count)) {
      // Edge pixels repeat outwards, so the border is not faded towards transparent.
      pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
      pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, out.width, out.height);
      done = true;
    }
    // The image took its own copy of the parameters.
    std::free(params);
  }
  if (src) pixman_image_unref(src);
  if (dst) pixman_image_unref(dst);
  return done;
}

}  // namespace

bool ResizePicture(const Picture& src, int32_t width, int32_t height, Picture& out) try {
  // Must come before Clear, which would wipe the source.
  if (&src == &out) return false;
  out.Clear();
  // Premultiply and pixman trust the dimensions, so a shorter buffer would be read past its end.
  if (src.Empty() || src.pixels.size() != size_t(src.width) * size_t(src.height) * 4) return false;
  if (!out.Allocate(width, height, kMaxPicturePixels)) return false;
  // Copying keeps every byte exact, without the premultiply rounding.
  if (width == src.width && height == src.height) {
    out.pixels = src.pixels;
    out.hasAlpha = src.hasAlpha;
    return true;
  }
  try {
    std::vector<uint8_t> premultiplied = src.pixels;
    Premultiply(premultiplied);
    if (!Filter(premultiplied, src.width, src.height, out)) {
      out.Clear();
      return false;
    }
  } catch (const std::bad_alloc&) {
    out.Clear();
    return false;
  }
  if (src.hasAlpha) {
    Unpremultiply(out.pixels);
  } else {
    // Fixed-point weights may sum a hair below one; an opaque picture stays exactly opaque.
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
  }
  out.hasAlpha = src.hasAlpha;
  return true;
} catch (...) {
  return false;
}

ImageHandle ResizeImageSmooth(ImageHandle src, int32_t width, int32_t height) try {
  Picture from, to;
  if (!PictureFromImage(src, from) || !ResizePicture(from, width, height, to)) return 0;
  return ImageFromPicture(to, ImageDepth(src));
} catch (...) {
  return 0;
}

}  // namespace rt
