// BitBlt: rectangle copies between bitmaps of any supported format.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi/gdi_internal.h"
#include "pixels/blend.h"

namespace win {
namespace gdi {
namespace {

// Same format, same bitmap, overlapping: rows are moved in the order that reads each row before
// it is overwritten.
void MoveWithin(Bitmap& b, int sx, int sy, int dx, int dy, int w, int h) {
  const int bytesPerPixel = b.bpp / 8;
  const size_t rowBytes = size_t(w) * size_t(bytesPerPixel);
  const bool upwards = dy > sy;  // destination below the source: start from the bottom
  for (int i = 0; i < h; ++i) {
    const int r = upwards ? h - 1 - i : i;
    std::memmove(b.Row(dy + r) + dx * bytesPerPixel, b.Row(sy + r) + sx * bytesPerPixel, rowBytes);
  }
}

// Copies involving a 1 bpp bitmap. A device-dependent mono source maps 0 to the destination DC's
// text colour and 1 to its background colour; a colour source becomes 1 where it equals the
// source DC's background colour. A mono DIB section uses its colour table.
void CopyMono(const DC& dstDC, Bitmap& dst, const DC& srcDC, Bitmap& src, int sx, int sy, int dx,
              int dy, int w, int h) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));  // read first: the bitmaps may be one
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = ReadPixelBGRA(src, sx + x, sy + y);
      if (src.bpp == 1 && !src.isDib && dst.bpp != 1) {
        const COLORREF c = (v & 0xFFFFFF) ? dstDC.bkColour : dstDC.textColour;
        v = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
            GetBValue(c);
      } else if (src.bpp != 1 && dst.bpp == 1) {
        const COLORREF c = srcDC.bkColour;
        const uint32_t bk = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
                            GetBValue(c);
        v = (v & 0xFFFFFF) == bk ? 0xFFFFFFFFu : 0xFF000000u;
      }
      pixels[size_t(y) * size_t(w) + size_t(x)] = v;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) WritePixelBGRA(dst, dx + x, dy + y, pixels[size_t(y) * size_t(w) + size_t(x)]);
}

}  // namespace
}  // namespace gdi

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) try {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* dd = gdi::DCLocked(dst);
  if (!dd) return FALSE;
  gdi::Bitmap& db = *dd->bitmap;
  if (rop == BLACKNESS || rop == WHITENESS) {
    if (width > 0 && height > 0)
      gdi::FillBoxLocked(db, RECT{x, y, x + width, y + height},
                         rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
    return TRUE;
  }
  if (rop != SRCCOPY) return FALSE;
  gdi::DC* sd = gdi::DCLocked(src);
  if (!sd) return FALSE;
  gdi::Bitmap& sb = *sd->bitmap;
  if (width <= 0 || height <= 0) return TRUE;

  // Clip against both bitmaps at once, in 64 bits so that huge offsets cannot overflow.
  const int64_t left = std::max<int64_t>({0, -int64_t(x), -int64_t(xSrc)});
  const int64_t top = std::max<int64_t>({0, -int64_t(y), -int64_t(ySrc)});
  const int64_t right = std::min<int64_t>(
      {int64_t(width), int64_t(db.width) - x, int64_t(sb.width) - xSrc});
  const int64_t bottom = std::min<int64_t>(
      {int64_t(height), int64_t(db.height) - y, int64_t(sb.height) - ySrc});
  if (right <= left || bottom <= top) return TRUE;
  const int dx = int(x + left), dy = int(y + top), sx = int(xSrc + left), sy = int(ySrc + top);
  const int w = int(right - left), h = int(bottom - top);

  if (sb.zeroed && db.zeroed && sb.bpp == db.bpp && db.bpp != 1) return TRUE;  // zeros onto zeros
  db.zeroed = false;
  if (db.bpp == 1 || sb.bpp == 1) {
    gdi::CopyMono(*dd, db, *sd, sb, sx, sy, dx, dy, w, h);
  } else if (&db == &sb) {
    gdi::MoveWithin(db, sx, sy, dx, dy, w, h);
  } else if (db.bpp == 32 && sb.bpp == 32) {
    pixels::CopyPixels(gdi::SurfaceOf(db), dx, dy, gdi::SurfaceOf(sb), sx, sy, w, h);
  } else {
    pixman_image_composite32(PIXMAN_OP_SRC, sb.image, nullptr, db.image, sx, sy, 0, 0, dx, dy, w,
                             h);
  }
  return TRUE;
} catch (...) {
  return FALSE;
}

}  // namespace win
