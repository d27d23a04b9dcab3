// System colours, brushes, rectangle fills and text.
#include <cstring>

#include "gdi/gdi_internal.h"

namespace win {
namespace gdi {
namespace {

// Turns colours and brushes into pixels. FillRect and ExtTextOutA resolve their DC under the table
// lock and end in FillBoxLocked, which clips to the bitmap and writes in the way its depth needs.
// System colours come from this constant table, indexed by COLOR_x, and their brushes are
// registered on first use and kept in sysBrushes for later calls.
constexpr COLORREF kSysColours[COLOR_MAX + 1] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};

// Handles of the system brushes made so far, guarded by the table lock; 0 means not made yet.
uintptr_t sysBrushes[COLOR_MAX + 1] = {};

}  // namespace

uintptr_t SysBrushLocked(int index) {
  if (index < 0 || index > COLOR_MAX) return 0;
  // A failed registration leaves 0 here, so the next call tries again.
  if (!sysBrushes[index]) {
    auto b = std::make_unique<Brush>();
    b->colour = kSysColours[index];
    b->stock = true;
    // RegisterLocked rather than RegisterObject: the caller already holds the lock, and std::mutex
    // cannot be taken twice by one thread.
    sysBrushes[index] = RegisterLocked(ObjectKind::Brush, std::move(b));
  }
  return sysBrushes[index];
}

bool BrushColourLocked(HBRUSH brush, COLORREF* colour) {
  const uintptr_t v = HandleValue(brush);
  // Such small values cannot be mistaken for table handles, which carry a tag in their top byte.
  // The value 6 means index 5, white; 0 falls through to the lookup and fails.
  if (v >= 1 && v <= uintptr_t(COLOR_MAX) + 1) {  // the (HBRUSH)(COLOR_x + 1) form
    *colour = kSysColours[v - 1];
    return true;
  }
  auto* b = static_cast<Brush*>(LookupLocked(v, ObjectKind::Brush));
  if (!b) return false;
  *colour = b->colour;
  return true;
}

void FillBoxLocked(Bitmap& b, const RECT& r, COLORREF colour) {
  const RECT all{0, 0, b.width, b.height};
  RECT c;
  if (!IntersectRect(&c, &r, &all)) return;
  // Cleared whatever the colour, but only once something is really drawn. Left true, BitBlt could
  // take the bitmap for untouched and skip a copy that has to overwrite this fill.
  b.zeroed = false;
  const int w = c.right - c.left, h = c.bottom - c.top;
  // COLORREF keeps red in the low byte, the pixel keeps blue there: RGB(0, 120, 215) becomes
  // 0x000078D7.
  const uint32_t pixel = (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) |
                         GetBValue(colour);
  if (b.bpp == 32) {
    // Starts at the top image row and steps by a signed count of 32-bit words. A bottom-up bitmap
    // of 3 rows with stride 16 starts at memory + 32 and steps by -4 words.
    pixman_fill(reinterpret_cast<uint32_t*>(b.Row(0)), int(b.RowStep() / 4), 32, c.left, c.top, w,
                h, pixel);
  } else if (b.bpp == 24) {
    // Multiplying by 257 stretches 8 bits to pixman's 16 exactly: 255 becomes 65535.
    const pixman_color_t pc{uint16_t(GetRValue(colour) * 257), uint16_t(GetGValue(colour) * 257),
                            uint16_t(GetBValue(colour) * 257), 0xFFFF};
    const pixman_rectangle16_t rect{int16_t(c.left), int16_t(c.top), uint16_t(w), uint16_t(h)};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, b.image, &pc, 1, &rect);
  } else {
    const unsigned sum = GetRValue(colour) + GetGValue(colour) + GetBValue(colour);
    // 382 is half of the largest sum, 765, rounded down: grey 127 sums to 381 and turns black,
    // grey 128 sums to 384 and turns white.
    const bool white = sum > 382;
    for (int y = c.top; y < c.bottom; ++y) {
      uint8_t* row = b.Row(y);
      for (int x = c.left; x < c.right; ++x) {
        // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        if (white) row[x >> 3] |= bit;
        else row[x >> 3] &= uint8_t(~bit);
      }
    }
  }
}

}  // namespace gdi

COLORREF GetSysColor(int index) {
  return index >= 0 && index <= COLOR_MAX ? gdi::kSysColours[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  return reinterpret_cast<HBRUSH>(gdi::SysBrushLocked(index));
}

HBRUSH CreateSolidBrush(COLORREF colour) try {
  auto b = std::make_unique<gdi::Brush>();
  b->colour = colour & 0x00FFFFFF;
  return reinterpret_cast<HBRUSH>(RegisterObject(ObjectKind::Brush, std::move(b)));
} catch (...) {
  return nullptr;
}

int FillRect(HDC dc, const RECT* r, HBRUSH brush) {
  // Returns 1 even when clipping leaves nothing to paint; 0 means a null rectangle, a bad DC or a
  // bad brush.
  if (!r) return 0;
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  COLORREF colour;
  if (!d || !gdi::BrushColourLocked(brush, &colour)) return 0;
  gdi::FillBoxLocked(*d->bitmap, *r, colour);
  return 1;
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* r, LPCSTR text, UINT count,
                 const INT*) try {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  if (!d) return FALSE;
  gdi::Bitmap& b = *d->bitmap;
  // Done before the text is looked at, so a call without characters can still paint the rectangle.
  if ((options & ETO_OPAQUE) && r) gdi::FillBoxLocked(b, *r, d->bkColour);
  if (!text || count == 0) return TRUE;
  RECT clip{0, 0, b.width, b.height};
  // IntersectRect allows its output to be one of its inputs. An empty result means no character
  // can show.
  if ((options & ETO_CLIPPED) && r && !IntersectRect(&clip, &clip, r)) return TRUE;
  for (UINT i = 0; i < count; ++i) {
    const int cellX = x + int(i) * gdi::kGlyphCellWidth;
    // With ETO_OPAQUE the background is left to the rectangle fill above, so cells are not painted
    // one by one.
    if (d->bkMode == OPAQUE && !(options & ETO_OPAQUE)) {
      RECT cell{cellX, y, cellX + gdi::kGlyphCellWidth, y + gdi::kGlyphCellHeight};
      if (IntersectRect(&cell, &cell, &clip)) gdi::FillBoxLocked(b, cell, d->bkColour);
    }
    const uint8_t* rows = gdi::GlyphRows(static_cast<unsigned char>(text[i]));
    if (!rows) continue;
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        // Bit 4 is the leftmost column, so gx = 0 tests 0x10 and gx = 4 tests 0x01.
        if (!(rows[gy] & (0x10 >> gx))) continue;
        const POINT p{cellX + gx, y + gy};
        if (!PtInRect(&clip, p)) continue;
        gdi::FillBoxLocked(b, RECT{p.x, p.y, p.x + 1, p.y + 1}, d->textColour);
      }
  }
  return TRUE;
} catch (...) {
  return FALSE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  // A negative count would become a huge one as UINT: -1 turns into 4294967295.
  if (count < 0) return FALSE;
  return ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

}  // namespace win
