// Edge squeezing and bending: where a tile must be cut short, or the two top caps overlap, the
// pieces are bent line by line so that one outline flows into the next instead of ending in a
// hard seam. Bent lines are collected in a scratch image and composited three times: once with
// the caller's alpha and once a pixel to each side with a quarter of it, softening the steps
// between neighbouring lines.
#include <algorithm>
#include <climits>
#include <cmath>

#include "border/border_internal.h"
#include "geometry/round.h"
#include "imagecore/imagecore.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

constexpr float kTransitionDivisor = 1.2f;
constexpr float kEasingFactor = 0.01f;
constexpr float kSideCopyDivisor = 4.0f;

int32_t RoundEven(float v) { return geo::RoundToInt32(v); }

float Ease(float base, float exponent) {
  if (base == 0.0f && exponent == 0.0f) return 1.0f;
  return powf(base, exponent);
}

int32_t Transition(int32_t thickness) { return RoundEven(float(thickness) / kTransitionDivisor); }

// The scratch images only grow; their content matters only within one call. The larger image is
// made before the old one goes, so a failed allocation leaves the old scratch (and its size) as
// it was.
BufferImage* GrowScratch(BufferImage*& image, int32_t& width, int32_t& height, int32_t needWidth,
                         int32_t needHeight) {
  if (needWidth > width || needHeight > height) {
    const int32_t w = std::max(needWidth, width), h = std::max(needHeight, height);
    BufferImage* grown = OwnImage(CreateBufferImage(w, h));
    if (!grown) return image;
    if (image) FreeOwnedImage(image);
    image = grown;
    width = w;
    height = h;
  }
  return image;
}

// Draws line `line` of `piece` into line `to` of the scratch, its visible part stretched so that
// its top (or left) end moves up by `a` and its bottom (or right) end by `b`. What it may have
// drawn is added to `drawn` (scratch coordinates, not yet clipped to the scratch).
void DrawBentLine(const BorderPiece& piece, int32_t line, int32_t to, float a, float b, BufferImage* scratch,
                  bool horizontal, geo::Rect& drawn) {
  CountBorderWork();
  const int32_t lines = horizontal ? piece.width : piece.height;
  if (!piece.image || !scratch || line < 0 || line >= lines) return;
  const ProfileEntry& v = VisibleEntry(piece, line);
  const float vf = float(v.first), vh = float(v.last - v.first);
  const int32_t at = RoundEven(vf - a), size = std::max(RoundEven(vh + a - b), 0);
  if (vh <= 0.0f || size <= 0) return;
  const geo::Rect box = horizontal ? geo::Rect::FromSize(to, at, 1, size) : geo::Rect::FromSize(at, to, size, 1);
  drawn = drawn.Empty() ? box : drawn.Union(box);
  if (horizontal)
    DrawBufferImageStretched(piece.image, line, v.first, 1, int32_t(vh), scratch, to, at, 1, size, 255);
  else
    DrawBufferImageStretched(piece.image, v.first, line, int32_t(vh), 1, scratch, at, to, size, 1, 255);
}

struct Bend {
  float a, b;
};

// The offsets of a line whose solid extent is `line` (shifted by `offset`), bent towards the
// extent (first, last) by `weight` / T of the difference and eased by base^exponent.
Bend BendTowards(const ProfileEntry& line, int32_t offset, float first, float last, int32_t T, int32_t weight,
                 float easeBase, float easeExponent, bool roundUp) {
  float a = (float(line.first + offset) - first) / float(T) * float(weight);
  float b = (float(line.last + offset) - last) / float(T) * float(weight);
  const float ease = Ease(easeBase, easeExponent);
  a /= ease;
  b /= ease;
  return roundUp ? Bend{std::ceil(a), std::ceil(b)} : Bend{std::floor(a), std::floor(b)};
}

// The columns right of the start cap are the end cap's, bent in the first T + 1 of them so that
// next to the start cap they take the extent (first, last).
void BendEndCapStart(const BorderPiece& E, int32_t from, int32_t firstColumn, int32_t T, float first, float last,
                     BufferImage* scratch, geo::Rect& drawn) {
  if (T <= 0) return;  // a single line with no transition gets no height
  for (int32_t i = from; i <= from + T; ++i) {
    const int32_t d = i - from, c = firstColumn + d;
    Bend bend = BendTowards(CoreEntry(E, c), 0, first, last, T, T - d, float(d), float(d) * kEasingFactor, true);
    DrawBentLine(E, c, i, bend.a, bend.b, scratch, true, drawn);
  }
}

