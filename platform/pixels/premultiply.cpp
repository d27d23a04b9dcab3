#include "pixels/premultiply.h"

#include <cstring>

namespace pixels {

namespace {

// c * a / 255 for c, a in 0..255: the product fits 16 bits, where multiplying by 0x8081 and
// shifting by 23 is the exact quotient.
inline std::uint32_t Div255(std::uint32_t product) { return (product * 0x8081u) >> 23; }

}  // namespace

void PremultiplyRow(std::uint8_t* bgra, std::int32_t count) {
  std::int32_t i = 0;
  // Runs of opaque pixels are common and need nothing: skip them four at a time.
  while (i < count) {
    if (i + 4 <= count) {
      std::uint64_t two[2];
      std::memcpy(two, bgra + std::size_t(i) * 4, 16);
      constexpr std::uint64_t kAlpha = 0xFF000000FF000000ull;
      if ((two[0] & kAlpha) == kAlpha && (two[1] & kAlpha) == kAlpha) {
        i += 4;
        continue;
      }
    }
    std::uint8_t* p = bgra + std::size_t(i) * 4;
    const std::uint32_t a = p[3];
    if (a != 255) {
      p[0] = std::uint8_t(Div255(p[0] * a));
      p[1] = std::uint8_t(Div255(p[1] * a));
      p[2] = std::uint8_t(Div255(p[2] * a));
    }
    ++i;
  }
}

}  // namespace pixels
