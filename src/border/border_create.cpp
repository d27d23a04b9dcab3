// CreateBorderImage and CreateBorderImageFromRect: cutting a frame picture into pieces.
#include <algorithm>
#include <utility>

#include "border/border_internal.h"
#include "border/border_state.h"
#include "imagecore/mask_registry.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

constexpr uint32_t kHoleColour = 0xFF0000FFu;  // opaque red, RGBA

// Frees the working copy on every way out.
struct WorkingCopy {
  BufferImage* image = nullptr;
  ~WorkingCopy() {
    if (image) FreeBufferImage(image);
  }
};

// A border that could not be finished leaves the list again, with the images and regions its
// pieces hold, unless the construction gets to the end.
class Unfinished {
 public:
  explicit Unfinished(BorderImage* border) : border_(border) {}
  ~Unfinished() {
    if (!border_) return;
    SuperBufferLock lock;
    for (BorderPiece& piece : border_->pieces) {
      if (piece.region) FreeOwnedMaskObject(piece.region);
      if (piece.image) FreeOwnedImage(piece.image);
    }
    GetBorderState().borderImages.remove_if([this](const BorderImage& b) { return &b == border_; });
  }
  BorderImage* Finish() { return std::exchange(border_, nullptr); }

 private:
  BorderImage* border_;
};

// False when a piece of some area could not be made (no room, no memory).
bool CutPiece(BorderImage& border, int32_t slot, int32_t kind, BufferImage* from, int32_t x, int32_t y,
              int32_t w, int32_t h, int32_t trimSides, bool profiles) {
  BorderPiece& piece = border.pieces[slot];
  piece.kind = kind;
  piece.image = CopyBufferImageRect(from, x, y, w, h);
  if (!piece.image && w > 0 && h > 0) return false;
  if (piece.image && trimSides) {
    // Spans are cut generously across the edge; keep only their visible rows (or columns) and
    // remember how many went, so that drawing can put the piece back where it was.
    CropMargins removed;
    BufferImage* trimmed = CropBufferImage(piece.image, &removed, trimSides);
    FreeBufferImage(piece.image);
    piece.image = trimmed;
    piece.cropLeft = removed.left;
    piece.cropTop = removed.top;
    piece.cropRight = removed.right;
    piece.cropBottom = removed.bottom;
  }
  OwnImage(piece.image);  // the border's from now on
  piece.width = BufferImageWidth(piece.image);
  piece.height = BufferImageHeight(piece.image);
  if (profiles) BuildPieceProfiles(piece);
  return true;
}

// Left and right margins are row numbers and are checked against H, top and bottom ones are
// columns and are checked against W. With W = 100 and s.top = 30, e.top = 69 passes (30 < 31, one
// column left) and e.top = 70 fails.
bool MarginsValid(const BorderMargins& s, const BorderMargins& e, int32_t W, int32_t H) {
  if (s.left < 0 || s.top < 0 || s.right < 0 || s.bottom < 0 || e.left < 0 || e.top < 0 || e.right < 0 ||
      e.bottom < 0)
    return false;
  // Each span keeps at least one line (computed in 64 bits: the values are the caller's).
  return int64_t(s.left) < int64_t(H) - e.left && int64_t(s.top) < int64_t(W) - e.top &&
         int64_t(s.right) < int64_t(H) - e.right && int64_t(s.bottom) < int64_t(W) - e.bottom;
}

}  // namespace

