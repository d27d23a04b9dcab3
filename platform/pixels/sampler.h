// Nearest-neighbour sampling shared by every stand-in that scales pixels.
//
// A destination box of `boxSize` pixels shows a source span of `sourceSize` pixels. Pixel j of
// the box (counted from the box's own edge, never from the surface's) reads the source pixel
// under its centre: floor((j + 1/2) * sourceSize / boxSize). The arithmetic is exact integer
// arithmetic relative to the box, so the choice does not depend on where the box sits in its
// surface, on rounding of a fixed-point scale, or on any coordinate range.
#pragma once

#include <cstdint>

namespace pixels {

// The source index (0-based within the span) read by box pixel j; sourceSize, boxSize > 0,
// 0 <= j < boxSize.
inline std::int32_t SampleIndex(std::int64_t j, std::int32_t sourceSize, std::int64_t boxSize) {
  return std::int32_t(((2 * j + 1) * std::int64_t(sourceSize)) / (2 * boxSize));
}

// Fills out[0..count) with the source indices of box pixels first .. first + count - 1.
void SampleSpan(std::int32_t sourceSize, std::int64_t boxSize, std::int64_t first,
                std::int32_t count, std::int32_t* out);

}  // namespace pixels
