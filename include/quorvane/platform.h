// The platform stand-ins a program needs to hand the library device contexts and bitmaps of its
// own (DrawBufferImageToDC draws onto a DC) and to release what some operations return.
// Separate from <quorvane/quorvane.h>, which names these handles only as opaque types.
//
// Every handle is checked against the library's tables: a stale or foreign one makes a call fail
// (0 / nullptr), never crash. Pixels of a 32-bit DIB are bytes B, G, R, A; rows are width x 4
// bytes, top-down when asked for, bottom-up otherwise.
#pragma once

#include <cstdint>

#include <quorvane/quorvane.h>

namespace win {

using BOOL = std::int32_t;  // 0 = failure
using LONG = std::int32_t;
using HGDIOBJ = void*;

// Complete here: FillBufferImageBounds and CreateBorderImageFromRect take one.
struct RECT {
  LONG left, top, right, bottom;  // right and bottom exclusive
};

// A new memory DC (`reference` may be nullptr); release it with DeleteDC.
QV_API HDC CreateCompatibleDC(HDC reference);
// Releases the DC; its selected bitmap is deselected, not deleted.
QV_API BOOL DeleteDC(HDC dc);
// Selects a bitmap into a DC; returns the previous one (put it back before deleting either),
// nullptr on failure. A bitmap is selected into at most one DC at a time.
QV_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a bitmap (not while it is selected into a DC); 0 on failure.
QV_API BOOL DeleteObject(HGDIOBJ object);
// A zero-filled 32-bit DIB section; `*bits` (if given) receives its pixel memory. nullptr on failure.
QV_API HBITMAP CreateDIB32(int width, int height, bool topDown, void** bits);

}  // namespace win

namespace rt {

// Frees a runtime image (BufferImageToImage hands one out). 1 when freed, 0 for no image.
QV_API std::int32_t FreeImage(ImageHandle image);

}  // namespace rt
