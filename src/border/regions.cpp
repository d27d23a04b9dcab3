// Region objects over the GDI stand-in's regions.
#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "border/border_internal.h"
#include "border/regions.h"
#include "gdi/dib.h"
#include "geometry/rect.h"
#include "imagecore/backend.h"
#include "imagecore/imagecore.h"
#include "imagecore/mask_registry.h"
#include "imagecore/stop.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

bool RegionsAvailable() { return ImageSubSystemRunning() && CurrentBackend().RegionsAvailable(); }

// The HRGN of a live region object, or nullptr for anything else (stale, foreign, an opacity mask).
win::HRGN RegionOf(const MaskObject* object) {
  const MaskObject* live = LiveMaskObject(object, MaskKind::Region);
  return live ? live->region : nullptr;
}

MaskObject* AdoptRegion(win::HRGN region) {
  if (!region) return nullptr;
  MaskObject m;
  m.region = region;
  return AdoptMaskObject(m);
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

// The cut-outs of a border's outline, collected as rectangles inside the outline's bounds and
// subtracted in one go: one subtraction per placed piece would cost the square of their number.
// The pieces' own regions are only read, never moved.
class CutOuts {
 public:
  CutOuts(int64_t width, int64_t height) : width_(width), height_(height) {}

  void Place(MaskObject* piece, int64_t px, int64_t py) {
    CountBorderWork();
    const geo::Rect bounds{0, 0, width_, height_};
    for (const win::RECT& r : RectsOf(piece)) {
      const geo::Rect cut = geo::Rect::From(r).Offset(px, py).Intersect(bounds);
      if (!cut.Empty()) rects_.push_back(cut.To<win::RECT>());
    }
  }

  // Subtracts everything placed from `result`; false when the cut-outs could not be made.
  bool SubtractFrom(win::HRGN result) const {
    if (rects_.empty()) return true;
    win::HRGN cut = win::CreateRegionFromRects(rects_.data(), rects_.size());
    if (!cut) return false;
    const bool ok = win::CombineRgn(result, result, cut, win::RGN_DIFF) != win::ERROR;
    win::DeleteObject(cut);
    return ok;
  }

 private:
  const std::vector<win::RECT>& RectsOf(MaskObject* piece) {
    auto found = pieces_.find(piece);
    if (found != pieces_.end()) return found->second;
    std::vector<win::RECT>& rects = pieces_[piece];
    // A piece that is not a live region cuts nothing.
    if (win::HRGN region = RegionOf(piece); !region || !win::GetRegionRects(region, rects)) rects.clear();
    return rects;
  }

  int64_t width_, height_;
  std::map<const MaskObject*, std::vector<win::RECT>> pieces_;
  std::vector<win::RECT> rects_;
};

}  // namespace

MaskObject* CreateRegion(int32_t width, int32_t height) try {
  if (width <= 0 || height <= 0 || !RegionsAvailable()) return nullptr;
  return AdoptRegion(win::CreateRectRgn(0, 0, width, height));
} catch (...) {
  return nullptr;
}

int32_t CombineRegion(MaskObject* dest, MaskObject* source1, MaskObject* source2, int32_t mode) try {
  if (!dest || !source1 || !source2 || !RegionsAvailable()) return 0;
  SuperBufferLock call;  // no other thread frees the regions between their check and their use
  win::HRGN d = RegionOf(dest), s1 = RegionOf(source1), s2 = RegionOf(source2);
  if (!d || !s1 || !s2) return 0;
  return win::CombineRgn(d, s1, s2, GdiMode(mode)) != win::ERROR ? 1 : 0;
} catch (...) {
  return 0;
}

int32_t OffsetRegion(MaskObject* region, int32_t dx, int32_t dy) try {
  if (!region || !RegionsAvailable()) return 0;
  SuperBufferLock call;
  win::HRGN r = RegionOf(region);
  if (!r) return 0;
  return win::OffsetRgn(r, dx, dy) != win::ERROR ? 1 : 0;
} catch (...) {
  return 0;
}

