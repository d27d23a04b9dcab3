// The frame picture that the border code cuts into corners, caps and repeat spans.
//
// Its layout is chosen so that margin detection has something real to find: a transparent
// interior closed on all sides, a round boss in each corner, a recessed plaque (the cap) next to
// each corner, and between the plaques a row of beads repeating every kPeriod pixels. The two
// plaques of a side sit at different depths, so no column of one matches a column of the other
// or of the beads, and the longest matching pair of lines falls inside the beads.
#include <algorithm>
#include <cmath>

#include "assets.h"

namespace assets {
namespace {

constexpr int kWidth = 300, kHeight = 220;
constexpr float kBand = 26.0f;       // inner edge of the frame between beads
constexpr float kBeadRadius = 6.5f;  // beads hang below the inner edge
constexpr int kPeriod = 20, kBeadCentre = 13;
constexpr int kCapStart = 33, kCapLength = 24;       // plaques run from the hole's corner
constexpr float kStartCapEdge = 21.3f, kEndCapEdge = 23.6f;
constexpr int kPatternStart = kCapStart + kCapLength;  // 57

struct Sample {
  float distance;  // signed distance to the band's inner outline, negative inside the frame
  int part;        // 0 plain frame, 1 bead, 2 plaque
};

// One side of the frame, measured along it (`along`, from its start) and across it (`depth`,
// from the picture's outer edge). `length` is the side's length.
Sample SideSample(float along, float depth, int length) {
  int column = static_cast<int>(std::floor(along));
  if (column >= kCapStart && column < kPatternStart) return {depth - kStartCapEdge, 2};
  if (column >= length - kPatternStart && column < length - kCapStart) return {depth - kEndCapEdge, 2};
  Sample s{depth - kBand, 0};
  if (column >= kPatternStart && column < length - kPatternStart) {
    // The phase is taken from the integer column so that every period is bit-identical.
    int phase = (column - kPatternStart) % kPeriod;
    float bead = CircleDistance(phase + (along - column), depth, kBeadCentre, kBand, kBeadRadius);
    if (bead < s.distance) s = {bead, 1};
  }
  return s;
}

Colour Shade(int part, float depth, float along) {
  const Colour goldLight{0.98f, 0.86f, 0.50f, 1}, goldDark{0.62f, 0.42f, 0.14f, 1};
  if (part == 1) {
    float d = std::hypot(std::fmod(along, static_cast<float>(kPeriod)) - kBeadCentre - 1.5f, depth - kBand + 2.0f);
    return Mix(Colour{1.0f, 0.97f, 0.92f, 1}, Colour{0.72f, 0.66f, 0.60f, 1}, Clamp01(d / 7.0f));
  }
  if (part == 2) {
    float rivet = std::hypot(std::fmod(along, 1e4f), 0);  // placeholder for symmetry of the code below
    (void)rivet;
    return Mix(Colour{0.55f, 0.08f, 0.12f, 1}, Colour{0.30f, 0.02f, 0.06f, 1}, Clamp01(depth / 22.0f));
  }
  return Mix(goldLight, goldDark, Clamp01(depth / kBand));
}

}  // namespace

Canvas DrawBorder() {
  Canvas c(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float outer = Coverage(RoundRectDistance(px, py, 0.5f, 0.5f, kWidth - 0.5f, kHeight - 0.5f, 14.0f), 1.5f);
      if (outer <= 0) continue;
      // The four sides, each seen from its own outer edge; the nearest outline wins.
      Sample sides[4] = {SideSample(px, py, kWidth), SideSample(px, kHeight - py, kWidth),
                         SideSample(py, px, kHeight), SideSample(py, kWidth - px, kHeight)};
      float along[4] = {px, px, py, py}, depth[4] = {py, kHeight - py, px, kWidth - px};
      int best = 0;
      for (int i = 1; i < 4; ++i)
        if (sides[i].distance < sides[best].distance) best = i;
      float cover = Coverage(sides[best].distance, 1.5f);
      Colour colour = Shade(sides[best].part, depth[best], along[best]);
      // A round boss sits in each corner, over the meeting of two sides.
      float cx = x < kWidth / 2 ? 19.5f : kWidth - 19.5f, cy = y < kHeight / 2 ? 19.5f : kHeight - 19.5f;
      float boss = CircleDistance(px, py, cx, cy, 13.0f);
      if (boss < 0.75f) {
        float bossCover = Coverage(boss, 1.5f);
        Colour gem = Mix(Colour{0.35f, 0.55f, 0.95f, 1}, Colour{0.05f, 0.10f, 0.40f, 1},
                         Clamp01(std::hypot(px - cx + 4, py - cy + 4) / 14.0f));
        if (boss > -2.5f) gem = Mix(gem, Colour{0.98f, 0.86f, 0.50f, 1}, 0.8f);
        colour = Mix(colour, gem, bossCover);
        cover = std::max(cover, bossCover);
      }
      c.Blend(x, y, colour, cover * outer);
    }
  }
  return c;
}

}  // namespace assets
