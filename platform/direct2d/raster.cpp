// Pixel work over pixman for the Direct2D stand-in.
#include "direct2d/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/kernel.h"
#include "pixels/surface.h"

namespace d2d::detail {
namespace {

constexpr double kMaxFixed = 32767.0;  // pixman 16.16 fixed point

void ReleaseSystemPages(pixman_image_t*, void* bits) { win::VirtualFree(bits, 0, win::MEM_RELEASE); }
void ReleaseHeapBlock(pixman_image_t*, void* bits) { std::free(bits); }

// A 1 x 1 repeating image: pixman treats it as a solid colour and reads its one pixel at each
// composite, so rewriting the pixel costs nothing and allocates nothing.
struct OnePixel {
  std::uint32_t bits = 0;
  PixmanImage image;
  explicit OnePixel(pixman_format_code_t format)
      : image(pixman_image_create_bits(format, 1, 1, &bits, 4)) {
    pixman_image_set_repeat(image.get(), PIXMAN_REPEAT_NORMAL);
  }
};

// One of each per thread: a composite reads the pixel while it runs, so a thread must never see
// another thread rewrite it. Per-thread images cost no lock on the path of every fill and draw.
OnePixel& SolidSource() {
  thread_local OnePixel pixel(PIXMAN_a8r8g8b8);
  return pixel;
}

OnePixel& SolidAlpha() {
  thread_local OnePixel pixel(PIXMAN_a8);
  return pixel;
}

bool Finite(double v) { return std::isfinite(v); }

// ceil(v) clamped to [lo, hi]; without SSE4.1 std::ceil is a library call, and it is on the
// path of every draw.
std::int32_t CeilClamped(double v, std::int32_t lo, std::int32_t hi) {
  if (!(v > lo)) return lo;
  if (v > hi) return hi;
  auto truncated = static_cast<std::int32_t>(v);  // toward zero, so ceil for negatives already
  return truncated < v ? truncated + 1 : truncated;
}

}  // namespace

bool MapRect(const D2D1_MATRIX_3X2_F& m, const D2D1_RECT_F& r, DeviceRect* out) {
  if (m._12 != 0 || m._21 != 0) return false;
  double l = double(r.left) * m._11 + m._31;
  double rr = double(r.right) * m._11 + m._31;
  double t = double(r.top) * m._22 + m._32;
  double b = double(r.bottom) * m._22 + m._32;
  if (!Finite(l) || !Finite(rr) || !Finite(t) || !Finite(b)) return false;
  *out = {std::min(l, rr), std::min(t, b), std::max(l, rr), std::max(t, b)};
  return true;
}

bool CoveredBox(const DeviceRect& r, std::int32_t width, std::int32_t height, Box* out) {
  // Pixel i is covered when its centre i + 0.5 lies in [left, right).
  out->left = CeilClamped(r.left - 0.5, 0, width);
  out->right = CeilClamped(r.right - 0.5, 0, width);
  out->top = CeilClamped(r.top - 0.5, 0, height);
  out->bottom = CeilClamped(r.bottom - 0.5, 0, height);
  return !out->Empty();
}

bool IsSupportedFormat(const D2D1_PIXEL_FORMAT& f) {
  if (f.format == DXGI_FORMAT_B8G8R8A8_UNORM)
    return f.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED || f.alphaMode == D2D1_ALPHA_MODE_IGNORE;
  if (f.format == DXGI_FORMAT_A8_UNORM)
    return f.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED || f.alphaMode == D2D1_ALPHA_MODE_STRAIGHT;
  return false;
}

PixmanImage NewSurface(const D2D1_PIXEL_FORMAT& format, std::uint32_t width, std::uint32_t height) {
  if (!IsSupportedFormat(format)) return nullptr;
  if (width == 0 || height == 0 || width > kMaximumBitmapSize || height > kMaximumBitmapSize ||
      std::uint64_t{width} * height > kMaximumBitmapPixels)
    return nullptr;
  pixman_format_code_t code = format.format == DXGI_FORMAT_A8_UNORM ? PIXMAN_a8 : PIXMAN_a8r8g8b8;
  const auto stride = std::uint32_t(pixels::SpreadRowBytes((width * (PIXMAN_FORMAT_BPP(code) / 8) + 3) & ~3u));
  const std::size_t bytes = std::size_t(stride) * height;
  // Large surfaces take fresh zeroed pages from the system, faulted in only where drawn: a large
  // calloc may reuse a heap block and clear it byte by byte, a full pass over a surface that is
  // mostly never drawn. Small ones stay on the heap, where they cost less than a mapping.
  constexpr std::size_t kSystemPagesFrom = std::size_t{64} << 10;
  const bool fromSystem = bytes >= kSystemPagesFrom;
  // Surfaces of a large page or more take large pages: a row walk down a big surface then misses
  // the address translation caches far less often (small pages stay correct where refused).
  void* bits = nullptr;
  if (bytes >= win::GetLargePageMinimum()) bits = win::VirtualAllocPreferringLargePages(bytes);
  if (!bits)
    bits = fromSystem ? win::VirtualAlloc(nullptr, bytes, win::MEM_COMMIT | win::MEM_RESERVE, win::PAGE_READWRITE)
                      : std::calloc(bytes, 1);
  if (!bits) return nullptr;
  pixman_image_destroy_func_t release = fromSystem ? ReleaseSystemPages : ReleaseHeapBlock;
  PixmanImage image(pixman_image_create_bits(code, int(width), int(height),
                                             static_cast<std::uint32_t*>(bits), int(stride)));
  if (!image) {
    release(nullptr, bits);
    return nullptr;
  }
  pixman_image_set_destroy_function(image.get(), release, bits);
  return image;
}

std::uint8_t UnitToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

std::uint32_t PremultipliedPixel(const D2D1_COLOR_F& c, float opacity) {
  float a = std::clamp(std::isnan(c.a) ? 0.0f : c.a, 0.0f, 1.0f) *
            std::clamp(std::isnan(opacity) ? 0.0f : opacity, 0.0f, 1.0f);
  auto channel = [a](float v) {
    return std::uint32_t(UnitToByte(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * a));
  };
  return (std::uint32_t(UnitToByte(a)) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) |
         channel(c.b);
}

void FillBox(pixman_image_t* dst, const Box& box, std::uint32_t pixel, pixman_op_t op) {
  if (box.Empty()) return;
  std::uint32_t alpha = pixel >> 24;
  if (op == PIXMAN_OP_OVER && alpha == 0) return;
  if (op == PIXMAN_OP_SRC || alpha == 255) {
    // pixman_image_fill_boxes turns a replacing solid fill into pixman_fill: no allocation.
    pixman_color_t colour = {std::uint16_t(((pixel >> 16) & 0xFF) * 257),
                             std::uint16_t(((pixel >> 8) & 0xFF) * 257),
                             std::uint16_t((pixel & 0xFF) * 257), std::uint16_t(alpha * 257)};
    pixman_box32_t b = {std::int32_t(box.left), std::int32_t(box.top), std::int32_t(box.right),
                        std::int32_t(box.bottom)};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &colour, 1, &b);
    return;
  }
  pixman_image_composite32(PIXMAN_OP_OVER, SolidSourceImage(pixel), nullptr, dst, 0, 0, 0, 0,
                           box.left, box.top, box.Width(), box.Height());
}

