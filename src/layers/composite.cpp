// The compositing pass that runs before layers are removed (GDI driver): the layers' pixels go
// into the cache, the cache is blended over the base inside the layer bounds and then cleared.
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "border/border.h"
#include "geometry/rect.h"
#include "imagecore/imagecore.h"
#include "imagecore/surface.h"
#include "layers/layers.h"
#include "layers/layers_internal.h"

namespace qv {

namespace {
std::atomic<int64_t> piecesPlaced{0};
}  // namespace

int64_t LayerPiecesPlaced() { return piecesPlaced.load(std::memory_order_relaxed); }

int32_t BlendLayerSpan(const uint8_t* source, uint8_t* destination, int32_t rows, int32_t columns,
                       int32_t sourceStride, int32_t destinationStride) {
  if (!source || !destination || rows <= 0 || columns <= 0) return 0;
  // pixman works on whole 32-bit pixels in rows that do not overlap, and addresses the rows of
  // an image with int arithmetic: a span of more than INT32_MAX bytes is refused.
  const int64_t rowBytes = int64_t(columns) * 4;
  if (sourceStride < rowBytes || destinationStride < rowBytes || sourceStride % 4 != 0 ||
      destinationStride % 4 != 0 || uintptr_t(source) % 4 != 0 ||
      uintptr_t(destination) % 4 != 0) {
    return 0;
  }
  if (int64_t(rows) * std::max(sourceStride, destinationStride) > INT32_MAX) return 0;
  // Bytes B, G, R, A in memory are a8r8g8b8 on a little-endian machine.
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, columns, rows,
      reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(source)), sourceStride);
  pixman_image_t* dst = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, columns, rows, reinterpret_cast<uint32_t*>(destination), destinationStride);
  if (src && dst) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, columns, rows);
  }
  if (src) pixman_image_unref(src);
  if (dst) pixman_image_unref(dst);
  return 0;
}

namespace {

// The pixel memory of a GDI SuperBuffer: bottom-up rows of width x 4 bytes.
struct BufferBits {
  uint8_t* bits = nullptr;
  int32_t stride = 0;
  int32_t height = 0;

