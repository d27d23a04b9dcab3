// DetectBorderMargins on a GDI bitmap or an icon: reads the pixels once, then detects on them.
#include <vector>

#include "border/border.h"
#include "win32/icons.h"

namespace qv {

int32_t DetectBorderMargins(win::HGDIOBJ bitmap, BorderMargins* startMargins, BorderMargins* endMargins,
                            win::RECT* hole) {
  if (!bitmap) return 0;
  // An icon lends its colour bitmap; both of the icon's bitmaps are ours to delete afterwards.
  win::ICONINFO info{};
  win::HBITMAP colour = nullptr;
  bool fromIcon = false;
  if (win::GetIconInfo(static_cast<win::HICON>(bitmap), &info)) {
    fromIcon = true;
    colour = info.hbmColor;
  } else if (win::GetObjectType(bitmap) == win::OBJ_BITMAP) {
    colour = static_cast<win::HBITMAP>(bitmap);
  }
  int32_t result = 0;
  win::BITMAP bm{};
  if (colour && win::GetObjectA(colour, sizeof bm, &bm) && bm.bmWidth >= 1 && bm.bmHeight >= 1) {
    win::BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;  // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = win::BI_RGB;
    std::vector<uint8_t> pixels;
    pixels.resize(size_t(bm.bmWidth) * size_t(bm.bmHeight) * 4);
    if (win::GetDIBits(nullptr, colour, 0, UINT(bm.bmHeight), pixels.data(), &bi, win::DIB_RGB_COLORS) ==
        bm.bmHeight)
      result = DetectBorderMarginsInPixels(pixels.data(), bm.bmWidth, bm.bmHeight, startMargins, endMargins, hole);
  }
  if (fromIcon) {
    if (info.hbmColor) win::DeleteObject(info.hbmColor);
    if (info.hbmMask) win::DeleteObject(info.hbmMask);
  }
  return result;
}

}  // namespace qv
