/*
 * Fills in uncompressed bitmap headers and makes 32-bit DIB sections from them; sizes are left for
 * CreateDIBSection to check.
 */
#include "gdi/dib.h"

namespace win {

BITMAPINFO DIBInfo(LONG width, LONG height, WORD bitsPerPixel, bool topDown) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = topDown ? -height : height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bitsPerPixel;
  info.bmiHeader.biCompression = BI_RGB;
  // Entry 0 is already black from the zero initialisation, so a set bit means white.
  if (bitsPerPixel == 1) info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  return info;
}

HBITMAP CreateDIB32(int width, int height, bool topDown, void** bits) {
  const BITMAPINFO info = DIBInfo(width, height, 32, topDown);
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace win
