// DrawBorderImage and DrawBorderImageFrame: placing a border's pieces around a rectangle.
//
// Pieces are copied at their own size and only shortened by cutting lines off; the one exception
// is the bending of bend.cpp, where a tile is cut short or the top caps overlap.
#include <algorithm>
#include <cmath>

#include "border/border_internal.h"
#include "imagecore/imagecore.h"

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
  return {int32_t(std::nearbyint(top)), int32_t(std::nearbyint(bottom)), int32_t(skip)};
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

// Tiles a horizontal span from `pos` to `limit` at row y + span.cropTop (or the given row); the
// tile that does not fit is finished against `next`. The first tile is always tried.
void TileRow(const BorderPiece& span, const BorderPiece& next, int32_t x, int32_t row, int32_t pos, int32_t limit,
             int32_t finishHeight, BufferImage* target, int32_t alpha) {
  if (!span.image || span.width <= 0) return;
  do {
    if (pos + span.width > limit) {
      FinishBorderEdge(x + pos, row, 0, 0, limit - pos, finishHeight, span, next, target, alpha);
      return;
    }
    CopyPiece(span, 0, 0, span.width, span.height, target, x + pos, row, alpha);
    pos += span.width;
  } while (pos < limit);
}

void TileColumn(const BorderPiece& span, const BorderPiece& next, int32_t column, int32_t y, int32_t pos,
                int32_t limit, BufferImage* target, int32_t alpha) {
  if (!span.image || span.height <= 0) return;
  do {
    if (pos + span.height > limit) {
      FinishBorderEdge(column, y + pos, 0, 0, span.width, limit - pos, span, next, target, alpha);
      return;
    }
    CopyPiece(span, 0, 0, span.width, span.height, target, column, y + pos, alpha);
    pos += span.height;
  } while (pos < limit);
}

}  // namespace

int32_t DrawBorderImage(BufferImage* target, BorderImage* border, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t alpha) {
  ImageCall call(target);
  if (!call || !IsBorderImage(border)) return 0;
  if (!Prepare(target, border, x, y, width, height)) return 0;
  alpha &= 255;
  const BorderPiece& TL = border->pieces[SlotTopLeft];
  const BorderPiece& TR = border->pieces[SlotTopRight];
  const BorderPiece& S = border->pieces[SlotTopStartCap];
  const BorderPiece& E = border->pieces[SlotTopEndCap];
  const BorderPiece& span = border->pieces[SlotTopSpan];
  const CornerFit left = FitCorners(TL.height, border->pieces[SlotBottomLeft].height, height);
  const CornerFit right = FitCorners(TR.height, border->pieces[SlotBottomRight].height, height);

  CopyPiece(TL, 0, 0, TL.width, left.top, target, x, y, alpha);
  if (TL.width + S.width + E.width + TR.width > width) {
    SqueezeBorderEdge(x + border->leftWidth, y, width - border->leftWidth - border->rightWidth, left.top, border, S,
                      E, target, alpha);
  } else {
    CopyPiece(S, 0, 0, S.width, left.top, target, x + TL.width, y, alpha);
    TileRow(span, E, x, y + span.cropTop, TL.width + S.width, width - TR.width - E.width, right.top, target, alpha);
    CopyPiece(E, 0, 0, E.width, right.top, target, x + width - TR.width - E.width, y, alpha);
  }
  CopyPiece(TR, 0, 0, TR.width, right.top, target, x + width - TR.width, y, alpha);
  return 1;
}

int32_t DrawBorderImageFrame(BufferImage* target, BorderImage* border, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t alpha) {
  ImageCall call(target);
  if (!call || !IsBorderImage(border)) return 0;
  if (!Prepare(target, border, x, y, width, height)) return 0;
  alpha &= 255;
  const BorderImage& b = *border;
  const BorderPiece& TL = b.pieces[SlotTopLeft];
  const BorderPiece& TR = b.pieces[SlotTopRight];
  const BorderPiece& BL = b.pieces[SlotBottomLeft];
  const BorderPiece& BR = b.pieces[SlotBottomRight];
  const CornerFit left = FitCorners(TL.height, BL.height, height);
  const CornerFit right = FitCorners(TR.height, BR.height, height);

  // Top row, without caps.
  if (TL.width + TR.width > width) {
    SqueezeBorderEdge(x + b.leftWidth, y, width - b.leftWidth - b.rightWidth, left.top, border, TL, TR, target,
                      alpha);
    CopyPiece(TL, 0, 0, b.leftWidth, b.topHeight, target, x, y, alpha);
    CopyPiece(TR, TR.width - b.rightWidth, 0, b.rightWidth, b.topHeight, target, x + width - b.rightWidth, y, alpha);
  } else {
    const BorderPiece& span = b.pieces[SlotTopSpan];
    CopyPiece(TL, 0, 0, TL.width, left.top, target, x, y, alpha);
    TileRow(span, TR, x, y + span.cropTop, TL.width, width - TR.width, right.top, target, alpha);
    CopyPiece(TR, 0, 0, TR.width, right.top, target, x + width - TR.width, y, alpha);
  }
  // Left and right edges, only where the corners leave room.
  if (TL.height + BL.height <= height) {
    const BorderPiece& span = b.pieces[SlotLeftSpan];
    TileColumn(span, BL, x + span.cropLeft, y, TL.height, height - BL.height, target, alpha);
  }
  if (TR.height + BR.height <= height) {
    const BorderPiece& span = b.pieces[SlotRightSpan];
    TileColumn(span, BR, x + width - span.width - span.cropRight, y, TR.height, height - BR.height, target, alpha);
  }
  // Bottom row.
  if (BL.width + BR.width <= width) {
    const BorderPiece& span = b.pieces[SlotBottomSpan];
    CopyPiece(BL, 0, left.skip, BL.width, left.bottom, target, x, y + height - left.bottom, alpha);
    TileRow(span, BR, x, y + height - span.height - span.cropBottom, BL.width, width - BR.width, span.height, target,
            alpha);
    CopyPiece(BR, 0, right.skip, BR.width, right.bottom, target, x + width - BR.width, y + height - right.bottom,
              alpha);
  } else {
    // Too narrow for both bottom corners: each keeps its outer side.
    const int32_t half = int32_t(std::ceil(float(width) / 2.0f));
    int32_t leftPart = half, rightPart = half;
    if (BL.width < half) {
      leftPart = BL.width;
      rightPart = width - BL.width;
    } else if (BR.width < half) {
      leftPart = width - BR.width;
      rightPart = BR.width;
    }
    CopyPiece(BL, 0, left.skip, leftPart, left.bottom, target, x, y + height - left.bottom, alpha);
    CopyPiece(BR, BR.width - rightPart, right.skip, rightPart, right.bottom, target, x + width - rightPart,
              y + height - right.bottom, alpha);
  }
  return 1;
}

}  // namespace qv
