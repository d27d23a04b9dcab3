// DrawBorderImage and DrawBorderImageFrame: placing a border's pieces around a rectangle.
//
// Pieces are copied at their own size and only shortened by cutting lines off; the one exception
// is the bending of bend.cpp, where a tile is cut short or the top caps overlap.
#include <algorithm>
#include <cmath>

#include "border/border_internal.h"
#include "geometry/round.h"
#include "imagecore/imagecore.h"
#include "transfer/transfer.h"

namespace qv {

CornerFit FitCorners(int32_t topHeight, int32_t bottomHeight, int32_t height) {
  CornerFit fit{topHeight, bottomHeight, 0};
  if (height >= topHeight + bottomHeight) return fit;
  float top = std::ceil(float(height) / 2.0f), bottom = float(height) - top;
  float skip = std::nearbyint(float(bottomHeight) - bottom);
  if (float(topHeight) < std::nearbyint(top)) {
    skip = std::nearbyint(skip - (top - float(topHeight)));
    bottom += top - float(topHeight);
    top = float(topHeight);
  } else if (float(bottomHeight) < std::nearbyint(bottom)) {
    skip = 0.0f;
    top += bottom - float(bottomHeight);
    bottom = float(bottomHeight);
  }
  return {geo::RoundToInt32(top), geo::RoundToInt32(bottom), geo::RoundToInt32(skip)};
}

namespace {

bool Prepare(BufferImage* target, BorderImage* border, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  if (!target || !border || !IsBufferImage(target) || !IsBorderImage(border)) return false;
  x = std::max(x, 0);
  y = std::max(y, 0);
  width = std::max({width, 0, border->minSize});
  height = std::max({height, 0, border->minSize});
  return true;
}

// Strips never grow wider than this many pixels; longer runs of tiles take several draws.
constexpr int64_t kStripWidthLimit = 4096;
constexpr int64_t kStripPixelLimit = int64_t{8} << 20;

// A strip of at least `tiles` copies of the span (fewer when the width limit allows fewer, but
// at least two), made once per span and widened when a longer run asks for it; the old strip
// stays when the wider one cannot be made. nullptr when none of two tiles or more exists.
const TileStrip* StripOf(const BorderPiece& span, int64_t tiles) {
  if (span.width <= 0 || span.height <= 0 || int64_t(span.width) * 2 > kStripWidthLimit) return nullptr;
  BorderState& state = GetBorderState();
  TileStrip& strip = state.tileStrips[span.image];
  const int64_t wanted = std::min<int64_t>(tiles, kStripWidthLimit / span.width);
  if (strip.tiles >= wanted) return &strip;
  const int64_t pixels = wanted * span.width * span.height;
  if (state.stripPixels + pixels > kStripPixelLimit) return strip.image ? &strip : nullptr;
  BufferImage* made = OwnImage(CreateBufferImage(int32_t(wanted * span.width), span.height));
  if (!made) return strip.image ? &strip : nullptr;
  for (int64_t k = 0; k < wanted; ++k)
    DrawBufferImage(span.image, 0, 0, span.width, span.height, made, int32_t(k * span.width), 0);
  if (strip.image) {
    state.stripPixels -= int64_t(strip.tiles) * span.width * span.height;
    FreeOwnedImage(strip.image);
  }
  strip.image = made;
  strip.tiles = int32_t(wanted);
  state.stripPixels += pixels;
  return &strip;
}

// Places pieces on the target, skipping every one that cannot touch it. Positions are worked in
// 64 bits, since x + width may pass the int32 range; a piece that meets the target lies within a
// piece's size of it, so its position fits an int32 again. The work of a draw so follows the
// target's size, not the size asked for: a row of tiles is never walked beyond the target.
class Placer {
 public:
  Placer(BufferImage* target, int32_t alpha)
      : target_(target), alpha_(alpha), width_(target->width), height_(target->height) {}

  // Whether (x, y, w, h) widened by the one pixel that the soft side copies of a bent stretch
  // reach past it overlaps the target.
  bool Meets(int64_t x, int64_t y, int64_t w, int64_t h) const {
    return x - 1 < width_ && x + w + 1 > 0 && y - 1 < height_ && y + h + 1 > 0;
  }

  void Copy(const BorderPiece& piece, int32_t sx, int32_t sy, int32_t w, int32_t h, int64_t dx, int64_t dy) const {
    if (!piece.image || !Meets(dx, dy, w, h)) return;
    CopyPiece(piece, sx, sy, w, h, target_, int32_t(dx), int32_t(dy), alpha_);
  }

