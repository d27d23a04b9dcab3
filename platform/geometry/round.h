// Float-to-integer rounding used everywhere a coordinate or a channel comes from arithmetic:
// nearest integer, halves to even, and defined for every input. Converting a float that is NaN or
// beyond the target range straight to an integer is undefined behaviour, so the value is clamped
// after rounding and NaN becomes 0 (itself clamped into the range).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace geo {

// Nearest integer, halves to even, clamped to lo .. hi (lo <= hi); NaN gives 0 clamped to lo .. hi.
inline std::int64_t RoundClamped(double v, std::int64_t lo, std::int64_t hi) {
  if (std::isnan(v)) return std::clamp<std::int64_t>(0, lo, hi);
  // Rounded with the default mode (to nearest, ties to even), compared as doubles: once r lies
  // strictly inside (lo, hi) it is an integral double inside the int64 range, so the cast is defined.
  const double r = std::nearbyint(v);
  if (r <= static_cast<double>(lo)) return lo;
  if (r >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(r);
}

inline std::int32_t RoundToInt32(double v) {
  return static_cast<std::int32_t>(
      RoundClamped(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

inline std::int64_t RoundToInt64(double v) {
  return RoundClamped(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

}  // namespace geo
