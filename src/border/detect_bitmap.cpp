// DetectBorderMargins on a GDI bitmap or an icon: reads the pixels once, then detects on them.
#include <vector>

#include "border/border_internal.h"
#include "gdi/dib.h"
#include "user/icons.h"

namespace qv {

namespace {

// Reads a bitmap, or an icon's colour bitmap, as bottom-up 32-bit pixels. Always 32 bits, whatever
// the bitmap's own depth: a 24-bit bitmap read as 4 bytes a pixel would give garbage alphas.
bool ReadPixels(win::HGDIOBJ handle, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) {
  // An icon lends its colour bitmap; both of the icon's bitmaps are ours to delete afterwards.
  win::ICONINFO info{};
  win::HBITMAP colour = nullptr;
  const bool fromIcon = win::GetIconInfo(static_cast<win::HICON>(handle), &info);
  if (fromIcon) colour = info.hbmColor;
  else if (win::GetObjectType(handle) == win::OBJ_BITMAP) colour = static_cast<win::HBITMAP>(handle);
  bool ok = false;
  win::BITMAP bm{};
  if (colour && win::GetObjectA(colour, sizeof bm, &bm) && bm.bmWidth >= 1 && bm.bmHeight >= 1) {
    win::BITMAPINFO bi = win::DIBInfo(bm.bmWidth, bm.bmHeight, 32, false);  // bottom-up
    pixels.assign(size_t(bm.bmWidth) * size_t(bm.bmHeight) * 4, 0);
    ok = win::GetDIBits(nullptr, colour, 0, win::UINT(bm.bmHeight), pixels.data(), &bi, win::DIB_RGB_COLORS) ==
         bm.bmHeight;
    width = bm.bmWidth;
    height = bm.bmHeight;
  }
  if (fromIcon) {
    if (info.hbmColor) win::DeleteObject(info.hbmColor);
    if (info.hbmMask) win::DeleteObject(info.hbmMask);
  }
  return ok;
}

}  // namespace

int32_t DetectBorderMargins(win::HGDIOBJ bitmap, BorderMargins* startMargins, BorderMargins* endMargins,
                            win::RECT* hole) try {
  if (!bitmap) return 0;
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  if (!ReadPixels(bitmap, pixels, width, height)) return 0;
  return DetectBorderMarginsInPixels(pixels.data(), width, height, startMargins, endMargins, hole);
} catch (...) {
  return 0;
}

int32_t DetectBorderHole(win::HBITMAP bitmap, win::RECT* hole) {
  if (!bitmap) return 0;
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  if (!ReadPixels(bitmap, pixels, width, height)) return 0;
  return DetectBorderHoleInPixels(pixels.data(), width, height, hole);
}

}  // namespace qv
