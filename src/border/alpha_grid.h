// Read-only view of the alpha channel of a bottom-up 32-bit pixel buffer, as GetDIBits fills it.
#pragma once

#include <cstdint>

namespace qv {

class AlphaGrid {
 public:
  AlphaGrid(const uint8_t* bottomUp, int32_t width, int32_t height)
      : pixels_(bottomUp), width_(width), height_(height) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Alpha of pixel (x, y), y counted from the top. Anything outside the picture is transparent,
  // so scans that step one line past an edge (a hole reaching the border) stay in bounds.
  uint8_t at(int32_t x, int32_t y) const {
    if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    int64_t row = int64_t(height_) - 1 - y;
    return pixels_[(row * width_ + x) * 4 + 3];
  }

 private:
  const uint8_t* pixels_;
  int32_t width_, height_;
};

}  // namespace qv
