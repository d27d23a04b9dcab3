// Solid blocks: a colour stored into, or blended over, a block of premultiplied 32-bit pixels.
#pragma once

#include <cstdint>

namespace pixels {

// The stored pixel (blue lowest, alpha 255) of a colour given red lowest, its alpha byte left out:
// fills apply a colour's alpha apart from its channels.
constexpr std::uint32_t OpaquePixelOfColour(std::uint32_t colour) {
  return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// Stores `value` into `height` rows of `width` pixels, rows `step` bytes apart (may be negative).
void FillRect(std::uint32_t* dst, std::intptr_t step, std::int32_t width, std::int32_t height,
              std::uint32_t value);

// Blends the premultiplied pixel `value` over the block at constant `alpha`: the same pixels as
// blending a block filled with `value` by BlendRectOver.
void BlendSolidOver(std::uint32_t* dst, std::intptr_t step, std::int32_t width, std::int32_t height,
                    std::uint32_t value, std::uint8_t alpha);

}  // namespace pixels
