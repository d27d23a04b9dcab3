// The shared benchmark workloads: the SplitMix64 generator, the atlas rectangle mix and the
// balls of the blending workload, so that every benchmark draws the same numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::bench {

struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // a + next() % (b - a + 1)
  std::int64_t Uni(std::int64_t a, std::int64_t b) {
    return a + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(b - a + 1));
  }
};

// ---------------------------------------------------------------------------------------------
// Atlas workload: glyphs, icons, widget parts and a few larger images.
constexpr std::uint64_t kAtlasSeed = 0x5EED1234;
constexpr int kAtlasCount = 4000;

struct RectSize {
  std::int32_t w, h;
};

inline RectSize NextAtlasRect(SplitMix64& random) {
  const std::uint64_t c = random.Next() % 100;
  if (c < 45) {
    const auto w = std::int32_t(random.Uni(4, 20));
    return {w, std::int32_t(random.Uni(8, 24))};
  }
  if (c < 80) {
    static constexpr std::int32_t kSides[] = {16, 20, 24, 32, 48};
    const std::int32_t side = kSides[random.Next() % 5];
    return {side, side};
  }
  if (c < 95) {
    const auto w = std::int32_t(random.Uni(8, 64));
    return {w, std::int32_t(random.Uni(8, 48))};
  }
  const auto w = std::int32_t(random.Uni(64, 256));
  return {w, std::int32_t(random.Uni(64, 256))};
}

inline std::vector<RectSize> AtlasWorkload(SplitMix64& random, int count = kAtlasCount) {
  std::vector<RectSize> sizes;
  sizes.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) sizes.push_back(NextAtlasRect(random));
  return sizes;
}

// ---------------------------------------------------------------------------------------------
// Balls workload: B soft 48 x 48 balls blended into an 800 x 600 back buffer.
constexpr std::uint64_t kBallsSeed = 0xBA11;
constexpr int kBallSide = 48;
constexpr int kBackWidth = 800;
constexpr int kBackHeight = 600;

struct BallSpot {
  std::int32_t x, y, alpha;
};

inline std::vector<BallSpot> BallsWorkload(int count, std::uint64_t seed = kBallsSeed) {
  SplitMix64 random{seed};
  std::vector<BallSpot> spots;
  spots.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const auto x = std::int32_t(random.Uni(0, kBackWidth) - kBallSide / 2);
    const auto y = std::int32_t(random.Uni(0, kBackHeight) - kBallSide / 2);
    spots.push_back({x, y, std::int32_t(random.Uni(20, 255))});
  }
  return spots;
}

// The ball as premultiplied BGRA bytes: opaque in the middle, fading to nothing at the rim.
inline std::vector<std::uint8_t> BallPixelsBgra() {
  std::vector<std::uint8_t> bgra(std::size_t(kBallSide) * kBallSide * 4);
  for (int y = 0; y < kBallSide; ++y) {
    for (int x = 0; x < kBallSide; ++x) {
      const double dx = x + 0.5 - kBallSide / 2.0, dy = y + 0.5 - kBallSide / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy) / (kBallSide / 2.0);
      const double a = r >= 1.0 ? 0.0 : std::fmin(1.0, (1.0 - r) * 3.0);
      std::uint8_t* p = &bgra[(std::size_t(y) * kBallSide + x) * 4];
      p[0] = std::uint8_t(std::lround(0x30 * a));
      p[1] = std::uint8_t(std::lround(0x30 * a));
      p[2] = std::uint8_t(std::lround(0xE8 * a));
      p[3] = std::uint8_t(std::lround(255 * a));
    }
  }
  return bgra;
}

}  // namespace qv::bench
