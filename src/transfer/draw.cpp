// Drawing between images: the unscaled copy, the stretched blend, and moving a source out of a
// Direct2D surface it shares with its destination.
//
// Every rectangle is worked out first, in buffer pixels, clipped to both nodes; the driver only
// receives the result. So both drivers touch the same pixels and none outside the destination.
#include <algorithm>
#include <cmath>

#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"

namespace qv {

namespace {

// Coordinates are worked in 64 bits so that no argument can overflow; node rectangles are small.
struct Box {
  std::int64_t left, top, right, bottom;
  std::int64_t Width() const { return right - left; }
  std::int64_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
};

Box BoxOf(const win::RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// IntersectRect: an empty result is (0, 0, 0, 0).
Box Intersect(const Box& a, const Box& b) {
  Box r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom)};
  if (r.Empty()) return {0, 0, 0, 0};
  return r;
}

// Nearest integer, halves to even; bounded so that the conversion is always defined.
std::int64_t RoundEven(float v) {
  if (std::isnan(v)) return 0;
  constexpr float kLimit = 1073741824.0f;  // 2^30, far outside any surface
  return static_cast<std::int64_t>(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
}

std::int32_t NodeWidth(const BufferNode* n) { return n->rect.right - n->rect.left; }
std::int32_t NodeHeight(const BufferNode* n) { return n->rect.bottom - n->rect.top; }

// The nodes a drawing reads from and writes to, after any relocation. Drawing an image into
// itself under Direct2D moves it, then reads the old leaf (its pixels are still there: nothing
// was allocated since) and writes the new one, which is what GDI does in place.
struct DrawNodes {
  BufferNode* src = nullptr;
  BufferNode* dst = nullptr;
};

DrawNodes ResolveNodes(BufferImage* source, BufferImage* destination) {
  BufferNode* dst = destination->node;
  BufferNode* before = source->node;
  BufferNode* src = RelocateSharedSource(source, dst);
  if (!src) return {};
  if (source == destination && src != before) return {before, source->node};
  return {src, dst};
}

// Select for one call, put back in reverse order (both DCs may be one).
class SelectPair {
 public:
  SelectPair(const SuperBuffer& src, const SuperBuffer& dst)
      : srcDc_(src.dc), dstDc_(dst.dc) {
    srcOld_ = win::SelectObject(srcDc_, SurfaceBitmap(src));
    dstOld_ = win::SelectObject(dstDc_, SurfaceBitmap(dst));
  }
  ~SelectPair() {
    win::SelectObject(dstDc_, dstOld_);
    win::SelectObject(srcDc_, srcOld_);
  }
  SelectPair(const SelectPair&) = delete;
  SelectPair& operator=(const SelectPair&) = delete;

 private:
  win::HDC srcDc_, dstDc_;
  win::HGDIOBJ srcOld_, dstOld_;
};

// The mask covers the destination image, so it is sampled at T in image coordinates.
void FillMaskedRect(const SuperBuffer& src, const SuperBuffer& dst, const MaskObject& mask,
                    const Box& s, const Box& t, const Box& dstNode, float opacity) {
  // Unscaled by nature: the brush is the whole source surface, moved so S lands on T.
  const D2DRef brush = _D2D_CreateBitmapBrush(SurfaceTarget(src));
  if (!brush) return;
  _D2D_SetBrushOffset(brush, float(t.left - s.left), float(t.top - s.top));
  _D2D_SetBrushOpacity(brush, opacity);
  const d2d::D2D1_RECT_F rect{float(t.left), float(t.top), float(t.right), float(t.bottom)};
  const d2d::D2D1_RECT_F inMask{float(t.left - dstNode.left), float(t.top - dstNode.top),
                                float(t.right - dstNode.left), float(t.bottom - dstNode.top)};
  _D2D_FillMask(SurfaceTarget(dst), mask.target, brush, rect, inMask);
  _D2D_Release(brush);
}

}  // namespace

void CopyNodePixels(BufferNode* from, BufferNode* to) {
  if (!from || !to) return;
  SuperBufferLock lock;
  const SuperBuffer& a = *from->buffer;
  const SuperBuffer& b = *to->buffer;
  if (imageSubSystem.driver == DriverDirect2D) {
    _D2D_CopyRect(SurfaceTarget(a), float(from->rect.left), float(from->rect.top),
                  float(NodeWidth(from)), float(NodeHeight(from)), SurfaceTarget(b),
                  float(to->rect.left), float(to->rect.top));
    return;
  }
  SelectPair selected(a, b);
  win::BitBlt(b.dc, to->rect.left, to->rect.top, NodeWidth(to), NodeHeight(to), a.dc,
              from->rect.left, from->rect.top, win::SRCCOPY);
}

BufferNode* RelocateSharedSource(BufferImage* source, BufferNode* destinationNode) {
  BufferNode* src = source->node;
  if (!src || !destinationNode) return src;
  SuperBuffer* shared = src->buffer;
  if (!shared->isDirect2D || shared != destinationNode->buffer) return src;

  SuperBufferLock lock;
  shared->enabled = 0;
  BufferNode* moved = AllocateBufferNode(NodeWidth(src), NodeHeight(src));
  shared->enabled = 1;
  if (!moved) return nullptr;
  CopyNodePixels(src, moved);
  moved->owner = src->owner;
  source->node = moved;
  ReleaseBufferNode(src);
  return moved;
}

std::int32_t DrawBufferImage(BufferImage* source, std::int32_t sourceX, std::int32_t sourceY,
                             std::int32_t width, std::int32_t height, BufferImage* destination,
                             std::int32_t destX, std::int32_t destY) {
  if (!source || !destination) return 0;
  SuperBufferLock lock;
  const DrawNodes nodes = ResolveNodes(source, destination);
  if (!nodes.src || !nodes.dst) return 0;
  const Box src = BoxOf(nodes.src->rect);
  const Box dst = BoxOf(nodes.dst->rect);

  const std::int64_t sx = std::max(sourceX, 0);
  const std::int64_t sy = std::max(sourceY, 0);
  std::int64_t w = width;
  std::int64_t h = height;
  if (w == 0 || sx + w > src.Width()) w = src.Width() - sx;
  if (h == 0 || sy + h > src.Height()) h = src.Height() - sy;

  Box r{src.left + sx, src.top + sy, src.left + sx + w, src.top + sy + h};
  if (destX < 0) r.left -= destX;
  if (destY < 0) r.top -= destY;
  const Box s = Intersect(r, src);
  const Box d{dst.left + destX, dst.top + destY, dst.left + destX + w, dst.top + destY + h};
  const Box t = Intersect(d, dst);
  // S is never smaller than T by construction; the bound keeps every read inside the source.
  const std::int64_t cw = std::min(t.Width(), s.Width());
  const std::int64_t ch = std::min(t.Height(), s.Height());
  if (cw <= 0 || ch <= 0) return 0;

  const SuperBuffer& sb = *nodes.src->buffer;
  const SuperBuffer& db = *nodes.dst->buffer;
  if (imageSubSystem.driver == DriverDirect2D) {
    _D2D_CopyRect(SurfaceTarget(sb), float(s.left), float(s.top), float(cw), float(ch),
                  SurfaceTarget(db), float(t.left), float(t.top));
  } else {
    SelectPair selected(sb, db);
    win::BitBlt(db.dc, int(t.left), int(t.top), int(cw), int(ch), sb.dc, int(s.left), int(s.top),
                win::SRCCOPY);
  }
  return 0;
}

namespace {

std::int32_t DrawStretched(BufferImage* source, float sourceX, float sourceY, float sourceWidth,
                           float sourceHeight, BufferImage* destination, float destX, float destY,
                           float destWidth, float destHeight, std::int32_t alpha) {
  ImageSubSystem& sys = imageSubSystem;
  SuperBufferLock lock;
  const DrawNodes nodes = ResolveNodes(source, destination);
  if (!nodes.src || !nodes.dst) return 0;
  const Box src = BoxOf(nodes.src->rect);
  const Box dst = BoxOf(nodes.dst->rect);

  if (sourceWidth < 0) sourceWidth = float(src.Width());
  if (destWidth < 0) destWidth = float(src.Width());
  if (sourceHeight < 0) sourceHeight = float(src.Height());
  if (destHeight < 0) destHeight = float(src.Height());
  // A zero-sized destination covers no pixel; stop before the proportions divide by it.
  if (destWidth == 0 || destHeight == 0) return 0;

  Box r;
  r.left = RoundEven(float(src.left) + sourceX);
  r.top = RoundEven(float(src.top) + sourceY);
  r.right = RoundEven(float(r.left) + sourceWidth);
  r.bottom = RoundEven(float(r.top) + sourceHeight);
  if (destX < 0) r.left = RoundEven(float(r.left) - sourceWidth * (destX / destWidth));
  if (destY < 0) r.top = RoundEven(float(r.top) - sourceHeight * (destY / destHeight));
  float e = float(dst.left) + destX + destWidth;
  if (float(dst.right) < e) {
    r.right = RoundEven(float(r.right) - sourceWidth * ((e - float(dst.right)) / destWidth));
  }
  e = float(dst.top) + destY + destHeight;
  if (float(dst.bottom) < e) {
    r.bottom = RoundEven(float(r.bottom) - sourceHeight * ((e - float(dst.bottom)) / destHeight));
  }
  const Box s = Intersect(r, src);

  Box d;
  d.left = RoundEven(float(dst.left) + destX);
  d.top = RoundEven(float(dst.top) + destY);
  d.right = RoundEven(float(d.left) + destWidth);
  d.bottom = RoundEven(float(d.top) + destHeight);
  const Box t = Intersect(d, dst);
  if (s.Empty() || t.Empty()) return 0;

  const std::uint8_t a = static_cast<std::uint8_t>(alpha & 0xFF);
  const SuperBuffer& sb = *nodes.src->buffer;
  const SuperBuffer& db = *nodes.dst->buffer;
  if (sys.driver == DriverDirect2D) {
    const float opacity = float(a) / 255.0f;
    if (destination->mask && destination->mask->target) {
      FillMaskedRect(sb, db, *destination->mask, s, t, dst, opacity);
    } else {
      _D2D_DrawBitmapRect(SurfaceTarget(sb), int(s.left), int(s.top), int(s.Width()),
                          int(s.Height()), SurfaceTarget(db), int(t.left), int(t.top),
                          int(t.Width()), int(t.Height()), opacity);
    }
  } else if (sys.gdiAlphaBlend) {
    SelectPair selected(sb, db);
    sys.gdiAlphaBlend(db.dc, int(t.left), int(t.top), int(t.Width()), int(t.Height()), sb.dc,
                      int(s.left), int(s.top), int(s.Width()), int(s.Height()),
                      win::BlendFunctionFromDword((win::DWORD{a} << 16) | 0x01000000u));
  }
  return 0;
}

}  // namespace

std::int32_t DrawBufferImageStretched(BufferImage* source, std::int32_t sourceX,
                                      std::int32_t sourceY, std::int32_t sourceWidth,
                                      std::int32_t sourceHeight, BufferImage* destination,
                                      std::int32_t destX, std::int32_t destY,
                                      std::int32_t destWidth, std::int32_t destHeight,
                                      std::int32_t alpha) {
  if (!source || !destination) return 0;
  if (!destination->layers.empty() && destination->layerCache) {
    if (sourceWidth < 0) sourceWidth = source->width;
    if (destWidth < 0) destWidth = source->width;
    if (sourceHeight < 0) sourceHeight = source->height;
    if (destHeight < 0) destHeight = source->height;
    const win::RECT& b = destination->layerBounds;
    if (std::int64_t{destX} + destWidth < b.left || std::int64_t{destY} + destHeight < b.top ||
        destX > b.right || destY > b.bottom) {
      return 1;
    }
    destination->layersDirty = 1;
    destination = destination->layerCache;
  }
  DrawStretched(source, float(sourceX), float(sourceY), float(sourceWidth), float(sourceHeight),
                destination, float(destX), float(destY), float(destWidth), float(destHeight),
                alpha);
  return 0;
}

}  // namespace qv
