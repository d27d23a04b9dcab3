// The per-pixel colour steps of the icon effects, in the precision they are defined in: float32
// for the adjustments, double for the luminance of the colourising.
#pragma once

#include <cstdint>

#include "import/icon_effects.h"
#include "import/rounding.h"

namespace qv::detail {

struct Rgb {
  int32_t r, g, b;
};

// Intermediate channels stay integers but are kept to a bounded range, so that absurd arguments
// (a tint amount of 1e30) cannot overflow a conversion.
inline int32_t RoundChannel(float v) { return RoundClamped(v, -(1 << 20), 1 << 20); }

// Each channel moves towards the tint colour: amount 0 keeps it, 256 gives the tint.
inline Rgb TintPixel(Rgb c, uint32_t tint, float amount) {
  const float keep = 256.0f - amount;
  return {RoundChannel((float(tint & 0xFF) * amount + float(c.r) * keep) / 256.0f),
          RoundChannel((float((tint >> 8) & 0xFF) * amount + float(c.g) * keep) / 256.0f),
          RoundChannel((float((tint >> 16) & 0xFF) * amount + float(c.b) * keep) / 256.0f)};
}

struct AdjustParams {
  bool greyscale = false;
  uint32_t tint = 0;
  float tintAmount = 0;
  float contrastFactor = 1;  // ContrastFactor(contrast)
  float brightness = 0;
};

// 1 for 0, 129.5 for 255, 0 for -255.
inline float ContrastFactor(float contrast) {
  return (contrast + 255.0f) * 259.0f / (255.0f * (259.0f - contrast));
}

inline Rgb AdjustPixel(Rgb c, const AdjustParams& p) {
  if (p.greyscale) {
    const float l = float(c.r) * 0.2989f + float(c.g) * 0.587f + float(c.b) * 0.114f;
    c.r = c.g = c.b = RoundChannel(l);
  }
  c = TintPixel(c, p.tint, p.tintAmount);
  auto contrast = [&](int32_t v) {
    return RoundToByte(float(v - 128) * p.contrastFactor + 128.0f);
  };
  c = {contrast(c.r), contrast(c.g), contrast(c.b)};
  auto bright = [&](int32_t v) { return RoundToByte(float(v) + p.brightness); };
  return {bright(c.r), bright(c.g), bright(c.b)};
}

struct ColorizeParams {
  float hue = 0;
  float saturation = 0;  // already shifted and clamped
  float k = 0;           // 2 * lightness - 1
  uint32_t tint = 0;
  float tintAmount = 0;
};

inline Rgb ColorizePixel(Rgb c, const ColorizeParams& p) {
  const double y = double(RoundClamped(c.r * 0.299 + c.g * 0.587 + c.b * 0.114, 0, 255));
  const float luma = float(y) / 255.0f;
  const float lightness = p.k < 0 ? luma * (p.k + 1.0f) : luma * (1.0f - p.k) + p.k;
  const uint32_t rgb = HSLToColor(HSLColor{p.hue, p.saturation, lightness});
  const Rgb coloured{int32_t(rgb & 0xFF), int32_t((rgb >> 8) & 0xFF), int32_t((rgb >> 16) & 0xFF)};
  return TintPixel(coloured, p.tint, p.tintAmount);
}

}  // namespace qv::detail
