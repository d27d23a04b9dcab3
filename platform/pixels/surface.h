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

// The row step to give a surface whose rows hold `rowBytes` bytes. A step that is a multiple of
// 1 KiB (power-of-two widths of 256 to 1024 pixels) maps the rows of a small block to the same few
// cache sets: a 48-row blend on a 4 KiB step uses 3 of the 64 sets of the first-level cache and
// evicts itself. One cache line more per row spreads the rows over the sets (10000 balls on a
// 1024-pixel back buffer: 2.56-2.98 ms -> 2.28-2.45 ms, kernel alone). Wider surfaces keep packed
// rows: they hold whole frames, and copying a 1920 x 1080 frame between such surfaces measured
// about 5 % slower with the extra line.
constexpr std::int64_t SpreadRowBytes(std::int64_t rowBytes) {
  return rowBytes % 1024 == 0 && rowBytes <= 4096 ? rowBytes + 64 : rowBytes;
}

}  // namespace pixels
