// Edge squeezing and bending: where a tile must be cut short, or the two top caps overlap, the
// pieces are bent line by line so that one outline flows into the next instead of ending in a
// hard seam. Bent lines are collected in a scratch image and composited three times: once with
// the caller's alpha and once a pixel to each side with a quarter of it, softening the steps
// between neighbouring lines.
#include <algorithm>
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

// The scratch images only grow; their content matters only within one call.
BufferImage* GrowScratch(BufferImage*& image, int32_t& width, int32_t& height, int32_t needWidth,
                         int32_t needHeight) {
  if (needWidth > width || needHeight > height) {
    const int32_t w = std::max(needWidth, width), h = std::max(needHeight, height);
    if (image) FreeOwnedImage(image);
    image = OwnImage(CreateBufferImage(w, h));
    width = image ? w : 0;
    height = image ? h : 0;
  }
  return image;
}

// Draws line `line` of `piece` into line `to` of the scratch, its visible part stretched so that
// its top (or left) end moves up by `a` and its bottom (or right) end by `b`.
void DrawBentLine(const BorderPiece& piece, int32_t line, int32_t to, float a, float b, BufferImage* scratch,
                  bool horizontal) {
  CountBorderWork();
  const int32_t lines = horizontal ? piece.width : piece.height;
  if (!piece.image || !scratch || line < 0 || line >= lines) return;
  const ProfileEntry& v = VisibleEntry(piece, line);
  const float vf = float(v.first), vh = float(v.last - v.first);
  const int32_t at = RoundEven(vf - a), size = std::max(RoundEven(vh + a - b), 0);
  if (vh <= 0.0f || size <= 0) return;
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
                     BufferImage* scratch) {
  if (T <= 0) return;  // a single line with no transition gets no height
  for (int32_t i = from; i <= from + T; ++i) {
    const int32_t d = i - from, c = firstColumn + d;
    Bend bend = BendTowards(CoreEntry(E, c), 0, first, last, T, T - d, float(d), float(d) * kEasingFactor, true);
    DrawBentLine(E, c, i, bend.a, bend.b, scratch, true);
  }
}

// Columns keep .. end - 1 of the start cap, bent more the nearer they are to `end`.
void BendStartCapEnd(const BorderPiece& S, int32_t keep, int32_t end, int32_t T, float first, float last,
                     bool roundUp, BufferImage* scratch) {
  for (int32_t i = end - 1; i >= keep; --i) {
    Bend bend = BendTowards(CoreEntry(S, i), 0, first, last, T, i - keep, float(end - i),
                            float(end - 1 - i) * kEasingFactor, roundUp);
    DrawBentLine(S, i, i, bend.a, bend.b, scratch, true);
  }
}

void Composite(BufferImage* scratch, int32_t sw, int32_t sh, int32_t sx, int32_t sy, int32_t width, int32_t height,
               BufferImage* target, int32_t x, int32_t y, bool sideways, int32_t sideX, int32_t sideY, int32_t alpha) {
  const int32_t quarter = RoundEven(float(alpha) / kSideCopyDivisor);
  BlendUnscaled(scratch, sw, sh, sx, sy, width, height, target, x, y, alpha);
  if (sideways) {
    BlendUnscaled(scratch, sw, sh, sideX, sideY, width, height, target, x + 1, y, quarter);
    BlendUnscaled(scratch, sw, sh, sideX, sideY, width, height, target, x - 1, y, quarter);
  } else {
    BlendUnscaled(scratch, sw, sh, sideX, sideY, width, height, target, x, y + 1, quarter);
    BlendUnscaled(scratch, sw, sh, sideX, sideY, width, height, target, x, y - 1, quarter);
  }
}

}  // namespace

