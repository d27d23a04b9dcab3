// FindRepeatSpan: the longest stretch of a frame's side whose two end lines match.
//
// The candidate pairs are visited in the order a stable sort by distance (longest first) would
// give them, so no list of pairs is kept: a side n lines long has up to n * n / 2 pairs, which
// for large pictures is far more memory than the picture itself.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "border/alpha_grid.h"
#include "border/border.h"

namespace qv {
namespace {

constexpr int32_t kMinPairDistance = 10;  // pairs must be more than this apart
constexpr int32_t kLastLevel = 7;

std::vector<ProfileEntry> BuildBandProfile(const AlphaGrid& grid, const BorderBand& band, int32_t axis) {
  // Along the axis: the lines compared; across it: the pixels scanned in each line.
  const int32_t from = axis == 0 ? band.x1 : band.y1, to = axis == 0 ? band.x2 : band.y2;
  const int32_t lo = axis == 0 ? band.y1 : band.x1, hi = axis == 0 ? band.y2 : band.x2;
  std::vector<ProfileEntry> profile;
  if (to < from) return profile;
  profile.resize(size_t(int64_t(to) - from + 1));
  auto alpha = [&](int32_t line, int32_t across) {
    return axis == 0 ? grid.at(line, across) : grid.at(across, line);
  };
  for (int32_t line = from; line <= to; ++line) {
    ProfileEntry& e = profile[size_t(line - from)];
    for (int32_t k = lo; k <= hi; ++k) {
      if (uint8_t a = alpha(line, k)) {
        e.first = k;
        e.firstAlpha = a;
        break;
      }
    }
    for (int32_t k = hi; k >= lo; --k) {
      if (uint8_t a = alpha(line, k)) {
        e.last = k;
        e.lastAlpha = a;
        break;
      }
    }
  }
  return profile;
}

// Tolerances are 64-bit so that widening them level by level cannot overflow, whatever the
// caller started with.
bool LinesMatch(const ProfileEntry& a, const ProfileEntry& b, int64_t alphaTolerance, int64_t positionTolerance) {
  return std::abs(a.first - b.first) <= positionTolerance &&
         std::abs(int32_t(a.firstAlpha) - int32_t(b.firstAlpha)) <= alphaTolerance && a.last == b.last &&
         std::abs(int32_t(a.lastAlpha) - int32_t(b.lastAlpha)) <= alphaTolerance;
}

struct Choice {
  bool found = false;
  int32_t start = 0, distance = 0;
};

// Walks the candidates longest first, equal distances in ascending start order (the order in
// which the pairs were found), and picks one the same way a sorted list would.
Choice ChooseCandidate(const std::vector<ProfileEntry>& profile, int64_t alphaTolerance, int64_t positionTolerance) {
  const int32_t n = int32_t(profile.size());
  auto thickness = [&](int32_t i) { return int64_t(std::abs(profile[size_t(i)].first - profile[size_t(i)].last)); };
  auto forEach = [&](auto&& visit) {
    // Only entries 0 .. n - 2 take part in pairs.
    for (int32_t d = n - 2; d > kMinPairDistance; --d)
      for (int32_t i = 0; i + d <= n - 2; ++i)
        if (LinesMatch(profile[size_t(i)], profile[size_t(i + d)], alphaTolerance, positionTolerance))
          if (!visit(i, d)) return;
  };
  int64_t count = 0, thicknessSum = 0, jumpSum = 0, previous = 0;
  Choice first;
  forEach([&](int32_t i, int32_t d) {
    if (!first.found) first = {true, i, d};
    int64_t t = thickness(i);
    ++count;
    thicknessSum += t;
    jumpSum += t > previous ? t - previous : previous - t;
    previous = t;
    return true;
  });
  if (count == 0) return {};
  const int64_t averageThickness = thicknessSum / count, averageJump = jumpSum / count;
  if (count <= 10 && averageJump <= 3) return first;
  Choice thin, last;
  forEach([&](int32_t i, int32_t d) {
    last = {true, i, d};
    if (thickness(i) <= averageThickness) {
      thin = last;
      return false;
    }
    return true;
  });
  return thin.found ? thin : last;
}

// The search widens its tolerances level by level until it accepts a span or passes the last
// level; a loop rather than the recursion it stands for, so no depth can exhaust the stack.
void FindRepeatSpanIn(const AlphaGrid& grid, BorderBand* band, int32_t axis, int64_t alphaTolerance,
                      int64_t positionTolerance, int32_t depth) {
  // The band stays as it is until a span is accepted, so its profile is the same at every level.
  const std::vector<ProfileEntry> profile = BuildBandProfile(grid, *band, axis);
  const int32_t extent = axis == 0 ? grid.width() : grid.height();
  for (;;) {
    ++depth;
    if (depth == 2) {
      alphaTolerance = 1;
      positionTolerance = 1;
    } else if (depth == 3) {
      alphaTolerance = 2;
    } else if (depth >= 4) {
      alphaTolerance += 10;
    }
    const Choice choice = ChooseCandidate(profile, alphaTolerance, positionTolerance);
    const bool mayWiden = depth < kLastLevel;
    if (!choice.found) {
      if (mayWiden) continue;
      return;
    }
    // A span covering at most a quarter of the picture is likely a detail inside a cap; look
    // again with looser matching before settling for it.
    if ((100.0 / extent) * choice.distance <= 25.0 && mayWiden) continue;
    const int32_t base = axis == 0 ? band->x1 : band->y1;
    if (axis == 0) {
      band->x1 = base + choice.start;
      band->x2 = base + choice.start + choice.distance;
    } else {
      band->y1 = base + choice.start;
      band->y2 = base + choice.start + choice.distance;
    }
    return;
  }
}

}  // namespace

void FindRepeatSpan(const uint8_t* bottomUp, int32_t width, int32_t height, BorderBand* band, int32_t axis,
                    int32_t alphaTolerance, int32_t positionTolerance, int32_t depth) try {
  if (!bottomUp || !band || width < 1 || height < 1 || (axis != 0 && axis != 1)) return;
  // Bands from detection reach at most one line past the picture; anything wider is a caller's
  // mistake and would cost memory and time without finding more.
  const int32_t alongFrom = axis == 0 ? band->x1 : band->y1, alongTo = axis == 0 ? band->x2 : band->y2;
  const int32_t acrossFrom = axis == 0 ? band->y1 : band->x1, acrossTo = axis == 0 ? band->y2 : band->x2;
  const int32_t along = axis == 0 ? width : height, across = axis == 0 ? height : width;
  if (alongFrom < -1 || alongTo > along || acrossFrom < -1 || acrossTo > across) return;
  // Every level from the last on searches alike, so a deeper start changes nothing.
  depth = std::clamp(depth, 0, kLastLevel);
  FindRepeatSpanIn(AlphaGrid(bottomUp, width, height), band, axis, alphaTolerance, positionTolerance, depth);
} catch (...) {
}

}  // namespace qv
