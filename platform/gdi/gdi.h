// GDI stand-in over pixman: device contexts, DIB sections, brushes, regions and the blits that the
// image subsystem uses. Every handle is checked against one table (gdi_objects.h): a stale,
// foreign or wrong-kind handle makes a call fail (0 / NULL / FALSE / ERROR), never crash.
//
// Pixels: 32 bpp = bytes B, G, R, A; 24 bpp = B, G, R; 1 bpp = MSB first, via a two-colour table.
// Rows are padded to 4 bytes. Bottom-up unless made top-down (negative biHeight).
//
// Sections: [handles and types] [constants] [bitmaps and DCs] [blits] [rectangles] [brushes and
//           fills] [text] [regions]
#pragma once

#include <cstdint>
#include <vector>

#include <quorvane/platform.h>  // RECT and the calls a program of its own may make

#include "kernel/kernel.h"

namespace win {

// ---------------------------------------------------------------------------------------------
// [handles and types]
using HGDIOBJ = void*;
struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HRGN__;
using HRGN = HRGN__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HICON__;
using HICON = HICON__*;  // icons live in the same table; see win32/icons.h
using HCURSOR = HICON;

using COLORREF = DWORD;  // 0x00BBGGRR
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }

// RECT: <quorvane/platform.h>.
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};

struct BITMAP {
  LONG bmType;        // 0
  LONG bmWidth;
  LONG bmHeight;      // always positive
  LONG bmWidthBytes;  // bytes per row, padded to 4 for DIB sections, to 2 for CreateBitmap ones
  WORD bmPlanes;      // 1
  WORD bmBitsPixel;   // 1, 24 or 32
  LPVOID bmBits;      // DIB sections: the first stored row; NULL for other bitmaps
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0 bottom-up, < 0 top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// Room for the two colours of a 1 bpp picture or the three BI_BITFIELDS masks; no deeper
// palettes are supported.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[3];
};

// What GetObjectA gives for a DIB section when asked for this much: the BITMAP plus the header
// the section was made from, whose biHeight tells the row order (< 0 top-down).
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
// The blend word as one 32-bit value: op in the low byte, alpha format in the high byte.
constexpr BLENDFUNCTION BlendFunctionFromDword(DWORD v) {
  return BLENDFUNCTION{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

// ---------------------------------------------------------------------------------------------
// [constants]
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_REGION = 8;
constexpr UINT OBJ_MEMDC = 10;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_MAX = 30;  // system colour indexes are 0 .. COLOR_MAX

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// ---------------------------------------------------------------------------------------------
// [bitmaps and DCs]
// A new memory DC holds a 1 x 1 stock bitmap (shared, never deleted), so putting back the
// previous selection always works. `reference` may be NULL or any DC.
HDC CreateCompatibleDC(HDC reference);
// Releases the DC; its selected bitmap is deselected, not deleted.
BOOL DeleteDC(HDC dc);

// Bitmaps and brushes. Returns the previous object of that kind, NULL on failure. A bitmap is
// selected into at most one DC at a time (selecting it into a second DC fails), except the stock
// bitmap.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);  // OBJ_BITMAP or OBJ_BRUSH
// OBJ_BITMAP, OBJ_BRUSH, OBJ_REGION, OBJ_MEMDC; 0 for anything else (icons included).
DWORD GetObjectType(HGDIOBJ object);

// A DIB section of 32, 24 or 1 bits per pixel, zero-filled, BI_RGB (or BI_BITFIELDS with the
// standard 32 bpp masks). `*bits` (if given) receives the pixel memory, which lives as long as
// the bitmap; it is NULL on failure. `section` and `offset` must be 0. Sizes up to 32767 a side
// and 256 MiB of pixels.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// The largest bitmap side and pixel memory any bitmap of this GDI can have.
constexpr int kMaxBitmapSide = 32767;
constexpr unsigned long long kMaxBitmapBytes = 256ull << 20;
// A bottom-up DIB section in the format of the bitmap selected into `dc` (32 bpp when that is
// the stock bitmap).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A device-dependent bitmap of 1 or 32 bits per pixel; `bits` (may be NULL) holds top-down rows
// padded to 2 bytes. 1 bpp: a set bit is white.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);

// BITMAP for a bitmap handle (size needed when `out` is NULL); 0 on failure. A DIB section
// asked with room for a DIBSECTION fills one and returns its size.
int GetObjectA(HGDIOBJ object, int size, LPVOID out);

// Reads `lines` rows starting at row `start` (counted from the bottom) of `bitmap` into `bits`
// in the format of `info` (32, 24 or 1 bpp; BI_RGB; rows padded to 4 bytes; bottom-up when
// biHeight > 0). Returns the rows copied, 0 on failure. With `bits` NULL: when biBitCount is 0
// the header receives the bitmap's own format, otherwise only biSizeImage is computed; returns
// the bitmap's height. For 1 bpp the colour table is written too. `dc` is accepted and ignored.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage);

// Bitmaps, brushes, regions. FALSE for stock objects, for a bitmap selected into a DC and for
// anything not in the table (icons included: see DestroyIcon).
BOOL DeleteObject(HGDIOBJ object);

void GdiFlush();

// ---------------------------------------------------------------------------------------------
// [blits]
// Copies (SRCCOPY), or fills with black or white. Both rectangles are clipped to their bitmaps,
// and only the part inside both is copied. Source and destination may be the same bitmap and may
// overlap. Formats are converted (to 32 bpp the alpha of 24 and 1 bpp pixels becomes 255).
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);

// Premultiplied source-over with constant alpha (AC_SRC_ALPHA), or constant alpha alone.
// Stretches with nearest-neighbour sampling at pixel centres. The source rectangle must lie
// inside the source bitmap (FALSE otherwise); the destination is clipped to its bitmap. 32 or
// 24 bpp (a 24 bpp source counts as opaque; 1 bpp is refused). Overlapping calls on one bitmap
// read the source first. A point centre that falls exactly between two source pixels takes the
// right (lower) one. The unscaled case allocates nothing.
BOOL GdiAlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                   int widthSrc, int heightSrc, BLENDFUNCTION blend);
using GdiAlphaBlendProc = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int,
                                   BLENDFUNCTION);

