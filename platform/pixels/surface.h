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
    return reinterpret_cast<std::uint32_t*>(top + std::intptr_t(y) * rowStep);
  }
};

}  // namespace pixels
