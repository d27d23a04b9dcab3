// The subsystem's list of borders and the small piece helpers shared by construction and drawing.
#include <algorithm>
#include <atomic>
#include <new>

#include "border/border_internal.h"
#include "geometry/rect.h"
#include "imagecore/imagecore.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

// Adds border records to the state of the current start and later recognises pointers to them by
// address. Profile lookups pick the column or row vectors by the kind of the piece, and piece
// draws are cut to their source before they are passed on. CopyPiece goes through BlendUnscaled,
// which also raises the work counter. The border list is touched only under SuperBufferLock,
// because GetBorderState may rebuild the state on any call.
const ProfileEntry kNoEntry{};
// Relaxed ordering is enough: the count is a plain tally and publishes no other data between
// threads.
std::atomic<int64_t> workDone{0};

const ProfileEntry& EntryOf(const std::vector<ProfileEntry>& profile, int32_t index) {
  // The result refers either into the vector or to the shared zero entry, so a reference must not
  // be kept across a rebuild of the profiles.
  if (index < 0 || size_t(index) >= profile.size()) return kNoEntry;
  return profile[size_t(index)];
}

}  // namespace

int64_t BorderWorkDone() { return workDone.load(std::memory_order_relaxed); }
void CountBorderWork() { workDone.fetch_add(1, std::memory_order_relaxed); }

BorderImage* AddBorderImage() {
  SuperBufferLock lock;
  try {
    // List nodes never move when others are added, so the returned pointer stays good until the
    // state is reset for a new start.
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
  // Only addresses are compared, so a stale pointer is never read; the magic is taken from the
  // list's own record.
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
  // BuildPieceProfiles stores one entry more than the piece has lines, so a non-empty vector means
  // built, even for a piece of size 0.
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
  // The part of the wanted rectangle that lies in the source, its destination moved with it. An
  // empty part draws nothing (a negative size would mean "the whole source" to the drawing call).
  const geo::Rect wanted = geo::Rect::FromSize(sx, sy, width, height);
  // For sx -3, width 10 and a source 8 wide, wanted spans -3 to 7 and part 0 to 7. The offset of 3
  // then moves a dx of 20 to 23, and 7 columns are drawn.
  const geo::Rect part = wanted.Intersect({0, 0, sourceWidth, sourceHeight});
  if (part.Empty()) return;
  const geo::Rect at = geo::Rect::FromSize(dx, dy, 0, 0).Offset(part.left - wanted.left, part.top - wanted.top);
  const win::RECT to = at.To<win::RECT>();  // beyond the int32 range it lands outside any image
  DrawBufferImageStretched(source, int32_t(part.left), int32_t(part.top), int32_t(part.Width()),
                           int32_t(part.Height()), target, to.left, to.top, int32_t(part.Width()),
                           int32_t(part.Height()), alpha);
}

void CopyPiece(const BorderPiece& piece, int32_t sx, int32_t sy, int32_t width, int32_t height,
               BufferImage* target, int32_t dx, int32_t dy, int32_t alpha) {
  BlendUnscaled(piece.image, piece.width, piece.height, sx, sy, width, height, target, dx, dy, alpha);
}

}  // namespace qv