  explicit BufferBits(const SuperBuffer& buffer) {
    win::BITMAP bm{};
    if (win::GetObjectA(SurfaceBitmap(buffer), sizeof(bm), &bm) && bm.bmBits &&
        bm.bmBitsPixel == 32) {
      bits = static_cast<uint8_t*>(bm.bmBits);
      stride = bm.bmWidthBytes;
      height = bm.bmHeight;
    }
  }
  // Column x of buffer row y counted from the top.
  uint8_t* At(int64_t x, int64_t y) const {
    return bits + (height - 1 - y) * int64_t(stride) + x * 4;
  }
};

// Blends at most maxWidth x maxHeight of the top-left of `piece` into the cache at (x, y) of the
// cache image, clipped to the cache.
void BlendPiece(const BufferImage* piece, int64_t x, int64_t y, int64_t maxWidth,
                int64_t maxHeight, const BufferNode& cache, const BufferBits& cacheBits) {
  piecesPlaced.fetch_add(1, std::memory_order_relaxed);
  if (!piece || !IsBufferImage(piece) || !piece->node || !piece->node->buffer) return;
  const BufferNode& s = *piece->node;
  const BufferBits sourceBits(*s.buffer);
  if (!sourceBits.bits) return;
  int64_t left = s.rect.left, top = s.rect.top, right = s.rect.right, bottom = s.rect.bottom;
  if (right - left > maxWidth) right = left + maxWidth;
  if (bottom - top > maxHeight) bottom = top + maxHeight;
  const int64_t w = right - left, h = bottom - top;
  const int64_t cacheW = cache.rect.right - cache.rect.left;
  const int64_t cacheH = cache.rect.bottom - cache.rect.top;
  if (!(x < cacheW && x + w > 0 && y < cacheH && y + h > 0)) return;
  if (cache.rect.left + x + w > cache.rect.right) right -= cache.rect.left + x + w - cache.rect.right;
  if (cache.rect.top + y + h > cache.rect.bottom) bottom -= cache.rect.top + y + h - cache.rect.bottom;
  if (x < 0) left -= x, x = 0;
  if (y < 0) top -= y, y = 0;
  const int64_t columns = right - left, rows = bottom - top;
  if (columns <= 0 || rows <= 0) return;
  BlendLayerSpan(sourceBits.At(left, top + rows - 1),
                 cacheBits.At(cache.rect.left + x, cache.rect.top + y + rows - 1), int32_t(rows),
                 int32_t(columns), sourceBits.stride, cacheBits.stride);
}

const BufferImage* PieceImage(const BorderImage& b, int slot) { return b.pieces[slot].image; }
int64_t PieceW(const BorderImage& b, int slot) { return b.pieces[slot].image ? b.pieces[slot].width : 0; }
int64_t PieceH(const BorderImage& b, int slot) { return b.pieces[slot].image ? b.pieces[slot].height : 0; }

// Repeats a piece from `start` in steps of `step` while the start lies before `end`; the last
// repetition is cut at `end`. `horizontal` runs along x at row `fixed`, else along y at column
// `fixed`. Only the repetitions that meet the cache are placed, so a layer of any size costs at
// most a cache's length of pieces.
void RepeatPiece(const BorderImage& b, int slot, bool horizontal, int64_t fixed, int64_t start,
                 int64_t end, int64_t step, const BufferNode& cache, const BufferBits& bits) {
  const BufferImage* piece = PieceImage(b, slot);
  // A piece of no length would never advance.
  if (!piece || step <= 0) return;
  const int64_t length = horizontal ? piece->width : piece->height;
  const int64_t across = horizontal ? piece->height : piece->width;
  const int64_t cacheAlong = horizontal ? cache.rect.right - cache.rect.left : cache.rect.bottom - cache.rect.top;
  const int64_t cacheAcross = horizontal ? cache.rect.bottom - cache.rect.top : cache.rect.right - cache.rect.left;
  if (fixed >= cacheAcross || fixed + across <= 0 || length <= 0) return;
  // The first repetition whose end passes the cache's start, the last that starts before its end.
  int64_t at = start;
  if (at + length <= 0) at += ((-length - at) / step + 1) * step;
  for (const int64_t stop = std::min(end, cacheAlong); at < stop; at += step) {
    const int64_t room = end - at;
    if (horizontal) {
      BlendPiece(piece, at, fixed, room, INT64_MAX, cache, bits);
    } else {
      BlendPiece(piece, fixed, at, INT64_MAX, room, cache, bits);
    }
  }
}

// The companion pieces of a border layer: the corners at the layer's corners, the edges
// repeated between them, cut where they meet the far corner.
void BlendBorderLayer(const BorderImage& b, const Layer& l, const BufferNode& cache,
                      const BufferBits& bits) {
  const int64_t x = l.x, y = l.y, W = l.width, H = l.height;
  BlendPiece(PieceImage(b, SlotCompanionTopLeft), x, y, INT64_MAX, INT64_MAX, cache, bits);
  RepeatPiece(b, SlotCompanionTop, true, y, x + PieceW(b, SlotCompanionTopLeft),
              x + W - PieceW(b, SlotCompanionTopRight), PieceW(b, SlotTopSpan), cache, bits);
  BlendPiece(PieceImage(b, SlotCompanionTopRight), x + W - PieceW(b, SlotCompanionTopRight), y,
             INT64_MAX, INT64_MAX, cache, bits);
  RepeatPiece(b, SlotCompanionLeft, false, x, y + PieceH(b, SlotCompanionTopLeft),
              y + H - PieceH(b, SlotCompanionBottomLeft), PieceH(b, SlotCompanionLeft), cache,
              bits);
  // The right column and the bottom row mirror the left column and the top row.
  RepeatPiece(b, SlotCompanionRight, false, x + W - PieceW(b, SlotCompanionRight),
              y + PieceH(b, SlotCompanionTopRight), y + H - PieceH(b, SlotCompanionBottomRight),
              PieceH(b, SlotCompanionRight), cache, bits);
  BlendPiece(PieceImage(b, SlotCompanionBottomLeft), x, y + H - PieceH(b, SlotCompanionBottomLeft),
             INT64_MAX, INT64_MAX, cache, bits);
  RepeatPiece(b, SlotCompanionBottom, true, y + H - PieceH(b, SlotCompanionBottom),
              x + PieceW(b, SlotCompanionBottomLeft), x + W - PieceW(b, SlotCompanionBottomRight),
              PieceW(b, SlotCompanionBottom), cache, bits);
  BlendPiece(PieceImage(b, SlotCompanionBottomRight), x + W - PieceW(b, SlotCompanionBottomRight),
             y + H - PieceH(b, SlotCompanionBottomRight), INT64_MAX, INT64_MAX, cache, bits);
}

// `r` moved by the node's top-left corner and cut to the node, in 64 bits: layer bounds may lie
// anywhere in the int32 range.
win::RECT OffsetAndClip(const win::RECT& r, const win::RECT& node) {
  const geo::Rect n = geo::Rect::From(node);
  return geo::Rect::From(r).Offset(n.left, n.top).Intersect(n).To<win::RECT>();
}

}  // namespace

