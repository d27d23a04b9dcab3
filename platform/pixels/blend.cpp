#include "pixels/blend.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixels/over.h"
#include "pixels/sampler.h"

namespace pixels {
namespace {

bool SameMemory(const Surface& a, const Surface& b) {
  return a.top == b.top && a.rowStep == b.rowStep;
}

// A private copy of a rectangle, for blends that read what they write.
Surface Snapshot(const Surface& src, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                 std::int32_t sh, std::vector<std::uint32_t>& storage) {
  storage.resize(std::size_t(sw) * std::size_t(sh));
  for (std::int32_t r = 0; r < sh; ++r)
    std::memcpy(storage.data() + std::size_t(r) * std::size_t(sw), src.Row(sy + r) + sx,
                std::size_t(sw) * 4);
  return Surface{reinterpret_cast<std::uint8_t*>(storage.data()), std::intptr_t(sw) * 4, sw, sh};
}

}  // namespace

bool BlendNearest(const Surface& dst, const geo::Rect& box, const Surface& src,
                  const geo::Rect& sourceRect, std::uint8_t alpha) {
  // The sampler's products (2 * box size * source size) stay inside 64 bits for boxes up to
  // 2^32 pixels a side; nothing that fits a 32-bit coordinate is larger.
  constexpr std::int64_t kLargestBox = std::int64_t(1) << 32;
  if (box.Empty() || sourceRect.Empty() || box.Width() > kLargestBox ||
      box.Height() > kLargestBox ||
      sourceRect.Intersect(geo::Rect(0, 0, src.width, src.height)) != sourceRect)
    return false;
  const geo::Rect clip = box.Intersect(geo::Rect(0, 0, dst.width, dst.height));
  if (clip.Empty() || alpha == 0) return true;
  auto sx = std::int32_t(sourceRect.left), sy = std::int32_t(sourceRect.top);
  const auto sw = std::int32_t(sourceRect.Width()), sh = std::int32_t(sourceRect.Height());
  const std::int64_t boxWidth = box.Width(), boxHeight = box.Height();
  const std::int64_t x0 = clip.left, y0 = clip.top, x1 = clip.right, y1 = clip.bottom;
  const auto count = std::int32_t(x1 - x0);

  // The scratch vectors are reached only on the paths that use them: a thread_local touched on
  // every call costs a TLS lookup per blend.
  Surface source = src;
  if (SameMemory(dst, src) && sx < x1 && x0 < sx + sw && sy < y1 && y0 < sy + sh) {
    thread_local std::vector<std::uint32_t> snapshot;
    source = Snapshot(src, sx, sy, sw, sh, snapshot);
    sx = 0;
    sy = 0;
  }

  if (sw == boxWidth && sh == boxHeight) {
    BlendPixels(dst, x0, y0, source, sx + (x0 - box.left), sy + (y0 - box.top), count, y1 - y0, alpha);
    return true;
  }
  const bool sameColumns = sw == boxWidth;
  thread_local std::vector<std::int32_t> columns;
  thread_local std::vector<std::uint32_t> gathered;
  if (!sameColumns) {
    columns.resize(std::size_t(count));
    gathered.resize(std::size_t(count));
    SampleSpan(sw, boxWidth, x0 - box.left, count, columns.data());
  }
  std::int32_t gatheredRow = -1;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int32_t sourceRow =
        sy + (sh == boxHeight ? std::int32_t(y - box.top) : SampleIndex(y - box.top, sh, boxHeight));
    const std::uint32_t* in = source.Row(sourceRow) + sx;
    if (sameColumns) {
      in += x0 - box.left;
    } else {
      if (sourceRow != gatheredRow) {
        for (std::int32_t i = 0; i < count; ++i) gathered[std::size_t(i)] = in[columns[std::size_t(i)]];
        gatheredRow = sourceRow;
      }
      in = gathered.data();
    }
    BlendRowOver(dst.Row(std::int32_t(y)) + x0, in, count, alpha);
  }
  return true;
}

void CopyPixels(const Surface& dst, std::int32_t dx, std::int32_t dy, const Surface& src,
                std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return;
  const std::size_t rowBytes = std::size_t(w) * 4;
  if (SameMemory(dst, src)) {
    // Rows in the order that reads each row before it is overwritten; memmove within a row.
    const bool fromBottom = dy > sy;
    for (std::int32_t i = 0; i < h; ++i) {
      const std::int32_t r = fromBottom ? h - 1 - i : i;
      std::memmove(dst.Row(dy + r) + dx, src.Row(sy + r) + sx, rowBytes);
    }
    return;
  }
  CopyRect(dst.Row(dy) + dx, dst.rowStep, src.Row(sy) + sx, src.rowStep, w, h);
}

void BlendOverBackdrop(const Surface& dst, std::int32_t dx, std::int32_t dy, const Surface& src,
                       std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                       std::uint8_t alpha, std::uint32_t backdrop) {
  if (w <= 0 || h <= 0) return;
  if (alpha == 255 && backdrop == 0xFF000000u) {
    // Over opaque black the colour channels stay as they are (they gain d * (255 - sa) / 255 = 0)
    // and alpha becomes sa + (255 - sa): one OR per pixel, at the speed of a copy.
    CopyRectOpaque(dst.Row(dy) + dx, dst.rowStep, src.Row(sy) + sx, src.rowStep, w, h);
    return;
  }
  for (std::int32_t r = 0; r < h; ++r) {
    std::uint32_t* out = dst.Row(dy + r) + dx;
    std::fill(out, out + w, backdrop);
    BlendRowOver(out, src.Row(sy + r) + sx, w, alpha);
  }
}

}  // namespace pixels