pixman_image_t* SolidSourceImage(std::uint32_t pixel) {
  OnePixel& source = SolidSource();
  source.bits = pixel;
  return source.image.get();
}

pixman_image_t* OpacityMask(std::uint8_t alpha) {
  if (alpha == 255) return nullptr;
  OnePixel& mask = SolidAlpha();
  mask.bits = 0;
  std::memcpy(&mask.bits, &alpha, 1);  // a8 keeps its byte first in memory
  return mask.image.get();
}

void SetSourceSampling(Bitmap& bitmap, const pixman_transform_t* deviceToSource,
                       pixman_repeat_t repeat, pixman_filter_t filter) {
  pixman_image_t* image = bitmap.image.get();
  if (deviceToSource || bitmap.sourceTransformed) {
    pixman_image_set_transform(image, deviceToSource);
    bitmap.sourceTransformed = deviceToSource != nullptr;
  }
  if (repeat != bitmap.sourceRepeat) {
    pixman_image_set_repeat(image, repeat);
    bitmap.sourceRepeat = repeat;
  }
  if (filter != bitmap.sourceFilter) {
    pixman_image_set_filter(image, filter, nullptr, 0);
    bitmap.sourceFilter = filter;
  }
}

bool ScaleTranslateTransform(double a, double b, double c, double d, pixman_transform_t* out) {
  for (double v : {a, b, c, d})
    if (!Finite(v) || std::fabs(v) > kMaxFixed) return false;
  pixman_transform_init_identity(out);
  out->matrix[0][0] = pixman_double_to_fixed(a);
  out->matrix[0][2] = pixman_double_to_fixed(b);
  out->matrix[1][1] = pixman_double_to_fixed(c);
  out->matrix[1][2] = pixman_double_to_fixed(d);
  return true;
}

bool InverseTransform(const D2D1_MATRIX_3X2_F& m, pixman_transform_t* out) {
  double det = double(m._11) * m._22 - double(m._21) * m._12;
  if (!Finite(det) || det == 0) return false;
  double a = m._22 / det, b = -m._21 / det, c = -m._12 / det, d = m._11 / det;
  double e = -(a * m._31 + b * m._32), f = -(c * m._31 + d * m._32);
  for (double v : {a, b, c, d, e, f})
    if (!Finite(v) || std::fabs(v) > kMaxFixed) return false;
  pixman_transform_init_identity(out);
  out->matrix[0][0] = pixman_double_to_fixed(a);
  out->matrix[0][1] = pixman_double_to_fixed(b);
  out->matrix[0][2] = pixman_double_to_fixed(e);
  out->matrix[1][0] = pixman_double_to_fixed(c);
  out->matrix[1][1] = pixman_double_to_fixed(d);
  out->matrix[1][2] = pixman_double_to_fixed(f);
  return true;
}

D2D1_MATRIX_3X2_F Multiply(const D2D1_MATRIX_3X2_F& f, const D2D1_MATRIX_3X2_F& t) {
  return {f._11 * t._11 + f._12 * t._21,         f._11 * t._12 + f._12 * t._22,
          f._21 * t._11 + f._22 * t._21,         f._21 * t._12 + f._22 * t._22,
          f._31 * t._11 + f._32 * t._21 + t._31, f._31 * t._12 + f._32 * t._22 + t._32};
}

pixman_image_t* ScratchAlpha(std::int32_t width, std::int32_t height) {
  thread_local PixmanImage scratch;  // per thread, as the one-pixel images above
  pixman_image_t* image = scratch.get();
  if (!image || pixman_image_get_width(image) < width || pixman_image_get_height(image) < height) {
    std::int32_t w = std::max(width, image ? pixman_image_get_width(image) : 0);
    std::int32_t h = std::max(height, image ? pixman_image_get_height(image) : 0);
    scratch.reset(pixman_image_create_bits(PIXMAN_a8, w, h, nullptr, 0));
  }
  return scratch.get();
}

}  // namespace d2d::detail
