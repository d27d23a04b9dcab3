// Colour-model conversions of the icon effects. ColorToHSV works in float32; HSLToColor takes
// float32 inputs but computes in double: in float32, q = l + s - l * s falls just below 1 for
// l = 1, and white would come out as (255, 255, 254).
#include "import/icon_effects.h"
#include "import/rounding.h"

namespace qv {

void ColorToHSV(uint32_t colour, HSVColor& out) {
  const float r = float(colour & 0xFF) / 255.0f;
  const float g = float((colour >> 8) & 0xFF) / 255.0f;
  const float b = float((colour >> 16) & 0xFF) / 255.0f;
  float max = r, min = r;
  if (g > max) max = g;
  if (b > max) max = b;
  if (g < min) min = g;
  if (b < min) min = b;
  const float delta = max - min;
  out.value = max;
  out.saturation = max == 0.0f ? 0.0f : delta / max;
  if (out.saturation == 0.0f) {
    out.hue = 0.0f;
    return;
  }
  float hue;
  if (r == max) {
    hue = (g - b) * 60.0f / delta;
  } else if (g == max) {
    hue = (b - r) * 60.0f / delta + 120.0f;
  } else {
    hue = (r - g) * 60.0f / delta + 240.0f;
  }
  if (hue < 0.0f) hue += 360.0f;
  out.hue = hue;
}

namespace {

double HueToChannel(double p, double q, double t) {
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (6.0 * t < 1.0) return p + (q - p) * 6.0 * t;
  if (2.0 * t < 1.0) return q;
  if (3.0 * t < 2.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

}  // namespace

uint32_t HSLToColor(const HSLColor& in) {
  const double h = in.hue, s = in.saturation, l = in.lightness;
  double red, green, blue;
  if (s == 0.0) {
    red = green = blue = l;
  } else {
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    const double t0 = h / 360.0;
    red = HueToChannel(p, q, t0 + 1.0 / 3.0);
    green = HueToChannel(p, q, t0);
    blue = HueToChannel(p, q, t0 - 1.0 / 3.0);
  }
  // Truncated as the channels are; clamped so that lightness or saturation beyond 0 .. 1 cannot
  // spill into the neighbouring channel.
  const uint32_t r = uint32_t(detail::TruncateToByte(red * 255.0));
  const uint32_t g = uint32_t(detail::TruncateToByte(green * 255.0));
  const uint32_t b = uint32_t(detail::TruncateToByte(blue * 255.0));
  return r | (g << 8) | (b << 16);
}

}  // namespace qv
