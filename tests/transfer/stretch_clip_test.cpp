// The integer clips of stretched draws against the float32 clip they replace: seeded random
// cases over nodes anywhere in large buffers, offsets that hang off every edge and sizes from one
// pixel to more than the node, up to the limit where the integer form is used.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "transfer/transfer_internal.h"

namespace qv {
namespace {

using detail::ClipInside;
using detail::ClipScaled;
using detail::ClipUnscaled;
using detail::DestinationInside;
using detail::kExactLimit;
using detail::StretchClip;

TEST(StretchClip, UnscaledIntegerClipEqualsTheFloatClip) {
  std::mt19937_64 random(0x5C11);
  struct Range {
    std::int64_t place, size, offset;
  };
  // Small buffers and offsets, then values close to the limit.
  const Range ranges[] = {{4096, 300, 600}, {60000, 5000, 70000}, {kExactLimit / 2, 40000, kExactLimit / 2 - 1}};
  int covered = 0;
  for (const Range& range : ranges) {
    auto uniform = [&](std::int64_t lo, std::int64_t hi) {
      return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    for (int i = 0; i < 200000; ++i) {
      const auto nodeAt = [&] {
        const std::int64_t l = uniform(0, range.place), t = uniform(0, range.place);
        return geo::Rect::FromSize(l, t, uniform(1, range.size), uniform(1, range.size));
      };
      const geo::Rect src = nodeAt(), dst = nodeAt();
      const std::int64_t sx = uniform(-range.offset / 8, range.size), sy = uniform(-range.offset / 8, range.size);
      const std::int64_t w = uniform(1, range.size + 2), h = uniform(1, range.size + 2);
      const std::int64_t dx = uniform(-range.offset, range.offset), dy = uniform(-range.offset, range.offset);
      StretchClip exact, scaled;
      const bool a = ClipUnscaled(src, dst, sx, sy, w, h, dx, dy, exact);
      const bool b = ClipScaled(src, dst, float(sx), float(sy), float(w), float(h), float(dx), float(dy), float(w),
                                float(h), scaled);
      ASSERT_EQ(a, b) << i;
      if (!a) continue;
      ++covered;
      ASSERT_EQ(exact.s.left, scaled.s.left) << i;
      ASSERT_EQ(exact.s.top, scaled.s.top) << i;
      ASSERT_EQ(exact.s.right, scaled.s.right) << i;
      ASSERT_EQ(exact.s.bottom, scaled.s.bottom) << i;
      ASSERT_EQ(exact.t.left, scaled.t.left) << i;
      ASSERT_EQ(exact.t.top, scaled.t.top) << i;
      ASSERT_EQ(exact.t.right, scaled.t.right) << i;
      ASSERT_EQ(exact.t.bottom, scaled.t.bottom) << i;
    }
  }
  EXPECT_GT(covered, 1000);  // the comparison reached drawings that cover pixels
}

// Scaled draws that land wholly inside their destination node take the integer form too: every
// size pair (shrinking, growing, mixed) and sources that hang off their node.
TEST(StretchClip, ScaledIntegerClipInsideTheDestinationEqualsTheFloatClip) {
  std::mt19937_64 random(0x5C12);
  auto uniform = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(random); };
  int covered = 0;
  for (const std::int64_t place : {std::int64_t{4096}, kExactLimit / 2}) {
    for (int i = 0; i < 200000; ++i) {
      const geo::Rect src = geo::Rect::FromSize(uniform(0, place), uniform(0, place), uniform(1, 600), uniform(1, 600));
      const geo::Rect dst = geo::Rect::FromSize(uniform(0, place), uniform(0, place), uniform(1, 2000), uniform(1, 2000));
      const std::int64_t sx = uniform(-50, 650), sy = uniform(-50, 650), sw = uniform(0, 700), sh = uniform(0, 700);
      const std::int64_t dx = uniform(0, 1000), dy = uniform(0, 1000), dw = uniform(1, 2000), dh = uniform(1, 2000);
      if (!DestinationInside(dst, dx, dy, dw, dh)) continue;
      StretchClip exact, scaled;
      const bool a = ClipInside(src, dst, sx, sy, sw, sh, dx, dy, dw, dh, exact);
      const bool b = ClipScaled(src, dst, float(sx), float(sy), float(sw), float(sh), float(dx), float(dy), float(dw),
                                float(dh), scaled);
      ASSERT_EQ(a, b) << i;
      if (!a) continue;
      ++covered;
      ASSERT_EQ(exact.s, scaled.s) << i;
      ASSERT_EQ(exact.t, scaled.t) << i;
    }
  }
  EXPECT_GT(covered, 1000);  // the comparison reached drawings that cover pixels
}

}  // namespace
}  // namespace qv
