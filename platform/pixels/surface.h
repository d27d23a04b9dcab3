// A view of 32-bit premultiplied BGRA pixels owned by someone else: the only thing the pixel
// kernels know about a bitmap, so that every stand-in can hand its memory to them.
#pragma once

#include <cstdint>

namespace pixels {

struct Surface {
  std::uint8_t* top = nullptr;  // first byte of the top row
  std::intptr_t rowStep = 0;    // bytes from one row to the one below it; negative when bottom-up
  std::int32_t width = 0;
  std::int32_t height = 0;

  std::uint32_t* Row(std::int32_t y) const {
    return reinterpret_cast<std::uint32_t*>(RowBytes(y));
  }
  std::uint8_t* RowBytes(std::int32_t y) const { return top + std::intptr_t(y) * rowStep; }
};

// The view of `height` rows of `pitch` bytes at `bits`, stored top row first or, when `bottomUp`,
// top row last (a DIB of positive height): the one place a row order becomes row addresses.
inline Surface RowsAt(std::uint8_t* bits, std::intptr_t pitch, std::int32_t width, std::int32_t height,
                      bool bottomUp) {
  if (!bits || height <= 0) return {};
  if (!bottomUp) return {bits, pitch, width, height};
  return {bits + std::intptr_t(height - 1) * pitch, -pitch, width, height};
}

}  // namespace pixels
