// Common controls image lists, as far as turning 32-bit bitmaps into icons needs them. A list is
// an object of its own kind in the GDI handle table; a stale, foreign or wrong-kind HIMAGELIST
// makes every call fail.
#pragma once

#include "gdi/gdi.h"
#include "gdi/gdi_objects.h"
#include "user/icons.h"
#include "kernel/kernel.h"

namespace win {

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

// An empty list of cx x cy images (1..16384 a side). `initial` and `grow` are hints and may be
// 0. Images are kept as 32-bit colour with straight alpha; with ILC_MASK each also has a mask.
// NULL for bad sizes. Release: ImageList_Destroy.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);

// Adds the images of `image`, cut side by side into pieces cx wide (a bitmap narrower than cx
// adds nothing and fails); rows and columns beyond the bitmap are left transparent. The mask
// bitmap (any depth, black = opaque) is optional: without one, a 32-bit bitmap whose alpha is
// used gets a mask that is set (transparent) where alpha is 0, and any other bitmap an opaque
// mask. Returns the index of the first new image, -1 on failure. The bitmaps stay the caller's.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);

// A new icon of image `index`: its colour and, for an ILC_MASK list, its mask (an opaque mask
// otherwise). `flags` ILD_NORMAL or ILD_TRANSPARENT. NULL for a bad list or index.
// Release: DestroyIcon.
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);

int ImageList_GetImageCount(HIMAGELIST list);  // 0 for a bad list
BOOL ImageList_Destroy(HIMAGELIST list);

// The GDI table kind of image lists (leak checks count it).
ObjectKind ImageListObjectKind();

}  // namespace win
