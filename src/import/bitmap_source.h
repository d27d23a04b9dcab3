// Reading an icon or a bitmap into plain memory: the first steps shared by the 32-bit conversion
// of the loader and by the icon effects.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/gdi.h"
#include "transfer/transfer_internal.h"  // ReadBitmapRows, PaddedStride

namespace qv::detail {

struct BitmapSource {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;  // 32 or 24: other depths are read as 24
  int32_t stride = 0;        // bytes per row, padded to 4
  std::vector<uint8_t> pixels;  // bottom-up rows, B, G, R (, A)
  // The icon mask as 32-bit bottom-up rows of `width` pixels; empty when there is none.
  // A first byte of 0 (black) marks an opaque pixel.
  std::vector<uint8_t> mask;
  // A 32-bit colour bitmap with any alpha byte other than 0 carries its own transparency; the
  // mask then decides nothing (icon viewers draw modern icons whose AND mask is all 0 this way).
  bool colourHasAlpha = false;

  bool HasMask() const { return !mask.empty(); }
  const uint8_t* Row(int32_t j) const { return pixels.data() + size_t(j) * size_t(stride); }
  // The mask's first byte at column i of buffer row j.
  uint8_t MaskByte(int32_t i, int32_t j) const {
    return mask[(size_t(j) * size_t(width) + size_t(i)) * 4];
  }
};

// Reads `handle`: an icon (its colour bitmap and its mask; a monochrome icon's two-part mask
// gives both) or a bitmap (no mask). False when it has no pixels (width or height below 1), is no
// icon or bitmap, or cannot be read.
bool ReadBitmapSource(win::HANDLE handle, BitmapSource& out);

// An icon made from a 32-bit bitmap through an image list of its size (ILC_COLOR32 | ILC_MASK),
// the bitmap added without a mask, so that alpha-0 pixels become the icon's transparent mask.
// The bitmap stays the caller's; NULL on failure.
win::HICON IconFromBitmap(win::HBITMAP bitmap, int32_t width, int32_t height);

// The alpha of a source pixel before any premultiplying or opacity: byte 3 for 32 bits per pixel,
// with the mask's verdict only when the colour bitmap has no alpha at all (every alpha byte 0);
// for 24 bits 255 without a mask, the mask's verdict with one.
inline uint8_t SourceAlpha(const BitmapSource& s, const uint8_t* px, int32_t i, int32_t j) {
  uint8_t a = s.bitsPerPixel == 32 ? px[3] : (s.HasMask() ? 0 : 255);
  if (a == 0 && s.HasMask() && !s.colourHasAlpha) a = s.MaskByte(i, j) == 0 ? 255 : 0;
  return a;
}

}  // namespace qv::detail