void SqueezeBorderEdge(int32_t x, int32_t y, int32_t w, int32_t h, BorderImage* /*border*/, const BorderPiece& S,
                       const BorderPiece& E, BufferImage* target, int32_t alpha) {
  // The scratch is shared by every drawing thread: held from its growth to the last composite.
  SuperBufferLock lock;
  BorderState& state = GetBorderState();
  BufferImage* scratch = GrowScratch(state.squeezeScratch, state.squeezeScratchWidth, state.squeezeScratchHeight, w, h);
  if (S.kind != KindTopStartCap) return;
  alpha &= 255;
  const int32_t half = int32_t(std::floor(float(w) / 2.0f));
  if (S.width < half) {
    // Narrow start cap: drawn whole, the end cap right-aligned behind it.
    CopyPiece(S, 0, 0, S.width, h, target, x, y, alpha);
    if (w > 0) {
      const int32_t T = std::min(Transition(E.height), w - S.width - 1);
      const int32_t s0 = std::max(S.width, 0), V = w - s0 - T - 1;
      CopyPiece(E, E.width - V, 0, V, h, target, x + w - V, y, alpha);
      const int32_t e0 = std::max(E.width - (w - s0), 0), sl = std::max(S.width - 1, 0);
      ClearBufferImage(scratch);
      const ProfileEntry& meet = CoreEntry(S, sl);
      BendEndCapStart(E, s0, e0, T, float(meet.first), float(meet.last), scratch);
    }
  } else if (E.width < half) {
    // Narrow end cap: drawn whole, the start cap fills the room before it.
    CopyPiece(E, 0, 0, E.width, h, target, x + w - E.width, y, alpha);
    const int32_t room = w - E.width;
    if (room > 0) {
      const int32_t T = std::min(Transition(S.height), room), keep = std::max(room - T, 0);
      CopyPiece(S, 0, 0, keep, std::min(S.height, h), target, x, y, alpha);
      ClearBufferImage(scratch);
      const ProfileEntry& meet = CoreEntry(E, 0);
      BendStartCapEnd(S, keep, room, T, float(meet.first), float(meet.last), false, scratch);
    }
  } else {
    // Both caps at least half as wide: they meet in the middle at the mean of their extents.
    ClearBufferImage(scratch);
    const int32_t ke = std::max(E.width - (w - half) - 1, 0), ks = std::max(half - 1, 0);
    const float midF = std::round(float(CoreEntry(E, ke).first + CoreEntry(S, ks).first) / 2.0f);
    const float midL = std::round(float(CoreEntry(E, ke).last + CoreEntry(S, ks).last) / 2.0f);
    if (half > 0) {
      const int32_t T = std::min(Transition(S.height), half), keep = std::max(half - T, 0);
      CopyPiece(S, 0, 0, keep, std::min(S.height, h), target, x, y, alpha);
      BendStartCapEnd(S, keep, half, T, midF, midL, true, scratch);
      // The right half's transition is measured on the start cap too.
      const int32_t T2 = std::min(Transition(S.height), half - 1), V = w - half - T2 - 1;
      CopyPiece(E, E.width - V, 0, V, h, target, x + w - V, y, alpha);
      BendEndCapStart(E, half, std::max(E.width - half, 0), T2, midF, midL, scratch);
    }
  }
  const int32_t hc = std::min(S.height, h);
  Composite(scratch, state.squeezeScratchWidth, state.squeezeScratchHeight, 0, 0, w, hc, target, x, y, true, 0, 0,
            alpha);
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

  ClearBufferImage(scratch);
  ProfileEntry meet = CoreEntry(next, 0);
  if (!HasProfiles(next)) {
    meet = CoreEntry(span, 0);
    meet.first += offset;
    meet.last += offset;
  }
  for (int32_t i = L - 1; i >= keep; --i) {
    Bend bend = BendTowards(CoreEntry(span, i), offset, float(meet.first), float(meet.last), T, i - keep,
                            float(L - i), float(L - 1 - i) * kEasingFactor, roundUp);
    DrawBentLine(span, i, i, bend.a, bend.b, scratch, horizontal);
  }

  const int32_t sw = state.edgeScratchWidth, sh = state.edgeScratchHeight;
  switch (kind) {
    case KindTopSpan:
      Composite(scratch, sw, sh, 0, 0, L, hc, target, x, y, true, 0, sy, alpha);
      break;
    case KindBottomSpan:
      Composite(scratch, sw, sh, 0, sy, L, span.height, target, x, y, true, 0, sy, alpha);
      break;
    case KindLeftSpan:
      Composite(scratch, sw, sh, 0, 0, hc, L, target, x, y, false, 0, 0, alpha);
      break;
    default:
      Composite(scratch, sw, sh, sx, 0, hc, L, target, x, y, false, 0, 0, alpha);
      break;
  }
}

}  // namespace qv
