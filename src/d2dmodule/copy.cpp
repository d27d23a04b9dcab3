// Copies between bitmap render targets, the scratch target of same-target copies, clearing a
// rectangle and reading one pixel back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "d2dmodule/backend_state.h"
#include "d2dmodule/d2d_internal.h"
#include "direct2d/d2d1.h"

namespace qv {

namespace {

// Truncation toward zero into an unsigned 32-bit coordinate. Values that do not fit (negative
// after truncation, too large, NaN) give false: the copy they belong to is skipped instead of
// addressing a wrapped-around place.
bool TruncateToU32(float v, std::uint32_t* out) {
  double t = std::trunc(double(v));
  if (!(t >= 0 && t <= 4294967295.0)) return false;
  *out = std::uint32_t(t);
  return true;
}

// Truncation toward zero into int32 for sizes and messages, saturating instead of overflowing.
std::int32_t TruncateToI32(float v) {
  double t = std::trunc(double(v));
  if (!(t == t)) return 0;
  if (t < INT32_MIN) return INT32_MIN;
  if (t > INT32_MAX) return INT32_MAX;
  return std::int32_t(t);
}

// Makes the scratch target at exactly width x height from `source`.
d2d::Ref MakeTempTarget(D2DRef source, std::int32_t width, std::int32_t height) {
  d2d::D2D1_SIZE_F size = {float(width), float(height)};
  d2d::Ref target = 0;
  d2d::CreateCompatibleRenderTarget(source, &size, nullptr, nullptr,
                                    d2d::D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &target);
  return target;
}

}  // namespace

void _D2D_EnsureTempTarget(D2DRef source, std::int32_t width, std::int32_t height) {
  D2DBackendState& s = D2DState();
  if (!s.pTempRenderTarget) {
    s.pTempRenderTarget = MakeTempTarget(source, width, height);
    _D2D_DebugPrint(L"pTempRenderTarget created!!!! %dx%d", width, height);
    return;
  }
  d2d::D2D1_SIZE_F size = d2d::GetSize(s.pTempRenderTarget);
  if (size.width < float(width) || size.height < float(height)) {
    d2d::Release(s.pTempRenderTarget);
    s.pTempRenderTarget = MakeTempTarget(source, width, height);
    _D2D_DebugPrint(L"pTempRenderTarget size changed recreated!!!! %dx%d to %dx%d",
                    TruncateToI32(size.width), TruncateToI32(size.height), width, height);
  }
}

std::int32_t _D2D_CopyRect(D2DRef source, float x, float y, float width, float height,
                           D2DRef destination, float destX, float destY) {
  if (!D2DOffers(source, d2d::IID_ID2D1RenderTarget) ||
      !D2DOffers(destination, d2d::IID_ID2D1BitmapRenderTarget))
    return 0;
  // The sums are taken in float32 before truncation, as the coordinates arrive.
  float right = x + width, bottom = y + height;
  d2d::D2D1_RECT_U rect;
  d2d::D2D1_POINT_2U point;
  bool valid = TruncateToU32(x, &rect.left) && TruncateToU32(y, &rect.top) &&
               TruncateToU32(right, &rect.right) && TruncateToU32(bottom, &rect.bottom) &&
               TruncateToU32(destX, &point.x) && TruncateToU32(destY, &point.y);

  if (source != destination) {
    d2d::Ref bitmap = 0;
    d2d::GetBitmap(destination, &bitmap);
    if (valid) d2d::CopyFromRenderTarget(bitmap, &point, source, &rect);
    d2d::Release(bitmap);
    return 1;
  }

  // One target: go through the scratch target so the source is read completely before any
  // pixel is written, whatever the overlap.
  _D2D_DebugPrint(L"*** Fuck ***");
  std::int32_t tempWidth = TruncateToI32(width), tempHeight = TruncateToI32(height);
  _D2D_EnsureTempTarget(source, tempWidth, tempHeight);
  D2DBackendState& s = D2DState();
  d2d::Ref tempBitmap = 0, destinationBitmap = 0;
  d2d::GetBitmap(s.pTempRenderTarget, &tempBitmap);
  d2d::GetBitmap(destination, &destinationBitmap);
  if (valid && tempWidth > 0 && tempHeight > 0) {
    d2d::D2D1_POINT_2U origin = {0, 0};
    d2d::D2D1_RECT_U scratch = {0, 0, std::uint32_t(tempWidth), std::uint32_t(tempHeight)};
    d2d::CopyFromRenderTarget(tempBitmap, &origin, source, &rect);
    d2d::CopyFromRenderTarget(destinationBitmap, &point, s.pTempRenderTarget, &scratch);
  }
  d2d::Release(tempBitmap);
  d2d::Release(destinationBitmap);
  return 1;
}

std::int32_t _D2D_ClearRect(D2DRef target, std::int32_t left, std::int32_t top, std::int32_t width,
                            std::int32_t height) {
  d2d::Ref bitmap = 0;
  if (d2d::FAILED(d2d::GetBitmap(target, &bitmap))) return 0;
  d2d::D2D1_SIZE_U size = d2d::GetPixelSize(bitmap);
  std::int64_t x0 = std::max<std::int64_t>(left, 0);
  std::int64_t y0 = std::max<std::int64_t>(top, 0);
  std::int64_t x1 = std::min<std::int64_t>(std::int64_t{left} + width, size.width);
  std::int64_t y1 = std::min<std::int64_t>(std::int64_t{top} + height, size.height);
  if (x0 < x1 && y0 < y1) {
    // One zero row, grown on demand and kept, is written row by row: replaces, never blends.
    static std::vector<std::uint32_t> zeros;
    if (zeros.size() < std::size_t(x1 - x0)) zeros.assign(std::size_t(x1 - x0), 0);
    for (std::int64_t y = y0; y < y1; ++y) {
      d2d::D2D1_RECT_U row = {std::uint32_t(x0), std::uint32_t(y), std::uint32_t(x1),
                              std::uint32_t(y + 1)};
      d2d::CopyFromMemory(bitmap, &row, zeros.data(), std::uint32_t((x1 - x0) * 4));
    }
  }
  d2d::Release(bitmap);
  return 1;
}

std::uint32_t _D2D_ReadPixel(D2DRef target, std::int32_t x, std::int32_t y) {
  d2d::Ref bitmap = 0;
  if (d2d::FAILED(d2d::GetBitmap(target, &bitmap))) return 0;
  std::uint32_t result = 0;
  d2d::D2D1_SIZE_U size = d2d::GetPixelSize(bitmap);
  d2d::D2D1_MAPPED_RECT mapped;
  if (x >= 0 && y >= 0 && std::uint32_t(x) < size.width && std::uint32_t(y) < size.height &&
      d2d::SUCCEEDED(d2d::Map(bitmap, d2d::D2D1_MAP_OPTIONS_READ, &mapped))) {
    const std::uint8_t* row = mapped.bits + std::size_t(y) * mapped.pitch;
    if (d2d::GetPixelFormat(bitmap).format == d2d::DXGI_FORMAT_A8_UNORM) {
      result = std::uint32_t(row[x]) << 24;
    } else {
      const std::uint8_t* p = row + std::size_t(x) * 4;  // bytes blue, green, red, alpha
      result = std::uint32_t(p[2]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[0]) << 16) |
               (std::uint32_t(p[3]) << 24);
    }
    d2d::Unmap(bitmap);
  }
  d2d::Release(bitmap);
  return result;
}

