// Read-only view of the alpha channel of a bottom-up 32-bit pixel buffer, as GetDIBits fills it.
#pragma once

#include <cstdint>

#include "pixels/surface.h"

namespace qv {

class AlphaGrid {
 public:
  AlphaGrid(const uint8_t* bottomUp, int32_t width, int32_t height)
      : rows_(pixels::RowsAt(const_cast<uint8_t*>(bottomUp), std::intptr_t(width) * 4, width, height, true)),
        width_(width),
        height_(height) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Alpha of pixel (x, y), y counted from the top. Anything outside the picture is transparent,
  // so scans that step one line past an edge (a hole reaching the border) stay in bounds.
  uint8_t at(int32_t x, int32_t y) const {
    if (!rows_.top || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return rows_.RowBytes(y)[std::intptr_t(x) * 4 + 3];
  }

 private:
  pixels::Surface rows_;  // read only
  int32_t width_, height_;
};

}  // namespace qv
