// FindRepeatSpan walks its candidate pairs in sorted order without storing them. This reference
// keeps the plain form (a list of every pair, stably sorted by distance) and the two must choose
// the same span on seeded random bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "border_fixture.h"

namespace qv::bordertest {
namespace {

// Checks FindRepeatSpan against a slower search on 60 pictures generated from fixed seeds.
// ReferenceSearch profiles the band's lines, lists pairs of matching lines, sorts them longest
// first and narrows the band to one of them, calling itself with wider tolerances when it finds
// nothing or too short a span. Both searches start from equal copies of the band, so all four
// coordinates must agree afterwards.
struct Candidate {
  int32_t start, end, distance, thickness;
};

void ReferenceSearch(const Picture& p, BorderBand* band, int32_t axis, int32_t at, int32_t pt, int32_t depth) {
  ++depth;
  // From a starting depth of 0, the levels use alpha tolerances 0, 1, 2, 12, 22, 32, 42 and
  // first-position tolerances 0, then 1. Neither shrinks, so a pair found at one level is found
  // again at the next.
  if (depth == 2) at = pt = 1;
  else if (depth == 3) at = 2;
  else if (depth >= 4) at += 10;
  auto alpha = [&](int32_t x, int32_t y) -> int32_t {
    return x < 0 || y < 0 || x >= p.width || y >= p.height ? 0 : int32_t(AlphaOf(p.at(x, y)));
  };
  const int32_t from = axis == 0 ? band->x1 : band->y1, to = axis == 0 ? band->x2 : band->y2;
  const int32_t lo = axis == 0 ? band->y1 : band->x1, hi = axis == 0 ? band->y2 : band->x2;
  std::vector<ProfileEntry> prof(size_t(std::max(to - from + 1, 0)));
  for (int32_t l = from; l <= to; ++l) {
    ProfileEntry& e = prof[size_t(l - from)];
    for (int32_t k = lo; k <= hi; ++k) {
      int32_t a = axis == 0 ? alpha(l, k) : alpha(k, l);
      if (a > 0) { e.first = k; e.firstAlpha = uint8_t(a); break; }
    }
    for (int32_t k = hi; k >= lo; --k) {
      int32_t a = axis == 0 ? alpha(l, k) : alpha(k, l);
      if (a > 0) { e.last = k; e.lastAlpha = uint8_t(a); break; }
    }
  }
  const int32_t n = int32_t(prof.size());
  std::vector<Candidate> list;
  // Both loops stop at n - 2, so the band's last line is in no pair. Last positions must be equal
  // at every level, whatever the tolerances.
  for (int32_t i = 0; i <= n - 2; ++i)
    for (int32_t j = n - 2; j >= 0; --j) {
      const ProfileEntry &a = prof[size_t(i)], &b = prof[size_t(j)];
      if (i < j && j - i > 10 && std::abs(a.first - b.first) <= pt && std::abs(a.firstAlpha - b.firstAlpha) <= at &&
          a.last == b.last && std::abs(a.lastAlpha - b.lastAlpha) <= at)
        list.push_back({from + i, from + j, j - i, std::abs(a.first - a.last)});
    }
  if (list.empty()) {
    if (depth <= 6) ReferenceSearch(p, band, axis, at, pt, depth);
    return;
  }
  // Pairs of equal distance were pushed by ascending start; the stable sort keeps the lowest start
  // first among them.
  std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.distance > b.distance; });
  // The first thickness counts in full as a jump from 0. Thicknesses 8, 2, 2 give jumps 8 + 6 + 0
  // = 14; 14 / 3 = 4 exceeds 3, so the average of 4 passes over the longest pair for the second.
  int64_t sum = 0, jumps = 0, previous = 0;
  for (const Candidate& c : list) {
    sum += c.thickness;
    jumps += std::abs(c.thickness - previous);
    previous = c.thickness;
  }
  const int64_t count = int64_t(list.size()), average = sum / count;
  Candidate chosen = list.front();
  if (count > 10 || jumps / count > 3) {
    chosen = list.back();
    for (const Candidate& c : list)
      if (c.thickness <= average) {
        chosen = c;
        break;
      }
  }
  // Measured against the whole picture, not the band: at width 80 a distance of 20 is exactly 25 %
  // and is retried, 21 is kept. Level 7 accepts any length.
  if (100.0 / (axis == 0 ? p.width : p.height) * chosen.distance <= 25 && depth <= 6) {
    ReferenceSearch(p, band, axis, at, pt, depth);
    return;
  }
  if (axis == 0) { band->x1 = chosen.start; band->x2 = chosen.end; }
  else { band->y1 = chosen.start; band->y2 = chosen.end; }
}

uint64_t Next(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

TEST(BorderRepeatSpan, MatchesTheSortedListReference) {
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    uint64_t state = seed;
    const int32_t w = 20 + int32_t(Next(state) % 80), h = 6 + int32_t(Next(state) % 10);
    const int32_t period = 3 + int32_t(Next(state) % 15);
    // A repeating outline with noise: few distinct lines, so candidates are plentiful.
    Picture p(w, h);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t phase = x % period;
      const bool noisy = Next(state) % 5 == 0;
      const int32_t first = noisy ? int32_t(Next(state) % 3) : phase % 2;
      const int32_t last = std::min(h - 1, first + 2 + (noisy ? int32_t(Next(state) % 4) : phase % 3));
      for (int32_t y = first; y <= last; ++y) p.at(x, y) = Rgba(0, 0, 0, 255);
      // Both end alphas lie in 60..249, never 0, so the profile finds the outline exactly at first
      // and last.
      p.at(x, first) = Rgba(0, 0, 0, uint32_t(60 + (phase * 37 + (noisy ? Next(state) % 50 : 0)) % 190));
      p.at(x, last) = Rgba(0, 0, 0, uint32_t(60 + (phase * 53) % 190));
    }
    const int32_t axis = int32_t(seed % 2);
    const Picture q = axis == 0 ? p : [&] {
      Picture t(h, w);  // the same lines, as rows
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) t.at(y, x) = p.at(x, y);
      return t;
    }();
    BorderBand fast = axis == 0 ? BorderBand{0, 0, w - 1, h - 1} : BorderBand{0, 0, h - 1, w - 1};
    BorderBand reference = fast;
    std::vector<uint8_t> pixels = BottomUp(q);
    FindRepeatSpan(pixels.data(), q.width, q.height, &fast, axis, 0, 0, 0);
    ReferenceSearch(q, &reference, axis, 0, 0, 0);
    EXPECT_EQ(fast.x1, reference.x1) << "seed " << seed;
    EXPECT_EQ(fast.x2, reference.x2) << "seed " << seed;
    EXPECT_EQ(fast.y1, reference.y1) << "seed " << seed;
    EXPECT_EQ(fast.y2, reference.y2) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qv::bordertest
