/*
 * Checks conversion from floating point to 32-bit, 64-bit and caller-bounded integers. Ties go to
 * the even neighbour, values out of range stop at the nearest bound, and NaN counts as 0 before
 * any bounds are applied.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/round.h"

namespace {

constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(Round, NearestWithHalvesToEven) {
  // 0.5 and 2.5 tell this rule from rounding halves away from zero, which would give 1 and 3; the
  // negative rows mirror them.
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {0.49, 0}, {0.51, 1}, {-7.7, -8}, {3.0, 3}};
  for (const auto& c : cases) EXPECT_EQ(geo::RoundToInt32(c.in), c.out) << c.in;
}

TEST(Round, NaNInfinityAndHugeValuesAreClamped) {
  EXPECT_EQ(geo::RoundToInt32(kNaN), 0);
  EXPECT_EQ(geo::RoundToInt32(kInf), kI32Max);
  EXPECT_EQ(geo::RoundToInt32(-kInf), kI32Min);
  EXPECT_EQ(geo::RoundToInt32(1e300), kI32Max);
  EXPECT_EQ(geo::RoundToInt32(-1e300), kI32Min);
  EXPECT_EQ(geo::RoundToInt32(double(kI32Max) + 0.4), kI32Max);
  // 2147483646.4 is held closely enough in a double to round to 2147483646, so values just inside
  // the limit are not clamped.
  EXPECT_EQ(geo::RoundToInt32(double(kI32Max) - 0.6), kI32Max - 1);
  EXPECT_EQ(geo::RoundToInt32(float(3e9)), kI32Max);

  EXPECT_EQ(geo::RoundToInt64(kNaN), 0);
  EXPECT_EQ(geo::RoundToInt64(kInf), kI64Max);
  EXPECT_EQ(geo::RoundToInt64(-kInf), kI64Min);
  EXPECT_EQ(geo::RoundToInt64(9.3e18), kI64Max);  // just past 2^63
  EXPECT_EQ(geo::RoundToInt64(-9.3e18), kI64Min);
  // Doubles of this size still hold halves exactly, so this is a true tie, and 1e15 is the even
  // side.
  EXPECT_EQ(geo::RoundToInt64(1e15 + 0.5), std::int64_t(1e15));
}

TEST(Round, ExplicitBoundsAndNaNInsideThem) {
  EXPECT_EQ(geo::RoundClamped(300.2, 0, 255), 255);
  EXPECT_EQ(geo::RoundClamped(-3, 0, 255), 0);
  // A tie between 127 and 128 goes to the even 128.
  EXPECT_EQ(geo::RoundClamped(127.5, 0, 255), 128);
  EXPECT_EQ(geo::RoundClamped(kNaN, 0, 255), 0);
  EXPECT_EQ(geo::RoundClamped(kNaN, 10, 20), 10);   // 0 clamped up into the range
  // NaN counts as 0, which lies above this range and is clamped down to its upper bound.
  EXPECT_EQ(geo::RoundClamped(kNaN, -20, -10), -10);
}

}  // namespace