  void Squeeze(int64_t x, int64_t y, int64_t w, int32_t h, BorderImage* border, const BorderPiece& startCap,
               const BorderPiece& endCap) const {
    // Only drawn when the fixed pieces do not fit, so w is below their sum.
    if (!Meets(x, y, w, h)) return;
    SqueezeBorderEdge(int32_t(x), int32_t(y), int32_t(w), h, border, startCap, endCap, target_, alpha_);
  }

  // Tiles a horizontal span from `pos` to `limit` at `row` (x is added to both); the tile that
  // does not fit is finished against `next`. The first tile is always tried.
  void TileRow(const BorderPiece& span, const BorderPiece& next, int64_t x, int64_t row, int64_t pos, int64_t limit,
               int32_t finishHeight) const {
    if (!span.image || span.width <= 0) return;
    const int64_t step = span.width;
    const int64_t whole = limit - pos >= step ? (limit - pos) / step : 0;
    if (Meets(x + pos, row, whole * step, span.height)) {
      const TileRange tiles = VisibleTiles(x + pos, step, whole, width_);
      int64_t k = tiles.first;
      // Runs of whole tiles come from a strip of the span repeated side by side: one draw
      // instead of one per tile, the same pixels.
      if (tiles.end - k >= 2) {
        if (const TileStrip* strip = StripOf(span, tiles.end - k)) {
          for (; tiles.end - k >= 2; k += std::min<int64_t>(strip->tiles, tiles.end - k)) {
            const int64_t run = std::min<int64_t>(strip->tiles, tiles.end - k);
            BlendUnscaled(strip->image, strip->tiles * span.width, span.height, 0, 0, int32_t(run * step),
                          span.height, target_, int32_t(x + pos + k * step), int32_t(row), alpha_);
          }
        }
      }
      for (; k < tiles.end; ++k) Copy(span, 0, 0, span.width, span.height, x + pos + k * step, row);
    }
    pos += whole * step;
    if (whole > 0 && pos >= limit) return;
    // Shorter than one tile: the length fits an int32 (it may be 0 or less, which draws nothing).
    const int64_t length = limit - pos;
    if (Meets(x + pos, row, std::max<int64_t>(length, 0), std::max(finishHeight, span.height)))
      FinishBorderEdge(int32_t(x + pos), int32_t(row), 0, 0, int32_t(length), finishHeight, span, next, target_,
                       alpha_);
  }

  // The same down a vertical span at `column`.
  void TileColumn(const BorderPiece& span, const BorderPiece& next, int64_t column, int64_t y, int64_t pos,
                  int64_t limit) const {
    if (!span.image || span.height <= 0) return;
    const int64_t step = span.height;
    const int64_t whole = limit - pos >= step ? (limit - pos) / step : 0;
    if (Meets(column, y + pos, span.width, whole * step)) {
      const TileRange tiles = VisibleTiles(y + pos, step, whole, height_);
      for (int64_t k = tiles.first; k < tiles.end; ++k)
        Copy(span, 0, 0, span.width, span.height, column, y + pos + k * step);
    }
    pos += whole * step;
    if (whole > 0 && pos >= limit) return;
    const int64_t length = limit - pos;
    if (Meets(column, y + pos, span.width, std::max<int64_t>(length, 0)))
      FinishBorderEdge(int32_t(column), int32_t(y + pos), 0, 0, span.width, int32_t(length), span, next, target_,
                       alpha_);
  }

 private:
  struct TileRange {
    int64_t first, end;
  };

  // Of `count` tiles of length `step` from `start`, those whose widened extent meets [0, extent).
  static TileRange VisibleTiles(int64_t start, int64_t step, int64_t count, int64_t extent) {
    // Tile k covers start + k * step .. + step; it meets when start + k * step + step + 1 > 0
    // and start + k * step - 1 < extent.
    const int64_t before = -(start + step + 1);
    const int64_t first = before >= 0 ? before / step + 1 : 0;
    const int64_t room = extent + 1 - start;
    const int64_t end = room > 0 ? std::min(count, (room + step - 1) / step) : 0;
    return {first, end};
  }