// Registers "Gdi32.dll" (GdiAlphaBlend) with the kernel's module registry. Every program that
// includes this header does so before main: the kernel lies below GDI and cannot call up to it.
void RegisterGdi32Module();
inline const bool gdi32ModuleRegistered = (RegisterGdi32Module(), true);

// ---------------------------------------------------------------------------------------------
// [rectangles]
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);
BOOL CopyRect(RECT* dst, const RECT* src);
// An empty intersection gives (0, 0, 0, 0) and FALSE.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL InflateRect(RECT* r, int dx, int dy);
BOOL IsRectEmpty(const RECT* r);
BOOL PtInRect(const RECT* r, POINT p);
BOOL EqualRect(const RECT* a, const RECT* b);

// ---------------------------------------------------------------------------------------------
// [brushes and fills]
// System colours; (HBRUSH)(index + 1) is accepted wherever a brush is.
COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);  // a stock brush, NULL for a bad index
HBRUSH CreateSolidBrush(COLORREF colour);
// Fills the rectangle (clipped to the bitmap) with the brush colour; 32 bpp pixels get alpha 0,
// as GDI leaves them. Returns 1 or 0.
int FillRect(HDC dc, const RECT* r, HBRUSH brush);

// ---------------------------------------------------------------------------------------------
// [text]
COLORREF SetBkColor(HDC dc, COLORREF colour);  // previous colour; CLR_INVALID on failure
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);  // previous mode, 0 on failure
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ETO_OPAQUE fills `r` exactly with the background colour (alpha 0 on 32 bpp). The text is drawn
// at (x, y) with a small built-in 6 x 8 font in the text colour; `dx` is ignored.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* r, LPCSTR text, UINT count,
                 const INT* dx);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);

// ---------------------------------------------------------------------------------------------
// [regions]
// Regions are sets of pixels built from rectangles (pixman regions). Corners are normalised.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* r);
// `dst` receives src1 <mode> src2 (src2 unused by RGN_COPY). Returns the result's kind, or ERROR
// (dst unchanged) for a bad handle or mode.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);

// The region's rectangles in band order (top to bottom, left to right). false for a bad handle.
bool GetRegionRects(HRGN region, std::vector<RECT>& out);
// A region that is the union of the given rectangles (empty ones are skipped); NULL on failure.
HRGN CreateRegionFromRects(const RECT* rects, size_t count);

}  // namespace win