BorderImage* CreateBorderImage(BufferImage* image, int32_t /*reserved1*/, const BorderMargins* startMargins,
                               const BorderMargins* endMargins, int32_t /*reserved2*/) try {
  ImageCall call(image);
  if (!call) return nullptr;
  WorkingCopy work{AutoCropBufferImage(image)};
  if (!work.image) return nullptr;
  const int32_t W = work.image->width, H = work.image->height;
  if (!startMargins != !endMargins) return nullptr;

  BorderMargins S, E;
  win::RECT hole{0, 0, 0, 0};
  if (startMargins) {
    S = *startMargins;
    E = *endMargins;
    if (!MarginsValid(S, E, W, H)) return nullptr;
    // The caller fixed the spans; the corners still follow the picture's hole where it has one.
    win::HBITMAP bitmap = BufferImageToBitmap(work.image);
    if (!bitmap || !DetectBorderHole(bitmap, &hole)) hole = {0, 0, 0, 0};
    if (bitmap) win::DeleteObject(bitmap);
  } else {
    win::HBITMAP bitmap = BufferImageToBitmap(work.image);
    if (!bitmap) return nullptr;
    const int32_t found = DetectBorderMargins(bitmap, &S, &E, &hole);
    win::DeleteObject(bitmap);
    if (!found) return nullptr;
  }

  BorderImage* border = AddBorderImage();
  if (!border) return nullptr;
  Unfinished unfinished(border);
  BorderImage& b = *border;
  b.leftWidth = hole.left;
  b.topHeight = hole.top;
  b.rightWidth = W - hole.right;
  b.bottomHeight = H - hole.bottom;
  b.minSize = std::max(b.leftWidth + b.rightWidth, b.topHeight + b.bottomHeight);

  const int32_t lw = b.leftWidth, th = b.topHeight, rw = b.rightWidth;
  const int32_t trimAcross = CropTop | CropBottom, trimAlong = CropLeft | CropRight;
  BufferImage* w = work.image;
  const bool cut =
      CutPiece(b, SlotTopLeft, KindTopLeft, w, 0, 0, lw, th, 0, false) &&
      CutPiece(b, SlotTopStartCap, KindTopStartCap, w, lw, 0, S.top - lw, th, 0, true) &&
      CutPiece(b, SlotTopSpan, KindTopSpan, w, S.top, 0, W - S.top - E.top, S.left, trimAcross, true) &&
      CutPiece(b, SlotTopEndCap, KindTopEndCap, w, W - E.top, 0, E.top - rw, th, 0, true) &&
      CutPiece(b, SlotTopRight, KindTopRight, w, W - rw, 0, rw, th, 0, false) &&
      CutPiece(b, SlotLeftSpan, KindLeftSpan, w, 0, S.left, S.top, H - S.left - E.left, trimAlong, true) &&
      CutPiece(b, SlotRightSpan, KindRightSpan, w, W - E.bottom, S.right, E.bottom, H - S.right - E.right,
               trimAlong, true) &&
      CutPiece(b, SlotBottomLeft, KindBottomLeft, w, 0, H - E.left, S.bottom, E.left, 0, false) &&
      CutPiece(b, SlotBottomSpan, KindBottomSpan, w, S.bottom, H - E.right, W - S.bottom - E.bottom, E.right,
               trimAcross, true) &&
      CutPiece(b, SlotBottomRight, KindBottomRight, w, W - E.bottom, H - E.right, E.bottom, E.right, 0, false);
  if (!cut) return nullptr;
  // The caller's picture is marked only once the border stands: a failed call leaves it as it was.
  if (!startMargins) FillBufferImageBounds(image, hole, kHoleColour);
  return unfinished.Finish();
} catch (...) {
  return nullptr;
}

BorderImage* CreateBorderImageFromRect(BufferImage* image, BufferImage* companion, const win::RECT* split) try {
  // No companion is nullptr or -1; anything else must be a live image too.
  const bool noCompanion = !companion || companion == reinterpret_cast<BufferImage*>(intptr_t{-1});
  ImageCall call(image, noCompanion ? image : companion);
  if (!call) return nullptr;
  WorkingCopy work{AutoCropBufferImage(image)};
  if (!work.image) return nullptr;
  const int32_t W = work.image->width, H = work.image->height;
  const win::RECT r = split ? *split : win::RECT{0, 0, 0, 0};
  const int32_t x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
  if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0 || x2 > W || y2 > H || x2 < x1 || y2 < y1) return nullptr;

  BorderImage* border = AddBorderImage();
  if (!border) return nullptr;
  Unfinished unfinished(border);
  struct Cut {
    int32_t slot, companionSlot, x, y, w, h;
  };
  const Cut cuts[] = {
      {SlotTopLeft, SlotCompanionTopLeft, 0, 0, x1, y1},
      {SlotTopSpan, SlotCompanionTop, x1, 0, x2 - x1, y1},
      {SlotTopRight, SlotCompanionTopRight, x2, 0, W - x2, y1},
      {SlotLeftSpan, SlotCompanionLeft, 0, y1, x1, y2 - y1},
      {SlotRightSpan, SlotCompanionRight, x2, y1, W - x2, y2 - y1},
      {SlotBottomLeft, SlotCompanionBottomLeft, 0, y2, x1, H - y2},
      {SlotBottomSpan, SlotCompanionBottom, x1, y2, x2 - x1, H - y2},
      {SlotBottomRight, SlotCompanionBottomRight, x2, y2, W - x2, H - y2},
  };
  for (const Cut& c : cuts)
    if (!CutPiece(*border, c.slot, 0, work.image, c.x, c.y, c.w, c.h, 0, false)) return nullptr;

  const bool companionGiven = companion && companion != reinterpret_cast<BufferImage*>(intptr_t{-1});
  if (companionGiven && IsBufferImage(companion) && companion->width == W && companion->height == H) {
    for (const Cut& c : cuts) {
      if (!CutPiece(*border, c.companionSlot, 0, companion, c.x, c.y, c.w, c.h, 0, false)) return nullptr;
      BorderPiece& piece = border->pieces[c.companionSlot];
      if (piece.image) piece.region = OwnMaskObject(CreateRegionFromTransparency(piece.image));
    }
    border->hasCompanion = 1;
  }
  return unfinished.Finish();
} catch (...) {
  return nullptr;
}

}  // namespace qv
