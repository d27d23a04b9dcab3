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

bool BlendNearest(const Surface& dst, const Box& box, const Surface& src, std::int32_t sx,
                  std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint8_t alpha) {
  if (sw <= 0 || sh <= 0 || box.width <= 0 || box.height <= 0 || sx < 0 || sy < 0 ||
      std::int64_t(sx) + sw > src.width || std::int64_t(sy) + sh > src.height)
    return false;
  const std::int64_t x0 = std::max<std::int64_t>(box.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(box.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(box.x + box.width, dst.width);
  const std::int64_t y1 = std::min<std::int64_t>(box.y + box.height, dst.height);
  if (x1 <= x0 || y1 <= y0 || alpha == 0) return true;
  const auto count = std::int32_t(x1 - x0);

  thread_local std::vector<std::uint32_t> snapshot;
  Surface source = src;
  if (SameMemory(dst, src) && sx < x1 && x0 < sx + sw && sy < y1 && y0 < sy + sh) {
    source = Snapshot(src, sx, sy, sw, sh, snapshot);
    sx = 0;
    sy = 0;
  }

  if (sw == box.width && sh == box.height) {
    BlendRectOver(dst.Row(std::int32_t(y0)) + x0, dst.rowStep,
                  source.Row(sy + std::int32_t(y0 - box.y)) + sx + (x0 - box.x), source.rowStep,
                  count, std::int32_t(y1 - y0), alpha);
    return true;
  }
  const bool sameColumns = sw == box.width;
  thread_local std::vector<std::int32_t> columns;
  thread_local std::vector<std::uint32_t> gathered;
  if (!sameColumns) {
    columns.resize(std::size_t(count));
    gathered.resize(std::size_t(count));
    SampleSpan(sw, box.width, x0 - box.x, count, columns.data());
  }
  std::int32_t gatheredRow = -1;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int32_t sourceRow =
        sy + (sh == box.height ? std::int32_t(y - box.y) : SampleIndex(y - box.y, sh, box.height));
    const std::uint32_t* in = source.Row(sourceRow) + sx;
    if (sameColumns) {
      in += x0 - box.x;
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
  const auto whole = std::intptr_t(rowBytes);
  if (dst.rowStep == src.rowStep && (dst.rowStep == whole || dst.rowStep == -whole)) {
    // Rows follow each other without gaps in both: the block is one run of memory.
    const std::int32_t lowest = dst.rowStep > 0 ? 0 : h - 1;
    std::memcpy(dst.Row(dy + lowest) + dx, src.Row(sy + lowest) + sx, rowBytes * std::size_t(h));
    return;
  }
  for (std::int32_t r = 0; r < h; ++r) std::memcpy(dst.Row(dy + r) + dx, src.Row(sy + r) + sx, rowBytes);
}

}  // namespace pixels
