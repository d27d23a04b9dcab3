// The subsystem's list of borders and the small piece helpers shared by construction and drawing.
#include <algorithm>
#include <atomic>
#include <new>

#include "border/border_internal.h"
#include "imagecore/imagecore.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

const ProfileEntry kNoEntry{};
std::atomic<int64_t> workDone{0};

const ProfileEntry& EntryOf(const std::vector<ProfileEntry>& profile, int32_t index) {
  if (index < 0 || size_t(index) >= profile.size()) return kNoEntry;
  return profile[size_t(index)];
}

}  // namespace

int64_t BorderWorkDone() { return workDone.load(std::memory_order_relaxed); }
void CountBorderWork() { workDone.fetch_add(1, std::memory_order_relaxed); }

BorderImage* AddBorderImage() {
  SuperBufferLock lock;
  try {
    BorderImage& border = GetBorderState().borderImages.emplace_back();
    border.magic = kBorderImageMagic;
    return &border;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool IsBorderImage(const BorderImage* border) {
  if (!border) return false;
  SuperBufferLock lock;
  for (const BorderImage& b : GetBorderState().borderImages)
    if (&b == border) return b.magic == kBorderImageMagic;
  return false;
}

bool IsHorizontalKind(int32_t kind) {
  return (kind >= KindTopSpan && kind <= KindTopEndCap) || (kind >= KindBottomSpan && kind <= KindBottomEndCap);
}

bool IsVerticalKind(int32_t kind) {
  return (kind >= KindLeftSpan && kind <= KindLeftEndCap) || (kind >= KindRightSpan && kind <= KindRightEndCap);
}

bool HasProfiles(const BorderPiece& piece) {
  return IsHorizontalKind(piece.kind) ? !piece.coreCols.empty()
                                      : IsVerticalKind(piece.kind) && !piece.coreRows.empty();
}

const ProfileEntry& CoreEntry(const BorderPiece& piece, int32_t index) {
  if (IsHorizontalKind(piece.kind)) return EntryOf(piece.coreCols, index);
  if (IsVerticalKind(piece.kind)) return EntryOf(piece.coreRows, index);
  return kNoEntry;
}

const ProfileEntry& VisibleEntry(const BorderPiece& piece, int32_t index) {
  if (IsHorizontalKind(piece.kind)) return EntryOf(piece.visibleCols, index);
  if (IsVerticalKind(piece.kind)) return EntryOf(piece.visibleRows, index);
  return kNoEntry;
}

void BlendUnscaled(BufferImage* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sx, int32_t sy,
                   int32_t width, int32_t height, BufferImage* target, int32_t dx, int32_t dy, int32_t alpha) {
  CountBorderWork();
  if (!source) return;
  if (sx < 0) {
    width += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    height += sy;
    dy -= sy;
    sy = 0;
  }
  width = std::min(width, sourceWidth - sx);
  height = std::min(height, sourceHeight - sy);
  // A negative size would mean "the whole source" to the drawing call; here it means nothing.
  if (width <= 0 || height <= 0) return;
  DrawBufferImageStretched(source, sx, sy, width, height, target, dx, dy, width, height, alpha);
}

void CopyPiece(const BorderPiece& piece, int32_t sx, int32_t sy, int32_t width, int32_t height,
               BufferImage* target, int32_t dx, int32_t dy, int32_t alpha) {
  BlendUnscaled(piece.image, piece.width, piece.height, sx, sy, width, height, target, dx, dy, alpha);
}

}  // namespace qv
