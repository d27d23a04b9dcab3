/*
 * Keeps lists of equally sized images behind handles in the GDI handle table and turns single
 * entries into icons. ImageList_Create registers an empty list, ImageList_Add reads a bitmap as
 * top-down BGRA rows, cuts it into cells and appends them, and ImageList_GetIcon copies one cell
 * into a new icon. These calls find their list through Lookup, which checks the handle's kind, and
 * the ones that allocate turn exceptions into a null or -1 result.
 */
#include "user/imagelist.h"

#include <memory>
#include <new>

#include "gdi/gdi_objects.h"
#include "runtime/decode.h"

namespace win {

ObjectKind ImageListObjectKind() {
  static const ObjectKind kind = RegisterObjectKind();
  return kind;
}
namespace {

// cx and cy are at least 1 from creation on, which ImageList_Add relies on when it divides by cx.
// Each entry of `images` has exactly that size.
struct ImageListObject : TableObject {
  int cx = 0;
  int cy = 0;
  // Read only by ImageList_GetIcon; ImageList_Add stores a mask for each image whether or not this
  // is set.
  bool masked = false;
  std::vector<IconPixels> images;
};

ImageListObject* Lookup(HIMAGELIST list) {
  return LookupObjectAs<ImageListObject>(reinterpret_cast<uintptr_t>(list), ImageListObjectKind());
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) try {
  if (cx < 1 || cy < 1 || cx > rt::kMaxPictureSide || cy > rt::kMaxPictureSide || initial < 0 || grow < 0)
    return nullptr;
  auto object = std::make_unique<ImageListObject>();
  object->cx = cx;
  object->cy = cy;
  object->masked = (flags & ILC_MASK) != 0;
  return reinterpret_cast<HIMAGELIST>(RegisterObject(ImageListObjectKind(), std::move(object)));
} catch (...) {
  return nullptr;
}

namespace {

// A bitmap's pixels as top-down 32-bit rows: read where a 32-bit DIB section keeps them, so that
// a large picture is not copied once more on its way into the list; otherwise through GetDIBits
// into `copy`.
struct ColourRows {
  int width = 0, height = 0, bpp = 0;
  // `top` is the first visible row and `step` leads to the row below it. `top` points either into
  // the bitmap's own memory, which must then outlive the reads, or into `copy`.
  const BYTE* top = nullptr;
  std::ptrdiff_t step = 0;
  std::vector<BYTE> copy;

  bool Read(HBITMAP bitmap) {
    DIBSECTION ds{};
    if (bitmap && GetObjectA(bitmap, sizeof ds, &ds) == int(sizeof ds) && ds.dsBm.bmBitsPixel == 32 &&
        ds.dsBm.bmBits && ds.dsBm.bmWidth >= 1 && ds.dsBm.bmHeight >= 1 &&
        ds.dsBm.bmWidth <= rt::kMaxPictureSide && ds.dsBm.bmHeight <= rt::kMaxPictureSide) {
      width = ds.dsBm.bmWidth;
      height = ds.dsBm.bmHeight;
      bpp = 32;
      const std::ptrdiff_t stride = ds.dsBm.bmWidthBytes;
      const BYTE* bits = static_cast<const BYTE*>(ds.dsBm.bmBits);
      const bool bottomUp = ds.dsBmih.biHeight > 0;
      // A bottom-up section keeps its top row last: with height 3 and stride 16, `top` is bits +
      // 32 and `step` is -16.
      top = bottomUp ? bits + (height - 1) * stride : bits;
      step = bottomUp ? -stride : stride;
      return true;
    }
    if (!ReadBitmapPixels(bitmap, width, height, bpp, copy)) return false;
    top = copy.data();
    step = std::ptrdiff_t(width) * 4;
    return true;
  }
  const BYTE* Pixel(size_t x, size_t y) const { return top + std::ptrdiff_t(y) * step + std::ptrdiff_t(x) * 4; }
};

}  // namespace

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) try {
  ImageListObject* object = Lookup(list);
  if (!object) return -1;
  ColourRows colour;
  try {
    if (!colour.Read(image)) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int width = colour.width, height = colour.height, bpp = colour.bpp;
  int maskW = 0, maskH = 0, maskBpp = 0;
  std::vector<BYTE> maskPixels;
  if (mask && !ReadBitmapPixels(mask, maskW, maskH, maskBpp, maskPixels)) return -1;

  // The division drops a remainder narrower than a cell: width 100 with cx 32 gives 3 images, and
  // columns 96 to 99 are ignored.
  const int count = width / object->cx;
  if (count < 1) return -1;
  // A 32-bit bitmap whose alpha is all 0 does not use it (GDI leaves alpha 0 when it draws).
  bool hasAlpha = false;
  // One nonzero alpha anywhere turns alpha on for all cells cut from this bitmap, even those whose
  // own alpha is all 0.
  if (bpp == 32)
    for (size_t y = 0; y < size_t(height) && !hasAlpha; ++y)
      for (size_t x = 0; x < size_t(width) && !hasAlpha; ++x) hasAlpha = colour.Pixel(x, y)[3] != 0;

  const size_t cx = size_t(object->cx), cy = size_t(object->cy);
  // Cells are built here first, so running out of memory halfway leaves the list unchanged.
  std::vector<IconPixels> added;
  try {
    for (int n = 0; n < count; ++n) {
      IconPixels p;
      p.width = object->cx;
      p.height = object->cy;
      p.hasAlpha = hasAlpha;
      p.bgra.assign(cx * cy * 4, 0);
      p.mask.assign(cx * cy, 1);  // outside the bitmap: transparent
      for (size_t y = 0; y < cy && y < size_t(height); ++y)
        for (size_t x = 0; x < cx; ++x) {
          // n stays below count, so sx stays below count * cx, which is at most width; the colour
          // bitmap needs no column check. The mask may be smaller, and pixels beyond it count as
          // opaque.
          size_t sx = size_t(n) * cx + x;
          const BYTE* src = colour.Pixel(sx, y);
          BYTE* dst = p.bgra.data() + (y * cx + x) * 4;
          dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = hasAlpha ? src[3] : 0;
          bool transparent;
          if (mask)
            transparent = sx < size_t(maskW) && y < size_t(maskH) && maskPixels[(y * size_t(maskW) + sx) * 4] != 0;
          else
            transparent = hasAlpha && src[3] == 0;
          p.mask[y * cx + x] = transparent;
        }
      added.push_back(std::move(p));
    }
    const int first = int(object->images.size());
    object->images.insert(object->images.end(), std::make_move_iterator(added.begin()),
                          std::make_move_iterator(added.end()));
    return first;
  } catch (const std::bad_alloc&) {
    return -1;
  }
} catch (...) {
  return -1;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT /*flags*/) try {
  ImageListObject* object = Lookup(list);
  if (!object || index < 0 || size_t(index) >= object->images.size()) return nullptr;
  // A copy, because the pixels are moved into the icon while the list entry must remain for later
  // calls.
  IconPixels p = object->images[size_t(index)];
  if (!object->masked) p.mask.assign(p.mask.size(), 0);
  return CreateIconFromPixels(std::move(p));
} catch (...) {
  return nullptr;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  ImageListObject* object = Lookup(list);
  return object ? int(object->images.size()) : 0;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  return RemoveObject(reinterpret_cast<uintptr_t>(list), ImageListObjectKind()) ? TRUE : FALSE;
}

}  // namespace win
