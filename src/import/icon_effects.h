// Recoloured copies of icons and bitmaps for use as Windows icons or bitmaps. Input and output are
// GDI objects; the SuperBuffers are not touched.
#pragma once

#include <cstdint>

#include <quorvane/quorvane.h>  // the flags, HSVColor, HSLColor

#include "gdi/gdi.h"

namespace qv {

// The flags of CreateAdjustedIcon and CreateColorizedIcon (IconGreyscale, IconResultIcon,
// IconFreeSource; they combine by OR), HSVColor and HSLColor are public: quorvane.h.

// A copy of the icon or bitmap `source` with, per pixel and in this order: grey (IconGreyscale),
// a tint towards `tint` (RGB, red in the low byte; tintAmount 0 keeps the pixel, 256 gives the
// tint), a contrast change (-255 .. 255, 0 keeps), a brightness offset and an opacity (clamped to
// 1 .. 255, 255 keeps the source's alpha). The result has straight alpha: an HICON with
// IconResultIcon, else a 32-bit HBITMAP; the caller releases it (DestroyIcon / DeleteObject).
// NULL for a source without pixels, which is then not released even with IconFreeSource.
win::HANDLE CreateAdjustedIcon(win::HANDLE source, float opacity, float contrast, float brightness,
                               uint32_t tint, float tintAmount, int32_t flags);

// A copy in which every pixel keeps its luminance and takes the hue and saturation of `colour`
// (saturation shifted by saturationShift, clamped to 0 .. 1); lightness 0.5 is neutral, 0 makes
// everything black and 1 white. Then the tint and the opacity as above.
win::HANDLE CreateColorizedIcon(win::HANDLE source, float opacity, uint32_t colour,
                                float saturationShift, float lightness, uint32_t tint,
                                float tintAmount, int32_t flags);

// The hue, saturation and value of an RGB colour (low three bytes).
void ColorToHSV(uint32_t colour, HSVColor& out);
// The RGB colour (red in the low byte, no alpha) of a hue, saturation and lightness.
uint32_t HSLToColor(const HSLColor& in);

}  // namespace qv