MaskObject* CreateBorderRegion(BorderImage* border, int32_t width, int32_t height) try {
  SuperBufferLock call;  // the border stays what it was checked to be for the whole call
  if (!border || width < 0 || height < 0 || !RegionsAvailable() || !IsBorderImage(border)) return nullptr;
  // The cut-outs grow with the size; an outline larger than any window or image could show is
  // refused rather than built for minutes.
  if (width > kMaxBorderRegionExtent || height > kMaxBorderRegionExtent) return nullptr;
  const BorderPiece* p = border->pieces;
  if (!RegionOf(p[SlotCompanionTopLeft].region)) return nullptr;
  MaskObject* result = CreateRegion(width, height);
  if (!result) return nullptr;
  // The outline is not handed out half-cut: it goes again unless the cutting gets to the end.
  std::unique_ptr<MaskObject, int32_t (*)(MaskObject*)> unfinished(result, &FreeRegion);
  const BorderPiece &TL = p[SlotCompanionTopLeft], &TR = p[SlotCompanionTopRight];
  const BorderPiece &BL = p[SlotCompanionBottomLeft], &BR = p[SlotCompanionBottomRight];
  const BorderPiece &top = p[SlotCompanionTop], &left = p[SlotCompanionLeft];
  const BorderPiece &right = p[SlotCompanionRight], &bottom = p[SlotCompanionBottom];
  const int64_t W = width, H = height;
  CutOuts cut(W, H);
  // Edge pieces are placed whole from the end of one corner; the first always goes down, and a
  // step of 0 places one. Overlaps into the next corner do not matter to a subtraction.
  auto along = [](int64_t from, int64_t step, int64_t limit, auto&& place) {
    int64_t pos = from;
    do {
      place(pos);
      if (step <= 0) break;
      pos += step;
    } while (pos < limit);
  };
  cut.Place(TL.region, 0, 0);
  along(TL.width, top.width, W - TR.width, [&](int64_t px) { cut.Place(top.region, px, 0); });
  cut.Place(TR.region, W - TR.width, 0);
  along(TL.height, left.height, H - BL.height, [&](int64_t py) { cut.Place(left.region, 0, py); });
  along(TR.height, right.height, H - BR.height, [&](int64_t py) { cut.Place(right.region, W - right.width, py); });
  cut.Place(BL.region, 0, H - BL.height);
  along(BL.width, bottom.width, W - BR.width, [&](int64_t px) { cut.Place(bottom.region, px, H - bottom.height); });
  cut.Place(BR.region, W - BR.width, H - BR.height);
  // A failed subtraction leaves the full rectangle, as a piece that cannot be placed would.
  cut.SubtractFrom(result->region);
  return unfinished.release();
} catch (...) {
  return nullptr;
}

int32_t FreeRegion(MaskObject* region) { return FreeMaskObject(region, MaskKind::Region); }

MaskObject* CreateRegionFromTransparency(BufferImage* image) {
  ImageCall call(image);
  if (!call || !RegionsAvailable()) return nullptr;
  win::HBITMAP bitmap = BufferImageToBitmap(image);
  if (!bitmap) return nullptr;
  const int32_t w = image->width, h = image->height;
  win::BITMAPINFO bi = win::DIBInfo(w, h, 32, true);  // top-down
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  const bool read = win::GetDIBits(nullptr, bitmap, 0, win::UINT(h), pixels.data(), &bi, win::DIB_RGB_COLORS) == h;
  win::DeleteObject(bitmap);
  if (!read) return nullptr;
  // One rectangle per run of fully transparent pixels in a row.
  std::vector<win::RECT> runs;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = &pixels[size_t(y) * size_t(w) * 4];
    for (int32_t x = 0; x < w;) {
      if (row[size_t(x) * 4 + 3] != 0) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < w && row[size_t(x) * 4 + 3] == 0) ++x;
      runs.push_back({start, y, x, y + 1});
    }
  }
  win::HRGN region = runs.empty() ? win::CreateRectRgn(0, 0, 0, 0) : win::CreateRegionFromRects(runs.data(), runs.size());
  return AdoptRegion(region);
}

}  // namespace qv
