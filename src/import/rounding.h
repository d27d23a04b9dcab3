// Float-to-integer steps shared by the import routines. "Rounded" means nearest, halves to even
// (the default floating-point rounding mode); values are clamped first, so NaN and infinities
// from degenerate arguments give a defined result instead of an undefined conversion.
#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/round.h"

namespace qv::detail {

// Rounds to the nearest integer, halves to even, clamped to lo .. hi; NaN gives 0 clamped to lo .. hi.
inline int32_t RoundClamped(double v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(geo::RoundClamped(v, lo, hi));
}

inline int32_t RoundToByte(double v) { return RoundClamped(v, 0, 255); }

// Truncates towards zero, clamped to 0 .. 255; NaN gives 0.
inline int32_t TruncateToByte(double v) {
  if (!(v >= 0)) return 0;
  if (v > 255) return 255;
  return static_cast<int32_t>(v);
}

}  // namespace qv::detail