// Columns keep .. end - 1 of the start cap, bent more the nearer they are to `end`.
void BendStartCapEnd(const BorderPiece& S, int32_t keep, int32_t end, int32_t T, float first, float last,
                     bool roundUp, BufferImage* scratch, geo::Rect& drawn) {
  for (int32_t i = end - 1; i >= keep; --i) {
    Bend bend = BendTowards(CoreEntry(S, i), 0, first, last, T, i - keep, float(end - i),
                            float(end - 1 - i) * kEasingFactor, roundUp);
    DrawBentLine(S, i, i, bend.a, bend.b, scratch, true, drawn);
  }
}

// Where the bent lines of one call come from: the scratch they were just drawn into, or the
// image kept from an earlier call with the same key. Either way only `area` of the scratch holds
// anything; the rest is transparent black, which blends to no change, so it is not drawn.
struct BentSource {
  BufferImage* image = nullptr;
  int32_t scratchWidth = 0, scratchHeight = 0;  // the scratch's size, which cuts what is read
  geo::Rect area;                               // in scratch coordinates
  int64_t originX = 0, originY = 0;             // the scratch position of image's (0, 0)

  // BlendUnscaled of the scratch's (sx, sy, width, height) to (dx, dy), drawing only `area`.
  void Draw(int32_t sx, int32_t sy, int32_t width, int32_t height, BufferImage* target, int32_t dx, int32_t dy,
            int32_t alpha) const {
    CountBorderWork();
    const geo::Rect wanted = geo::Rect::FromSize(sx, sy, width, height);
    const geo::Rect part = wanted.Intersect({0, 0, scratchWidth, scratchHeight}).Intersect(area);
    if (!image || part.Empty()) return;
    const int64_t x = int64_t(dx) + (part.left - wanted.left), y = int64_t(dy) + (part.top - wanted.top);
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
    DrawBufferImageStretched(image, int32_t(part.left - originX), int32_t(part.top - originY), int32_t(part.Width()),
                             int32_t(part.Height()), target, int32_t(x), int32_t(y), int32_t(part.Width()),
                             int32_t(part.Height()), alpha);
  }
};

void Composite(const BentSource& source, int32_t sx, int32_t sy, int32_t width, int32_t height, BufferImage* target,
               int32_t x, int32_t y, bool sideways, int32_t sideX, int32_t sideY, int32_t alpha) {
  const int32_t quarter = RoundEven(float(alpha) / kSideCopyDivisor);
  source.Draw(sx, sy, width, height, target, x, y, alpha);
  if (sideways) {
    source.Draw(sideX, sideY, width, height, target, x + 1, y, quarter);
    source.Draw(sideX, sideY, width, height, target, x - 1, y, quarter);
  } else {
    source.Draw(sideX, sideY, width, height, target, x, y + 1, quarter);
    source.Draw(sideX, sideY, width, height, target, x, y - 1, quarter);
  }
}

// Limits of what the bent-line cache keeps: pixels held in kept images, and keys seen once.
constexpr int64_t kBentPixelLimit = int64_t{8} << 20;
constexpr size_t kBentSeenLimit = 4096;

void AddPieceToKey(BentKey& key, size_t& at, const BorderPiece& p) {
  const int64_t values[] = {p.kind, int64_t(reinterpret_cast<uintptr_t>(p.image)), p.width, p.height, p.cropLeft,
                            p.cropTop, int64_t(reinterpret_cast<uintptr_t>(p.coreCols.data())),
                            int64_t(p.coreCols.size()), int64_t(reinterpret_cast<uintptr_t>(p.visibleCols.data())),
                            int64_t(p.visibleCols.size()), int64_t(reinterpret_cast<uintptr_t>(p.coreRows.data())),
                            int64_t(p.coreRows.size()), int64_t(reinterpret_cast<uintptr_t>(p.visibleRows.data())),
                            int64_t(p.visibleRows.size())};
  for (int64_t v : values) key[at++] = v;
}

// One call's bent lines: found kept (Bend() false, nothing to draw), or to be drawn into the
// scratch now, after which Source() keeps them when the same key was seen before.
class BentCache {
 public:
  BentCache(BorderState& state, const BentKey& key, BufferImage* scratch, int32_t sw, int32_t sh)
      : state_(state), key_(key), scratch_(scratch), sw_(sw), sh_(sh) {
    const auto it = state_.bentLines.find(key_);
    if (it != state_.bentLines.end()) kept_ = &it->second;
  }
  bool Bend() const { return kept_ == nullptr; }
  geo::Rect& drawn() { return drawn_; }