std::int32_t _D2D_PixelMemory(D2DRef target, std::uint8_t** top, std::int32_t* pitch, std::int32_t* width,
                              std::int32_t* height) {
  if (!top || !pitch || !width || !height) return 0;
  d2d::Ref bitmap = 0;
  if (d2d::FAILED(d2d::GetBitmap(target, &bitmap))) return 0;
  std::int32_t result = 0;
  d2d::D2D1_MAPPED_RECT mapped;
  const d2d::D2D1_SIZE_U size = d2d::GetPixelSize(bitmap);
  if (d2d::GetPixelFormat(bitmap).format == d2d::DXGI_FORMAT_B8G8R8A8_UNORM &&
      d2d::SUCCEEDED(d2d::Map(bitmap, d2d::D2D1_MAP_OPTIONS(d2d::D2D1_MAP_OPTIONS_READ | d2d::D2D1_MAP_OPTIONS_WRITE),
                              &mapped))) {
    *top = mapped.bits;
    *pitch = std::int32_t(mapped.pitch);
    *width = std::int32_t(size.width);
    *height = std::int32_t(size.height);
    result = 1;
    d2d::Unmap(bitmap);  // the stand-in's memory stays where it is while the bitmap lives
  }
  d2d::Release(bitmap);
  return result;
}

}  // namespace qv
