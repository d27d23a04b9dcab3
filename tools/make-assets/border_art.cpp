// The frame picture that the border code cuts into corners, caps and repeat spans.
//
// Its layout is chosen so that margin detection has something real to find: a transparent
// interior closed on all sides, a round boss in each corner, a recessed plaque (the cap) next to
// each corner, and between the plaques a twisted rope repeating every kPeriod pixels. The rope's
// inner edge leans one way (a slow ramp, then a step), so every line within one period has its
// own outline and only lines a whole number of periods apart match: the detected span then tiles
// without a seam. The two plaques of a side sit at different depths, so no line of one matches a
// line of the other or of the rope.
#include <algorithm>
#include <cmath>

#include "assets.h"

namespace assets {
namespace {

constexpr float kBand = 26.0f;   // inner edge of the frame where a rope twist begins
constexpr float kTwistDepth = 7.0f;  // how far a twist reaches below kBand at its end
constexpr int kPeriod = 20;
constexpr int kCapStart = 34, kCapLength = 23;  // plaques run from the hole's corner
constexpr float kStartCapEdge = 21.3f, kEndCapEdge = 23.6f;
constexpr int kPatternStart = kCapStart + kCapLength;  // 57

struct Sample {
  float distance;  // signed distance to the band's inner outline, negative inside the frame
  int part;        // 0 plain frame, 1 rope, 2 plaque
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
    // With 7 pixels over 20 columns, the twist's edge falls at a different fraction of a pixel
    // in each column of a period.
    int phase = (column - kPatternStart) % kPeriod;
    float edge = kBand + kTwistDepth * (phase + 0.5f) / kPeriod;
    s = {depth - edge, 1};
  }
  return s;
}

Colour Shade(int part, float depth, float along) {
  const Colour goldLight{0.98f, 0.86f, 0.50f, 1}, goldDark{0.62f, 0.42f, 0.14f, 1};
  if (part == 1 && depth > 14.0f) {
    // Strands of the rope run diagonally, one per period.
    float t = std::fmod(along - kPatternStart + (depth - 14.0f) * 1.6f + 400.0f, static_cast<float>(kPeriod)) / kPeriod;
    float ridge = 0.5f + 0.5f * std::cos(t * 2.0f * 3.14159265f);
    return Mix(Colour{0.52f, 0.34f, 0.10f, 1}, Colour{1.0f, 0.92f, 0.62f, 1}, ridge);
  }
  if (part == 2) {
    // Enamel plaque with a darker rim towards the frame's inside.
    return Mix(Colour{0.62f, 0.10f, 0.14f, 1}, Colour{0.30f, 0.02f, 0.06f, 1}, Clamp01((depth - 6.0f) / 16.0f));
  }
  return Mix(goldLight, goldDark, Clamp01(depth / kBand));
}

}  // namespace

Canvas DrawBorder(int width, int height) {
  Canvas c(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float outer = Coverage(RoundRectDistance(px, py, 0.5f, 0.5f, width - 0.5f, height - 0.5f, 14.0f), 1.5f);
      if (outer <= 0) continue;
      // The four sides, each seen from its own outer edge; the nearest outline wins.
      Sample sides[4] = {SideSample(px, py, width), SideSample(px, height - py, width),
                         SideSample(py, px, height), SideSample(py, width - px, height)};
      float along[4] = {px, px, py, py}, depth[4] = {py, height - py, px, width - px};
      int best = 0;
      for (int i = 1; i < 4; ++i)
        if (sides[i].distance < sides[best].distance) best = i;
      float cover = Coverage(sides[best].distance, 1.5f);
      Colour colour = Shade(sides[best].part, depth[best], along[best]);
      // A round boss sits in each corner, over the meeting of two sides.
      float cx = x < width / 2 ? 19.5f : width - 19.5f, cy = y < height / 2 ? 19.5f : height - 19.5f;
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