  // Where to composite from. After bending: the scratch, or a kept copy of what was drawn when
  // this is the second call with the key.
  BentSource Source() {
    if (kept_) return {kept_->image, sw_, sh_, kept_->area, kept_->area.left, kept_->area.top};
    const geo::Rect area = drawn_.Intersect({0, 0, sw_, sh_});
    BentSource fromScratch{scratch_, sw_, sh_, area, 0, 0};
    if (!scratch_) return fromScratch;
    if (state_.bentSeen.insert(key_).second) {
      if (state_.bentSeen.size() > kBentSeenLimit) {
        state_.bentSeen.clear();
        state_.bentSeen.insert(key_);
      }
      return fromScratch;
    }
    const int64_t pixels = area.Empty() ? 0 : area.Width() * area.Height();
    if (state_.bentPixels + pixels > kBentPixelLimit) return fromScratch;
    BentLines kept;
    kept.area = area;
    if (pixels > 0) {
      kept.image = OwnImage(CreateBufferImage(int32_t(area.Width()), int32_t(area.Height())));
      if (!kept.image) return fromScratch;
      DrawBufferImage(scratch_, int32_t(area.left), int32_t(area.top), int32_t(area.Width()), int32_t(area.Height()),
                      kept.image, 0, 0);
    }
    state_.bentSeen.erase(key_);
    state_.bentPixels += pixels;
    const BentLines& stored = state_.bentLines.emplace(key_, kept).first->second;
    return {stored.image, sw_, sh_, stored.area, stored.area.left, stored.area.top};
  }

 private:
  BorderState& state_;
  BentKey key_;
  BufferImage* scratch_;
  int32_t sw_, sh_;
  const BentLines* kept_ = nullptr;
  geo::Rect drawn_;
};

}  // namespace

void SqueezeBorderEdge(int32_t x, int32_t y, int32_t w, int32_t h, BorderImage* /*border*/, const BorderPiece& S,
                       const BorderPiece& E, BufferImage* target, int32_t alpha) {
  // The scratch is shared by every drawing thread: held from its growth to the last composite.
  SuperBufferLock lock;
  BorderState& state = GetBorderState();
  BufferImage* scratch = GrowScratch(state.squeezeScratch, state.squeezeScratchWidth, state.squeezeScratchHeight, w, h);
  if (S.kind != KindTopStartCap) return;
  alpha &= 255;
  BentKey key{};
  size_t at = 0;
  key[at++] = 0;
  AddPieceToKey(key, at, S);
  AddPieceToKey(key, at, E);
  key[at++] = w;
  key[at++] = state.squeezeScratchWidth;
  key[at++] = state.squeezeScratchHeight;
  BentCache cache(state, key, scratch, state.squeezeScratchWidth, state.squeezeScratchHeight);
  const bool bend = cache.Bend();
  geo::Rect& drawn = cache.drawn();
  const int32_t half = int32_t(std::floor(float(w) / 2.0f));
  if (S.width < half) {
    // Narrow start cap: drawn whole, the end cap right-aligned behind it.
    CopyPiece(S, 0, 0, S.width, h, target, x, y, alpha);
    if (w > 0) {
      const int32_t T = std::min(Transition(E.height), w - S.width - 1);
      const int32_t s0 = std::max(S.width, 0), V = w - s0 - T - 1;
      CopyPiece(E, E.width - V, 0, V, h, target, x + w - V, y, alpha);
      const int32_t e0 = std::max(E.width - (w - s0), 0), sl = std::max(S.width - 1, 0);
      if (bend) {
        ClearBufferImage(scratch);
        const ProfileEntry& meet = CoreEntry(S, sl);
        BendEndCapStart(E, s0, e0, T, float(meet.first), float(meet.last), scratch, drawn);
      }
    }
  } else if (E.width < half) {
    // Narrow end cap: drawn whole, the start cap fills the room before it.
    CopyPiece(E, 0, 0, E.width, h, target, x + w - E.width, y, alpha);
    const int32_t room = w - E.width;
    if (room > 0) {
      const int32_t T = std::min(Transition(S.height), room), keep = std::max(room - T, 0);
      CopyPiece(S, 0, 0, keep, std::min(S.height, h), target, x, y, alpha);
      if (bend) {
        ClearBufferImage(scratch);
        const ProfileEntry& meet = CoreEntry(E, 0);
        BendStartCapEnd(S, keep, room, T, float(meet.first), float(meet.last), false, scratch, drawn);
      }
    }
  } else {
    // Both caps at least half as wide: they meet in the middle at the mean of their extents.
    if (bend) ClearBufferImage(scratch);
    const int32_t ke = std::max(E.width - (w - half) - 1, 0), ks = std::max(half - 1, 0);
    const float midF = std::round(float(CoreEntry(E, ke).first + CoreEntry(S, ks).first) / 2.0f);
    const float midL = std::round(float(CoreEntry(E, ke).last + CoreEntry(S, ks).last) / 2.0f);
    if (half > 0) {
      const int32_t T = std::min(Transition(S.height), half), keep = std::max(half - T, 0);
      CopyPiece(S, 0, 0, keep, std::min(S.height, h), target, x, y, alpha);
      if (bend) BendStartCapEnd(S, keep, half, T, midF, midL, true, scratch, drawn);
      // The right half's transition is measured on the start cap too.
      const int32_t T2 = std::min(Transition(S.height), half - 1), V = w - half - T2 - 1;
      CopyPiece(E, E.width - V, 0, V, h, target, x + w - V, y, alpha);
      if (bend) BendEndCapStart(E, half, std::max(E.width - half, 0), T2, midF, midL, scratch, drawn);
    }
  }
  const int32_t hc = std::min(S.height, h);
  Composite(cache.Source(), 0, 0, w, hc, target, x, y, true, 0, 0, alpha);
}

