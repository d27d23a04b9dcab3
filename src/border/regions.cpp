// Region objects over the GDI stand-in's regions.
#include <new>
#include <vector>

#include "border/border_internal.h"
#include "border/regions.h"
#include "gdi/dib.h"
#include "imagecore/imagecore.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

// Wraps GDI regions in records of imageSubSystem.masks and carves the shape of a whole border out
// of a rectangle. The other functions take record pointers and look them up in the list before
// using the handle, so an unknown pointer fails instead of being read. Companion regions hold the
// transparent pixels of their pieces; CreateBorderRegion subtracts them at each place a piece
// goes, and what remains is the border's shape. Regions are made, moved and combined only under
// the GDI driver, while FreeRegion works without that check.
bool RegionsAvailable() { return imageSubSystem.driver == DriverGDI; }

// The HRGN of a live region object, or nullptr for anything else (checked against `masks`).
win::HRGN RegionOf(const MaskObject* object) {
  if (!object) return nullptr;
  SuperBufferLock lock;
  for (const MaskObject& m : imageSubSystem.masks)
    if (&m == object) return m.region;
  return nullptr;
}

// Takes ownership of the handle in every case: it ends up in a new record or is deleted. A null
// handle passes through as nullptr, so callers can hand over the result of a GDI create call
// unchecked.
MaskObject* AdoptRegion(win::HRGN region) {
  if (!region) return nullptr;
  SuperBufferLock lock;
  try {
    MaskObject& m = imageSubSystem.masks.emplace_back();
    m.region = region;
    return &m;
  } catch (const std::bad_alloc&) {
    win::DeleteObject(region);
    return nullptr;
  }
}

int GdiMode(int32_t mode) {
  switch (mode) {
    case RegionAnd: return win::RGN_AND;
    case RegionCopy: return win::RGN_COPY;
    case RegionDiff: return win::RGN_DIFF;
    case RegionOr: return win::RGN_OR;
    case RegionXor: return win::RGN_XOR;
    default: return 0;  // CombineRgn rejects it
  }
}

// Subtracts `piece` placed at (px, py) from `result`, leaving the piece where it was.
void CutOut(MaskObject* result, MaskObject* piece, int32_t px, int32_t py) {
  // The companion's own region is moved, not a copy, so the move must be undone: the same piece is
  // placed again along the edge and by later calls. Without the move back, offsets would add up
  // from one placement to the next.
  OffsetRegion(piece, px, py);
  CombineRegion(result, result, piece, RegionDiff);
  OffsetRegion(piece, -px, -py);
}

}  // namespace

MaskObject* CreateRegion(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || !RegionsAvailable()) return nullptr;
  return AdoptRegion(win::CreateRectRgn(0, 0, width, height));
}

int32_t CombineRegion(MaskObject* dest, MaskObject* source1, MaskObject* source2, int32_t mode) {
  if (!dest || !source1 || !source2 || !RegionsAvailable()) return 0;
  win::HRGN d = RegionOf(dest), s1 = RegionOf(source1), s2 = RegionOf(source2);
  if (!d || !s1 || !s2) return 0;
  // An empty result still counts as success, since GDI reports it as NULLREGION and not as ERROR.
  // The destination may also be one of the sources, which CutOut relies on.
  return win::CombineRgn(d, s1, s2, GdiMode(mode)) != win::ERROR ? 1 : 0;
}

int32_t OffsetRegion(MaskObject* region, int32_t dx, int32_t dy) {
  if (!region || !RegionsAvailable()) return 0;
  win::HRGN r = RegionOf(region);
  if (!r) return 0;
  return win::OffsetRgn(r, dx, dy) != win::ERROR ? 1 : 0;
}

