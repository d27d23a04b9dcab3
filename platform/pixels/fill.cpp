/*
 * Puts one pixel value over a whole block, either by plain stores or by source-over through the
 * kernels of over.h.
 */
#include "pixels/fill.h"

#include <algorithm>
#include <vector>

#include "pixels/over.h"

namespace pixels {

void FillRect(std::uint32_t* dst, std::intptr_t step, std::int32_t width, std::int32_t height,
              std::uint32_t value) {
  if (width <= 0 || height <= 0) return;
  // Stepped as bytes, since `step` counts bytes and need not be positive.
  auto* row = reinterpret_cast<std::uint8_t*>(dst);
  for (std::int32_t y = 0; y < height; ++y, row += step) {
    auto* out = reinterpret_cast<std::uint32_t*>(row);
    std::fill(out, out + width, value);
  }
}

void BlendSolidOver(std::uint32_t* dst, std::intptr_t step, std::int32_t width, std::int32_t height,
                    std::uint32_t value, std::uint8_t alpha) {
  if (width <= 0 || height <= 0) return;
  // One row of the colour read again for every destination row (a source step of 0).
  thread_local std::vector<std::uint32_t> solid;
  solid.assign(std::size_t(width), value);
  // For a negative `step` BlendRectOver starts from the last row; the source then moves by (height
  // - 1) * 0 = 0 bytes and stays inside `solid`.
  BlendRectOver(dst, step, solid.data(), 0, width, height, alpha);
}

}  // namespace pixels