void FinishBorderEdge(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t areaWidth, int32_t areaHeight,
                      const BorderPiece& span, const BorderPiece& next, BufferImage* target, int32_t alpha) {
  SuperBufferLock lock;  // as in SqueezeBorderEdge
  BorderState& state = GetBorderState();
  BufferImage* scratch =
      GrowScratch(state.edgeScratch, state.edgeScratchWidth, state.edgeScratchHeight, span.width, span.height);
  const int32_t kind = span.kind;
  if (kind != KindTopSpan && kind != KindBottomSpan && kind != KindLeftSpan && kind != KindRightSpan) return;
  const bool horizontal = kind == KindTopSpan || kind == KindBottomSpan;
  const int32_t L = horizontal ? areaWidth : areaHeight, K = horizontal ? areaHeight : areaWidth;
  if (L < 1) return;
  alpha &= 255;
  const int32_t thickness = horizontal ? span.height : span.width;
  const int32_t T = std::min(Transition(thickness), L), keep = std::max(L - T, 0);
  const int32_t hc = std::min(thickness, K);
  // The span was placed crop rows (columns) further in; adding them compares the trimmed span
  // and the untrimmed next piece in the same coordinates.
  const int32_t offset = horizontal ? span.cropTop : span.cropLeft;
  const bool roundUp = kind == KindTopSpan;

  if (kind == KindTopSpan) CopyPiece(span, 0, 0, keep, hc, target, x, y, alpha);
  else if (kind == KindBottomSpan) CopyPiece(span, 0, sy, keep, hc, target, x, y, alpha);
  else if (kind == KindLeftSpan) CopyPiece(span, 0, 0, hc, keep, target, x, y, alpha);
  else CopyPiece(span, sx, 0, hc, keep, target, x, y, alpha);

  ProfileEntry meet = CoreEntry(next, 0);
  if (!HasProfiles(next)) {
    meet = CoreEntry(span, 0);
    meet.first += offset;
    meet.last += offset;
  }
  const int32_t sw = state.edgeScratchWidth, sh = state.edgeScratchHeight;
  BentKey key{};
  size_t at = 0;
  key[at++] = 1;
  AddPieceToKey(key, at, span);
  key[at++] = L;
  key[at++] = meet.first;
  key[at++] = meet.last;
  key[at++] = sw;
  key[at++] = sh;
  BentCache cache(state, key, scratch, sw, sh);
  if (cache.Bend()) {
    ClearBufferImage(scratch);
    for (int32_t i = L - 1; i >= keep; --i) {
      Bend bend = BendTowards(CoreEntry(span, i), offset, float(meet.first), float(meet.last), T, i - keep,
                              float(L - i), float(L - 1 - i) * kEasingFactor, roundUp);
      DrawBentLine(span, i, i, bend.a, bend.b, scratch, horizontal, cache.drawn());
    }
  }

  const BentSource source = cache.Source();
  switch (kind) {
    case KindTopSpan:
      Composite(source, 0, 0, L, hc, target, x, y, true, 0, sy, alpha);
      break;
    case KindBottomSpan:
      Composite(source, 0, sy, L, span.height, target, x, y, true, 0, sy, alpha);
      break;
    case KindLeftSpan:
      Composite(source, 0, 0, hc, L, target, x, y, false, 0, 0, alpha);
      break;
    default:
      Composite(source, sx, 0, hc, L, target, x, y, false, 0, 0, alpha);
      break;
  }
}

}  // namespace qv
