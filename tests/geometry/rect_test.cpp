/*
 * Checks a rectangle with 64-bit edges whose right and bottom are exclusive. Tables of operand
 * pairs drive the intersection and union tests, and each pair is run both ways round, so the
 * operations must not depend on operand order. The remaining tests push positions past the 32-bit
 * and 64-bit limits and expect saturation, or clamping when converting to win::RECT, rather than
 * wrapping.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "gdi/gdi.h"
#include "geometry/rect.h"

namespace {

using geo::Rect;
// Held as 64-bit values so that sums such as kI32Max + 10 in the tables do not overflow.
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();

TEST(Rect, WidthHeightAndContainsAreExclusiveAtRightAndBottom) {
  const Rect r{2, 3, 5, 7};
  EXPECT_EQ(r.Width(), 3);
  EXPECT_EQ(r.Height(), 4);
  EXPECT_TRUE(r.Contains(2, 3));
  EXPECT_TRUE(r.Contains(4, 6));
  EXPECT_FALSE(r.Contains(5, 6));
  EXPECT_FALSE(r.Contains(4, 7));
  EXPECT_FALSE(r.Contains(1, 3));
  // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_TRUE((Rect{0, 0, 1, 1}).Contains(0, 0));
  EXPECT_TRUE((Rect{4, 4, 4, 9}).Empty());
  EXPECT_TRUE((Rect{4, 4, 9, 4}).Empty());
  // Right lies left of left here: a reversed rectangle counts as empty, just like a zero-sized
  // one.
  EXPECT_TRUE((Rect{4, 4, 3, 9}).Empty());
  EXPECT_FALSE((Rect{4, 4, 5, 5}).Empty());
}

struct IntersectCase {
  const char* name;
  Rect a, b, expected;
};

TEST(Rect, IntersectAtTheExclusiveEdges) {
  // {} stands for the expected empty result. For the right-edge row, plain max and min would give
  // {10, 0, 10, 10}; the result must compare equal to a default Rect.
  const IntersectCase cases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}},
      {"touching on the right edge shares no pixel", {0, 0, 10, 10}, {10, 0, 20, 10}, {}},
      {"touching on the bottom edge shares no pixel", {0, 0, 10, 10}, {0, 10, 10, 20}, {}},
      {"one column of overlap", {0, 0, 10, 10}, {9, 0, 20, 10}, {9, 0, 10, 10}},
      {"one row of overlap", {0, 0, 10, 10}, {0, 9, 10, 20}, {0, 9, 10, 10}},
      {"contained", {0, 0, 10, 10}, {3, 4, 5, 6}, {3, 4, 5, 6}},
      {"empty operand", {0, 0, 10, 10}, {3, 3, 3, 8}, {}},
      {"disjoint far apart", {0, 0, 10, 10}, {-50, -50, -40, -40}, {}},
      {"beyond the int32 range", {kI32Max - 4, 0, kI32Max + 10, 5}, {0, 0, kI32Max, 5}, {kI32Max - 4, 0, kI32Max, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Intersect(c.b), c.expected) << c.name;
    EXPECT_EQ(c.b.Intersect(c.a), c.expected) << c.name << " (swapped)";
  }
}

TEST(Rect, UnionHoldsBothAndIgnoresEmptySides) {
  // In the last row the empty side has no width but runs from y = -50 to 90. Plain min and max
  // would stretch the union to it; it must be ignored.
  const IntersectCase cases[] = {
      {"disjoint", {0, 0, 10, 10}, {20, 5, 30, 8}, {0, 0, 30, 10}},
      {"touching at the exclusive edge", {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}},
      {"contained", {0, 0, 10, 10}, {3, 4, 5, 6}, {0, 0, 10, 10}},
      {"an empty side adds nothing, wherever it lies", {0, 0, 10, 10}, {-50, -50, -50, 90}, {0, 0, 10, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Union(c.b), c.expected) << c.name;
    EXPECT_EQ(c.b.Union(c.a), c.expected) << c.name << " (swapped)";
  }
}

TEST(Rect, OffsetAndFromSizeSaturateInsteadOfWrapping) {
  EXPECT_EQ((Rect{1, 2, 3, 4}).Offset(10, -2), (Rect{11, 0, 13, 2}));
  // A 32-bit position plus a 32-bit argument stays exact.
  const Rect far = Rect::FromSize(kI32Max, kI32Max, kI32Max, 1);
  // Left plus width is 4294967294, too large for 32 bits but exact in 64.
  EXPECT_EQ(far.right, 2 * kI32Max);
  EXPECT_TRUE(far.Intersect({0, 0, 1024, 1024}).Empty());
  // Nothing wraps around to the other side of the plane, even at the 64-bit limits.
  const Rect huge = Rect{0, 0, 1, 1}.Offset(std::numeric_limits<std::int64_t>::max(), 0);
  // The left edge lands exactly on the limit, while the right edge, 1 plus the limit, would
  // overflow and has to stop there. Wrapping would put it at the far negative end.
  EXPECT_EQ(huge.left, std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(huge.Intersect({0, 0, 1024, 1024}).Empty());
  const Rect low = Rect{-5, 0, 0, 1}.Offset(std::numeric_limits<std::int64_t>::min(), 0);
  // Here it is the left edge that would overflow, by 5, while the right edge reaches the minimum
  // exactly.
  EXPECT_EQ(low.left, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(low.Intersect({-1024, 0, 1024, 1024}).Empty());
}

TEST(Rect, ConvertsToAndFromWinRectClampingToItsRange) {
  const win::RECT w{-3, 4, 50, 60};
  const Rect r = Rect::From(w);
  EXPECT_EQ(r, (Rect{-3, 4, 50, 60}));
  const win::RECT back = r.To<win::RECT>();
  EXPECT_EQ(back.left, -3);
  EXPECT_EQ(back.bottom, 60);
  // Both edges lie 5 outside what a LONG can hold, so each is pulled to the nearest limit instead
  // of losing its high bits.
  const win::RECT clamped = Rect{kI32Min - 5, 0, kI32Max + 5, 1}.To<win::RECT>();
  EXPECT_EQ(clamped.left, kI32Min);
  EXPECT_EQ(clamped.right, kI32Max);
}

}  // namespace