// The result is a new record that the caller releases with FreeRegion. A width or height of 0
// passes the first check but still gives nullptr, because CreateRegion refuses it.
MaskObject* CreateBorderRegion(BorderImage* border, int32_t width, int32_t height) {
  if (!border || width < 0 || height < 0 || !RegionsAvailable() || !IsBorderImage(border)) return nullptr;
  const BorderPiece* p = border->pieces;
  // The top left companion stands for the whole set: without its region there is nothing to carve
  // and no result is made.
  if (!RegionOf(p[SlotCompanionTopLeft].region)) return nullptr;
  MaskObject* result = CreateRegion(width, height);
  if (!result) return nullptr;
  const BorderPiece &TL = p[SlotCompanionTopLeft], &TR = p[SlotCompanionTopRight];
  const BorderPiece &BL = p[SlotCompanionBottomLeft], &BR = p[SlotCompanionBottomRight];
  const BorderPiece &top = p[SlotCompanionTop], &left = p[SlotCompanionLeft];
  const BorderPiece &right = p[SlotCompanionRight], &bottom = p[SlotCompanionBottom];
  // Edge pieces are placed whole from the end of one corner; the first always goes down, and a
  // step of 0 places one. Overlaps into the next corner do not matter to a subtraction.
  auto along = [](int32_t from, int32_t step, int32_t limit, auto&& place) {
    int32_t pos = from;
    do {
      place(pos);
      if (step <= 0) break;
      pos += step;
    } while (pos < limit);
  };
  CutOut(result, TL.region, 0, 0);
  // With TL.width 10, top.width 30, width 100 and TR.width 10 the limit is 90, so pieces go to 10,
  // 40 and 70. The last one reaches 100 and overlaps the right corner by 10.
  along(TL.width, top.width, width - TR.width, [&](int32_t px) { CutOut(result, top.region, px, 0); });
  CutOut(result, TR.region, width - TR.width, 0);
  along(TL.height, left.height, height - BL.height, [&](int32_t py) { CutOut(result, left.region, 0, py); });
  // Starts and ends at the right corners' own heights, which may differ from the left ones, and
  // keeps the piece flush with the right edge.
  along(TR.height, right.height, height - BR.height,
        [&](int32_t py) { CutOut(result, right.region, width - right.width, py); });
  CutOut(result, BL.region, 0, height - BL.height);
  along(BL.width, bottom.width, width - BR.width,
        [&](int32_t px) { CutOut(result, bottom.region, px, height - bottom.height); });
  CutOut(result, BR.region, width - BR.width, height - BR.height);
  return result;
}

int32_t FreeRegion(MaskObject* region) {
  if (!region) return 0;
  SuperBufferLock lock;
  for (auto it = imageSubSystem.masks.begin(); it != imageSubSystem.masks.end(); ++it) {
    // The list is searched by address, so a pointer that matches no record gives 0 without being
    // read.
    if (&*it != region) continue;
    if (!it->region) return 0;
    // The handle has to go first, as erasing the record drops the place it is kept in. Erasing one
    // list node leaves pointers to the other regions valid.
    win::DeleteObject(it->region);
    imageSubSystem.masks.erase(it);
    return 1;
  }
  return 0;
}

MaskObject* CreateRegionFromTransparency(BufferImage* image) {
  if (!image || !RegionsAvailable()) return nullptr;
  win::HBITMAP bitmap = BufferImageToBitmap(image);
  if (!bitmap) return nullptr;
  const int32_t w = image->width, h = image->height;
  // Top-down order makes row y of the buffer row y of the region, so the runs need no flipping.
  win::BITMAPINFO bi = win::DIBInfo(w, h, 32, true);  // top-down
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  const bool read = win::GetDIBits(nullptr, bitmap, 0, win::UINT(h), pixels.data(), &bi, win::DIB_RGB_COLORS) == h;
  // Deleted before the result of the read is looked at, so the temporary bitmap is released on
  // both paths.
  win::DeleteObject(bitmap);
  if (!read) return nullptr;
  // One rectangle per run of fully transparent pixels in a row.
  std::vector<win::RECT> runs;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = &pixels[size_t(y) * size_t(w) * 4];
    for (int32_t x = 0; x < w;) {
      // Byte 3 of each 4-byte pixel is its alpha; even an alpha of 1 keeps the pixel out of the
      // region.
      if (row[size_t(x) * 4 + 3] != 0) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < w && row[size_t(x) * 4 + 3] == 0) ++x;
      // Right and bottom are exclusive, as in GDI rectangles. A row with alphas 0, 0, 255, 0, 0, 0
      // gives the runs 0 to 2 and 3 to 6.
      runs.push_back({start, y, x, y + 1});
    }
  }
  // An image without transparent pixels yields an empty region instead of nullptr, which keeps it
  // apart from a failure; subtracting it cuts nothing.
  win::HRGN region = runs.empty() ? win::CreateRectRgn(0, 0, 0, 0) : win::CreateRegionFromRects(runs.data(), runs.size());
  return AdoptRegion(region);
}

}  // namespace qv