  BufferImage* target_;
  int32_t alpha_;
  int64_t width_, height_;
};

}  // namespace

int32_t DrawBorderImage(BufferImage* target, BorderImage* border, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t alpha) try {
  ImageCall call(target);
  if (!call || !IsBorderImage(border)) return 0;
  if (!Prepare(target, border, x, y, width, height)) return 0;
  alpha &= 255;
  const Placer put(target, alpha);
  const BorderPiece& TL = border->pieces[SlotTopLeft];
  const BorderPiece& TR = border->pieces[SlotTopRight];
  const BorderPiece& S = border->pieces[SlotTopStartCap];
  const BorderPiece& E = border->pieces[SlotTopEndCap];
  const BorderPiece& span = border->pieces[SlotTopSpan];
  const CornerFit left = FitCorners(TL.height, border->pieces[SlotBottomLeft].height, height);
  const CornerFit right = FitCorners(TR.height, border->pieces[SlotBottomRight].height, height);
  const int64_t X = x, Y = y, W = width;

  put.Copy(TL, 0, 0, TL.width, left.top, X, Y);
  if (int64_t(TL.width) + S.width + E.width + TR.width > W) {
    put.Squeeze(X + border->leftWidth, Y, W - border->leftWidth - border->rightWidth, left.top, border, S, E);
  } else {
    put.Copy(S, 0, 0, S.width, left.top, X + TL.width, Y);
    put.TileRow(span, E, X, Y + span.cropTop, int64_t(TL.width) + S.width, W - TR.width - E.width, right.top);
    put.Copy(E, 0, 0, E.width, right.top, X + W - TR.width - E.width, Y);
  }
  put.Copy(TR, 0, 0, TR.width, right.top, X + W - TR.width, Y);
  return 1;
} catch (...) {
  return 0;
}

int32_t DrawBorderImageFrame(BufferImage* target, BorderImage* border, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t alpha) try {
  ImageCall call(target);
  if (!call || !IsBorderImage(border)) return 0;
  if (!Prepare(target, border, x, y, width, height)) return 0;
  alpha &= 255;
  const Placer put(target, alpha);
  const BorderImage& b = *border;
  const BorderPiece& TL = b.pieces[SlotTopLeft];
  const BorderPiece& TR = b.pieces[SlotTopRight];
  const BorderPiece& BL = b.pieces[SlotBottomLeft];
  const BorderPiece& BR = b.pieces[SlotBottomRight];
  const CornerFit left = FitCorners(TL.height, BL.height, height);
  const CornerFit right = FitCorners(TR.height, BR.height, height);
  const int64_t X = x, Y = y, W = width, H = height;

  // Top row, without caps.
  if (int64_t(TL.width) + TR.width > W) {
    put.Squeeze(X + b.leftWidth, Y, W - b.leftWidth - b.rightWidth, left.top, border, TL, TR);
    put.Copy(TL, 0, 0, b.leftWidth, b.topHeight, X, Y);
    put.Copy(TR, TR.width - b.rightWidth, 0, b.rightWidth, b.topHeight, X + W - b.rightWidth, Y);
  } else {
    const BorderPiece& span = b.pieces[SlotTopSpan];
    put.Copy(TL, 0, 0, TL.width, left.top, X, Y);
    put.TileRow(span, TR, X, Y + span.cropTop, TL.width, W - TR.width, right.top);
    put.Copy(TR, 0, 0, TR.width, right.top, X + W - TR.width, Y);
  }
  // Left and right edges, only where the corners leave room.
  if (int64_t(TL.height) + BL.height <= H) {
    const BorderPiece& span = b.pieces[SlotLeftSpan];
    put.TileColumn(span, BL, X + span.cropLeft, Y, TL.height, H - BL.height);
  }
  if (int64_t(TR.height) + BR.height <= H) {
    const BorderPiece& span = b.pieces[SlotRightSpan];
    put.TileColumn(span, BR, X + W - span.width - span.cropRight, Y, TR.height, H - BR.height);
  }
  // Bottom row.
  if (int64_t(BL.width) + BR.width <= W) {
    const BorderPiece& span = b.pieces[SlotBottomSpan];
    put.Copy(BL, 0, left.skip, BL.width, left.bottom, X, Y + H - left.bottom);
    put.TileRow(span, BR, X, Y + H - span.height - span.cropBottom, BL.width, W - BR.width, span.height);
    put.Copy(BR, 0, right.skip, BR.width, right.bottom, X + W - BR.width, Y + H - right.bottom);
  } else {
    // Too narrow for both bottom corners (so width is small): each keeps its outer side.
    const int32_t half = int32_t(std::ceil(float(width) / 2.0f));
    int32_t leftPart = half, rightPart = half;
    if (BL.width < half) {
      leftPart = BL.width;
      rightPart = width - BL.width;
    } else if (BR.width < half) {
      leftPart = width - BR.width;
      rightPart = BR.width;
    }
    put.Copy(BL, 0, left.skip, leftPart, left.bottom, X, Y + H - left.bottom);
    put.Copy(BR, BR.width - rightPart, right.skip, rightPart, right.bottom, X + W - rightPart,
             Y + H - right.bottom);
  }
  return 1;
} catch (...) {
  return 0;
}

}  // namespace qv
