// Icons: LoadImageA for icon files, GetIconInfo, CreateIconIndirect and DestroyIcon. An icon is
// an object of its own kind in the GDI handle table holding a colour image and an AND mask; a
// stale, foreign or wrong-kind HICON makes every call fail.
//
// Colour images of icons are 32-bit BGRA with straight alpha. An icon whose images carry no alpha
// of their own (DIB images below 32 bits per pixel, or 32-bit ones whose alpha is all 0) has alpha
// 0 in every colour pixel, and its mask alone says which pixels show, as on Windows.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/gdi_objects.h"
#include "kernel/kernel.h"
#include "runtime/decode.h"

namespace win {

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;

constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;

// The default icon size, used for a zero side with LR_DEFAULTSIZE.
constexpr int kDefaultIconSize = 32;

struct ICONINFO {
  BOOL fIcon;        // TRUE for icons
  DWORD xHotspot;    // the centre of the icon
  DWORD yHotspot;
  HBITMAP hbmMask;   // 1 bpp AND mask, same size as the colour image: white (set) = transparent
  HBITMAP hbmColor;  // 32 bpp DIB section, bottom-up, straight alpha
};

// Loads an icon (.ico) file: `type` IMAGE_ICON with LR_LOADFROMFILE; `name` is a Windows-style
// file name, resolved as the runtime resolves picture files; `instance` is ignored.
// The icon's image is picked for the desired size: an image of exactly cx x cy if there is one,
// else the smallest one larger on both sides, else the largest; more bits per pixel win among
// images of one size. An image of another size is scaled smoothly to cx x cy. A side of 0 keeps
// the picked image's own size on that side (32 with LR_DEFAULTSIZE); with both 0 the largest image
// is taken as it is. Returns the HICON as a HANDLE, NULL when the file is missing, is not an icon
// file or cannot be decoded, for other types and without LR_LOADFROMFILE. Release: DestroyIcon.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);

// What LoadImageA does with an icon file's bytes (`flags`: LR_DEFAULTSIZE or 0). The image is
// picked by the entries' headers and only that one is decoded (the next best when it does not
// decode); `limits.accept`, when set, is asked with the picked image's own width and height
// before any of its pixels is decoded, and a false answer gives NULL. Release: DestroyIcon.
HICON LoadIconFromMemory(const BYTE* data, size_t size, int cx, int cy, UINT flags,
                         const rt::DecodeLimits& limits = {});

// Fills `info` with new copies of the icon's colour and mask bitmaps, which the caller deletes
// with DeleteObject. FALSE (and `info` untouched) for anything but a live icon.
BOOL GetIconInfo(HICON icon, ICONINFO* info);

// A new icon from a colour bitmap (24 or 32 bpp; a 24-bit one gives an icon without alpha) and a
// mask bitmap of at least its size (any depth: black is opaque). The bitmaps stay the caller's.
// NULL for a missing colour bitmap (monochrome icons are not made), a missing mask or bad handles.
HICON CreateIconIndirect(const ICONINFO* info);

// Destroys an icon made by this stand-in; FALSE for anything else (bitmaps included).
BOOL DestroyIcon(HICON icon);

// ---------------------------------------------------------------------------------------------
// The stand-in's own access to icon pixels, for the image list and the tests.
struct IconPixels {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;      // false: every colour alpha is 0 and the mask decides
  std::vector<BYTE> bgra;     // width * height * 4, top-down
  std::vector<BYTE> mask;     // width * height, top-down, 1 = transparent
};
// A new icon holding `pixels` (checked for size); NULL on failure.
HICON CreateIconFromPixels(IconPixels pixels);
// A copy of the icon's pixels; false for anything but a live icon.
bool GetIconPixels(HICON icon, IconPixels& out);
// The icon's pixels in place, without a copy; nullptr for anything but a live icon. The pointer
// stays valid until the icon is destroyed.
const IconPixels* PeekIconPixels(HICON icon);
// A bitmap's pixels as top-down BGRA rows (GetDIBits at 32 bpp) with its own depth; false for
// anything but a live bitmap of 1..16384 pixels a side.
bool ReadBitmapPixels(HBITMAP bitmap, int& width, int& height, int& bitsPerPixel,
                      std::vector<BYTE>& bgra);

// The GDI table kind of icons (leak checks count it).
ObjectKind IconObjectKind();

}  // namespace win
