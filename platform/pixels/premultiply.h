// Premultiplying straight-alpha pixels as the loader stores them.
#pragma once

#include <cstdint>

namespace pixels {

// Multiplies the colour bytes of `count` B, G, R, A pixels by their alpha in place, with the
// quotient truncated: c' = c * a / 255. Alpha stays (and so does every byte of an opaque pixel).
void PremultiplyRow(std::uint8_t* bgra, std::int32_t count);

}  // namespace pixels