void CompositeLayers(BufferImage* base) {
  ImageCall call(base);
  if (!call) return;
  BufferImage* cacheImage = base->layerCache;
  if (imageSubSystem.driver != DriverGDI || !cacheImage || base->layersDirty != 1) return;
  if (!IsBufferImage(cacheImage) || !cacheImage->node || !base->node) return;
  const BufferNode& cache = *cacheImage->node;
  SuperBuffer& cacheBuffer = *cache.buffer;
  SuperBuffer& baseBuffer = *base->node->buffer;
  const BufferBits cacheBits(cacheBuffer);
  if (!cacheBits.bits) return;

  for (auto it = base->layers.rbegin(); it != base->layers.rend(); ++it) {
    if (!it->image) continue;
    if (it->isBorder) {
      const auto* border = static_cast<const BorderImage*>(it->image);
      if (IsBorderImage(border)) BlendBorderLayer(*border, *it, cache, cacheBits);
    } else {
      BlendPiece(static_cast<const BufferImage*>(it->image), it->x, it->y, INT64_MAX, INT64_MAX,
                 cache, cacheBits);
    }
  }

  const win::RECT from = OffsetAndClip(base->layerBounds, cache.rect);
  const win::RECT to = OffsetAndClip(base->layerBounds, base->node->rect);
  win::HGDIOBJ previousBase = win::SelectObject(baseBuffer.dc, SurfaceBitmap(baseBuffer));
  win::HGDIOBJ previousCache = win::SelectObject(cacheBuffer.dc, SurfaceBitmap(cacheBuffer));
  if (!win::IsRectEmpty(&from) && !win::IsRectEmpty(&to)) {
    CallGdiAlphaBlend(baseBuffer.dc, to.left, to.top, to.right - to.left, to.bottom - to.top,
                      cacheBuffer.dc, from.left, from.top, from.right - from.left, from.bottom - from.top,
                      win::BLENDFUNCTION{win::AC_SRC_OVER, 0, 255, win::AC_SRC_ALPHA});
  }
  const win::COLORREF oldBackground = win::SetBkColor(cacheBuffer.dc, 0);
  win::ExtTextOutA(cacheBuffer.dc, 0, 0, win::ETO_OPAQUE, &cache.rect, "", 0, nullptr);
  if (oldBackground != win::CLR_INVALID) win::SetBkColor(cacheBuffer.dc, oldBackground);
  if (previousCache) win::SelectObject(cacheBuffer.dc, previousCache);
  if (previousBase) win::SelectObject(baseBuffer.dc, previousBase);
  base->layersDirty = 0;
}

}  // namespace qv
