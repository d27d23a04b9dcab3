// The headers of device-independent bitmaps, filled in one place for everything that makes or reads
// one.
#pragma once

#include "gdi/gdi.h"

namespace win {

// An uncompressed (BI_RGB) header for `width` x `height` pixels at `bitsPerPixel`: top-down rows
// (a negative biHeight) when `topDown`, bottom-up otherwise. A 1 bpp header gets the black and
// white colour table.
BITMAPINFO DIBInfo(LONG width, LONG height, WORD bitsPerPixel, bool topDown);

// A zero-filled 32-bit DIB section; `*bits` (if given) receives its pixel memory. nullptr on failure.
HBITMAP CreateDIB32(int width, int height, bool topDown, void** bits);

// A DIB section as CreateDIBSection makes it, its stored rows `rowBytes` apart instead of the usual
// padding to 4 bytes: for surfaces whose users read the step (GetObject's bmWidthBytes) rather than
// work it out. `rowBytes` 0 is the usual step; otherwise it must be a multiple of 4 and at least
// the usual step, else nullptr.
HBITMAP CreateDIBSectionWithRowBytes(const BITMAPINFO* info, int32_t rowBytes, void** bits);

}  // namespace win
