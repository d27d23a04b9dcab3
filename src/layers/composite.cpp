// The compositing pass that runs before layers are removed (where the backend composites layers):
// the layers' pixels are blended 1:1 into the cache, the cache is blended over the base inside the
// layer bounds and then cleared, all through the buffers' backend.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "border/border.h"
#include "geometry/rect.h"
#include "imagecore/backend.h"
#include "imagecore/imagecore.h"
#include "layers/layers.h"
#include "layers/layers_internal.h"
#include "pixels/over.h"

namespace qv {

namespace {
std::atomic<int64_t> piecesPlaced{0};
}  // namespace

int64_t LayerPiecesPlaced() { return piecesPlaced.load(std::memory_order_relaxed); }

int32_t BlendLayerSpan(const uint8_t* source, uint8_t* destination, int32_t rows, int32_t columns,
                       int32_t sourceStride, int32_t destinationStride) {
  if (!source || !destination || rows <= 0 || columns <= 0) return 0;
  // Whole 32-bit pixels, in rows that do not overlap.
  const int64_t rowBytes = int64_t(columns) * 4;
  if (sourceStride < rowBytes || destinationStride < rowBytes || sourceStride % 4 != 0 ||
      destinationStride % 4 != 0 || uintptr_t(source) % 4 != 0 ||
      uintptr_t(destination) % 4 != 0) {
    return 0;
  }
  // A span of more than INT32_MAX bytes is refused: its sizes are taken as wrapped, not as memory.
  if (int64_t(rows) * std::max(sourceStride, destinationStride) > INT32_MAX) return 0;
  pixels::BlendRectOver(reinterpret_cast<uint32_t*>(destination), destinationStride,
                        reinterpret_cast<const uint32_t*>(source), sourceStride, columns, rows, 255);
  return 0;
}

namespace {

// Where the pieces of one pass land: the cache node, in the cache buffer's backend.
struct CacheTarget {
  const SuperBuffer& buffer;
  geo::Rect node;  // buffer pixels
};

// Blends at most maxWidth x maxHeight of the top-left of `piece` 1:1 into the cache at (x, y) of
// the cache image, clipped to the cache.
void BlendPiece(const BufferImage* piece, int64_t x, int64_t y, int64_t maxWidth,
                int64_t maxHeight, const CacheTarget& cache) {
  piecesPlaced.fetch_add(1, std::memory_order_relaxed);
  if (!piece || !IsBufferImage(piece) || !piece->node || !piece->node->buffer) return;
  const SuperBuffer& sourceBuffer = *piece->node->buffer;
  const geo::Rect s = geo::Rect::From(piece->node->rect);
  const int64_t w = std::min(s.Width(), maxWidth), h = std::min(s.Height(), maxHeight);
  // The piece's place in the cache, cut to the cache; the source is cut by the same amounts.
  const geo::Rect to = geo::Rect::FromSize(cache.node.left + x, cache.node.top + y, w, h).Intersect(cache.node);
  if (to.Empty()) return;
  const geo::Rect from = geo::Rect::FromSize(s.left + (to.left - cache.node.left - x),
                                             s.top + (to.top - cache.node.top - y), to.Width(), to.Height());
  BackendOf(cache.buffer).Blend(sourceBuffer, from, cache.buffer, to, 255);
}

const BufferImage* PieceImage(const BorderImage& b, int slot) { return b.pieces[slot].image; }
int64_t PieceW(const BorderImage& b, int slot) { return b.pieces[slot].image ? b.pieces[slot].width : 0; }
int64_t PieceH(const BorderImage& b, int slot) { return b.pieces[slot].image ? b.pieces[slot].height : 0; }

// Repeats a piece from `start` in steps of `step` while the start lies before `end`; the last
// repetition is cut at `end`. `horizontal` runs along x at row `fixed`, else along y at column
// `fixed`. Only the repetitions that meet the cache are placed, so a layer of any size costs at
// most a cache's length of pieces.
void RepeatPiece(const BorderImage& b, int slot, bool horizontal, int64_t fixed, int64_t start,
                 int64_t end, int64_t step, const CacheTarget& cache) {
  const BufferImage* piece = PieceImage(b, slot);
  // A piece of no length would never advance.
  if (!piece || step <= 0) return;
  const int64_t length = horizontal ? piece->width : piece->height;
  const int64_t across = horizontal ? piece->height : piece->width;
  const int64_t cacheAlong = horizontal ? cache.node.Width() : cache.node.Height();
  const int64_t cacheAcross = horizontal ? cache.node.Height() : cache.node.Width();
  if (fixed >= cacheAcross || fixed + across <= 0 || length <= 0) return;
  // The first repetition whose end passes the cache's start, the last that starts before its end.
  int64_t at = start;
  if (at + length <= 0) at += ((-length - at) / step + 1) * step;
  for (const int64_t stop = std::min(end, cacheAlong); at < stop; at += step) {
    const int64_t room = end - at;
    if (horizontal) {
      BlendPiece(piece, at, fixed, room, INT64_MAX, cache);
    } else {
      BlendPiece(piece, fixed, at, INT64_MAX, room, cache);
    }
  }
}

// The companion pieces of a border layer: the corners at the layer's corners, the edges
// repeated between them, cut where they meet the far corner.
void BlendBorderLayer(const BorderImage& b, const Layer& l, const CacheTarget& cache) {
  const int64_t x = l.x, y = l.y, W = l.width, H = l.height;
  BlendPiece(PieceImage(b, SlotCompanionTopLeft), x, y, INT64_MAX, INT64_MAX, cache);
  RepeatPiece(b, SlotCompanionTop, true, y, x + PieceW(b, SlotCompanionTopLeft),
              x + W - PieceW(b, SlotCompanionTopRight), PieceW(b, SlotTopSpan), cache);
  BlendPiece(PieceImage(b, SlotCompanionTopRight), x + W - PieceW(b, SlotCompanionTopRight), y,
             INT64_MAX, INT64_MAX, cache);
  RepeatPiece(b, SlotCompanionLeft, false, x, y + PieceH(b, SlotCompanionTopLeft),
              y + H - PieceH(b, SlotCompanionBottomLeft), PieceH(b, SlotCompanionLeft), cache);
  // The right column and the bottom row mirror the left column and the top row.
  RepeatPiece(b, SlotCompanionRight, false, x + W - PieceW(b, SlotCompanionRight),
              y + PieceH(b, SlotCompanionTopRight), y + H - PieceH(b, SlotCompanionBottomRight),
              PieceH(b, SlotCompanionRight), cache);
  BlendPiece(PieceImage(b, SlotCompanionBottomLeft), x, y + H - PieceH(b, SlotCompanionBottomLeft),
             INT64_MAX, INT64_MAX, cache);
  RepeatPiece(b, SlotCompanionBottom, true, y + H - PieceH(b, SlotCompanionBottom),
              x + PieceW(b, SlotCompanionBottomLeft), x + W - PieceW(b, SlotCompanionBottomRight),
              PieceW(b, SlotCompanionBottom), cache);
  BlendPiece(PieceImage(b, SlotCompanionBottomRight), x + W - PieceW(b, SlotCompanionBottomRight),
             y + H - PieceH(b, SlotCompanionBottomRight), INT64_MAX, INT64_MAX, cache);
}

// `r` moved by the node's top-left corner and cut to the node, in 64 bits: layer bounds may lie
// anywhere in the int32 range.
geo::Rect OffsetAndClip(const win::RECT& r, const win::RECT& node) {
  const geo::Rect n = geo::Rect::From(node);
  return geo::Rect::From(r).Offset(n.left, n.top).Intersect(n);
}

}  // namespace

void CompositeLayers(BufferImage* base) {
  ImageCall call(base);
  if (!call) return;
  BufferImage* cacheImage = base->layerCache;
  if (!CurrentBackend().CompositesLayers() || !cacheImage || base->layersDirty != 1) return;
  if (!IsBufferImage(cacheImage) || !cacheImage->node || !base->node) return;
  const CacheTarget cache{*cacheImage->node->buffer, geo::Rect::From(cacheImage->node->rect)};
  const SuperBuffer& baseBuffer = *base->node->buffer;
  const Backend& backend = BackendOf(cache.buffer);

  for (auto it = base->layers.rbegin(); it != base->layers.rend(); ++it) {
    if (!it->image) continue;
    if (it->isBorder) {
      const auto* border = static_cast<const BorderImage*>(it->image);
      if (IsBorderImage(border)) BlendBorderLayer(*border, *it, cache);
    } else {
      BlendPiece(static_cast<const BufferImage*>(it->image), it->x, it->y, INT64_MAX, INT64_MAX, cache);
    }
  }

  const geo::Rect from = OffsetAndClip(base->layerBounds, cacheImage->node->rect);
  const geo::Rect to = OffsetAndClip(base->layerBounds, base->node->rect);
  if (!from.Empty() && !to.Empty()) backend.Blend(cache.buffer, from, baseBuffer, to, 255);
  backend.Clear(cache.buffer, cache.node);
  base->layersDirty = 0;
}

}  // namespace qv
