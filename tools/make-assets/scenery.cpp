// Background, ball and mask pictures.
#include <algorithm>
#include <cmath>

#include "assets.h"

namespace assets {
namespace {

constexpr float kPi = 3.14159265358979f;

// Cheap deterministic value noise, so that clouds look irregular without any randomness.
float Hash(int x, int y) {
  // Unsigned arithmetic makes the overflow wrap in a defined way, so a lattice point gives the
  // same value on each call. The low 16 bits of the mixed result are scaled to 0..1.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

float ValueNoise(float x, float y) {
  // Floor, unlike a plain cast, keeps the fractions in 0..1 for negative coordinates as well.
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  float fx = x - ix, fy = y - iy;
  // These weights have zero slope at both ends, which hides the lattice lines that plain linear
  // blending would show.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Sums four octaves, each about twice as fine and half as strong as the last. The weights add up
// to 0.9375, so the result stays below 1; the cloud thresholds in DrawBackground depend on that
// range.
float Fbm(float x, float y) {
  float sum = 0, amp = 0.5f;
  for (int i = 0; i < 4; ++i) {
    sum += ValueNoise(x, y) * amp;
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  return sum;
}

}  // namespace

Canvas DrawBackground() {
  Canvas c(800, 600);
  const Colour zenith{0.10f, 0.18f, 0.42f, 1}, horizon{0.98f, 0.72f, 0.52f, 1};
  const Colour sun{1.0f, 0.93f, 0.75f, 1};
  for (int y = 0; y < 600; ++y) {
    // Reaches 1 at row 420, and the clamp below holds the horizon colour from there down.
    float t = std::pow(y / 420.0f, 1.4f);
    Colour sky = Mix(zenith, horizon, Clamp01(t));
    for (int x = 0; x < 800; ++x) {
      Colour p = sky;
      float glow = std::exp(-std::hypot(x - 560.0f, y - 330.0f) / 120.0f);
      p = Mix(p, sun, Clamp01(glow * 0.9f));
      // Clouds: noise thresholded softly, denser in a band across the upper sky.
      float band = std::exp(-std::pow((y - 170.0f) / 90.0f, 2.0f));
      // The larger divisor for x stretches the noise about three times wider than it is tall,
      // giving flat, streaky clouds.
      float n = Fbm(x / 140.0f, y / 45.0f);
      float cloud = Smooth(0.50f, 0.72f, n) * band * 0.8f;
      p = Mix(p, Colour{1.0f, 0.88f, 0.86f, 1}, cloud);
      // A direct write is enough because the sky is opaque; the sun and hills are then blended
      // over it.
      c.at(x, y) = p;
    }
  }
  // The box only limits the work: the disc and its soft edge reach 35 pixels from the centre, well
  // within it.
  for (int y = 290; y < 372; ++y)
    for (int x = 518; x < 602; ++x) c.Blend(x, y, sun, Coverage(CircleDistance(x + 0.5f, y + 0.5f, 560, 330, 34), 2.0f));
  // Two layers of hills, the nearer darker.
  const Colour farHill{0.42f, 0.36f, 0.52f, 1}, nearHill{0.16f, 0.30f, 0.24f, 1};
  for (int x = 0; x < 800; ++x) {
    float far = 430 + 30 * std::sin(x / 800.0f * 2 * kPi * 1.3f + 0.6f) + 12 * std::sin(x / 57.0f);
    float near = 495 + 40 * std::sin(x / 800.0f * 2 * kPi * 0.8f + 2.1f) + 8 * std::sin(x / 31.0f);
    // The far ridge never rises above row 388 (430 - 30 - 12), so starting at 380 misses none of
    // it.
    for (int y = 380; y < 600; ++y) {
      // Vertical distance to the ridge, negative below it: with a ridge at 430, row 429 gets 0 and
      // row 430 gets 1. The near hill must be blended second to cover this one.
      c.Blend(x, y, Mix(farHill, horizon, 0.25f), Coverage(far - (y + 0.5f)));
      Colour shade = Mix(nearHill, Colour{0.05f, 0.12f, 0.10f, 1}, Clamp01((y - near) / 120.0f));
      c.Blend(x, y, shade, Coverage(near - (y + 0.5f)));
    }
  }
  return c;
}

Canvas DrawBoingBall() {
  const int size = 52;
  const float r = 24.0f, cx = size / 2.0f, cy = size / 2.0f;
  const float tilt = 0.35f;  // the classic ball leans to one side
  Canvas c(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float px = x + 0.5f - cx, py = y + 0.5f - cy;
      float cover = Coverage(std::hypot(px, py) - r, 1.5f);
      if (cover <= 0) continue;
      float nx = px / r, ny = py / r;
      // Height of the unit sphere above this pixel. Soft rim pixels lie slightly outside the
      // radius, where the root would be of a negative number without the max; the asin argument
      // below is clamped for the same reason.
      float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
      // Rotate the surface point by the tilt before reading latitude and longitude.
      float rx = nx * std::cos(tilt) - ny * std::sin(tilt);
      float ry = nx * std::sin(tilt) + ny * std::cos(tilt);
      float lon = std::atan2(rx, nz), lat = std::asin(std::max(-1.0f, std::min(1.0f, ry)));
      // Each cell spans 22.5 degrees both ways, and the parity of the summed indices makes the
      // checks. Longitude 10 and latitude 30 give 8 + 9 = 17, which is odd and therefore red.
      int cell = static_cast<int>(std::floor(lon / (kPi / 8) + 8)) + static_cast<int>(std::floor(lat / (kPi / 8) + 8));
      Colour base = (cell & 1) ? Colour{0.86f, 0.08f, 0.10f, 1} : Colour{0.97f, 0.97f, 0.97f, 1};
      // Uses the unrotated normal, so the light stays at the upper left (y points down) whatever
      // the tilt.
      float light = std::max(0.0f, -0.45f * nx - 0.55f * ny + 0.70f * nz);
      // The high power keeps the spot small: light 1 adds 0.6, light 0.9 only about 0.05. Sums
      // above 1 are clamped in ToRgba8.
      float highlight = std::pow(std::max(0.0f, light), 24.0f) * 0.6f;
      Colour p{base.r * (0.30f + 0.75f * light) + highlight, base.g * (0.30f + 0.75f * light) + highlight,
               base.b * (0.30f + 0.75f * light) + highlight, 1};
      c.Blend(x, y, p, cover);
    }
  }
  return c;
}

const char* MaskFileName(int which) {
  static const char* names[] = {"backgroundMask3.png", "backgroundMask.png", "backgroundMask4.png",
                                "backgroundMask5.png"};
  // Masking wraps the index into the table, so 4 reads entry 0.
  return names[which & 3];
}

// White pictures whose alpha carries the shape: the library uses them as opacity masks.
Canvas DrawMask(int which) {
  const Colour white{1, 1, 1, 1};
  switch (which) {
    case 0: {  // radial fade
      // Fully opaque within 40 pixels of the centre and gone at 128, so the corners stay empty.
      Canvas c(256, 256);
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
          c.Blend(x, y, white, 1.0f - Smooth(40, 128, std::hypot(x + 0.5f - 128, y + 0.5f - 128)));
      return c;
    }
    case 1: {  // left to right ramp
      // Dividing by 255 makes the last column fully opaque. In column 0 the coverage is 0, so
      // Blend leaves the initial transparent black there.
      Canvas c(256, 64);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) c.Blend(x, y, white, x / 255.0f);
      return c;
    }
    case 2: {  // soft rounded rectangle
      // The 10-pixel softness fades 5 pixels either side of the edge, which the 12-pixel inset
      // leaves room for.
      Canvas c(200, 120);
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
          c.Blend(x, y, white, Coverage(RoundRectDistance(x + 0.5f, y + 0.5f, 12, 12, 188, 108, 24), 10.0f));
      return c;
    }
    default: {  // ring crossed by diagonal bands
      Canvas c(128, 128);
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
          // Folding the radius around 44 gives a ring from 30 to 58.
          float d = std::fabs(std::hypot(x + 0.5f - 64, y + 0.5f - 64) - 44) - 14;
          // Ranges from 0.1 to 1, so the bands dim the ring without cutting it; one band repeats
          // every 32 steps of x + y.
          float stripes = 0.55f + 0.45f * std::sin((x + y) * kPi / 16);
          c.Blend(x, y, white, Coverage(d, 3.0f) * stripes);
        }
      return c;
    }
  }
}

}  // namespace assets
