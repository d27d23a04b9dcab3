// Drawing between images: the unscaled copy, the stretched blend, and moving a source out of a
// Direct2D surface it shares with its destination.
//
// Every rectangle is worked out first, in buffer pixels, clipped to both nodes; the surface only
// receives the result. So both drivers touch the same pixels and none outside the destination.
#include <algorithm>

#include "geometry/rect.h"
#include "geometry/round.h"
#include "imagecore/imagecore.h"
#include "imagecore/mask_registry.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/layer_target.h"
#include "imagecore/backend.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"

namespace qv {

namespace {

using geo::Rect;

// Nearest integer, halves to even; bounded far outside any surface so that the sums and
// differences of the clipping below stay exact in 64 bits.
std::int64_t RoundCoordinate(float v) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  return geo::RoundClamped(v, -kLimit, kLimit);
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
  // Images in different buffers (the usual draw), or a driver that draws within one surface, move
  // nothing: answered here, without the call.
  if (before && dst &&
      (before->buffer != dst->buffer || !BackendOf(*dst->buffer).RelocatesSharedSource()))
    return {before, dst};
  BufferNode* src = RelocateSharedSource(source, dst);
  if (!src) return {};
  if (source == destination && src != before) return {before, source->node};
  return {src, dst};
}

}  // namespace

void CopyNodePixels(BufferNode* from, BufferNode* to) {
  if (!from || !to) return;
  SuperBufferLock lock;
  const SuperBuffer& a = *from->buffer;
  const SuperBuffer& b = *to->buffer;
  const Rect area = Rect::FromSize(from->rect.left, from->rect.top, NodeWidth(to), NodeHeight(to));
  BackendOf(b).Copy(a, area, b, to->rect.left, to->rect.top);
}

BufferNode* RelocateSharedSource(BufferImage* source, BufferNode* destinationNode) {
  BufferNode* src = source->node;
  if (!src || !destinationNode) return src;
  SuperBuffer* shared = src->buffer;
  if (shared != destinationNode->buffer || !BackendOf(*shared).RelocatesSharedSource()) return src;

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
                             std::int32_t destX, std::int32_t destY) try {
  ImageCall call(source, destination);
  if (!call) return 0;
  const DrawNodes nodes = ResolveNodes(source, destination);
  if (!nodes.src || !nodes.dst) return 0;
  const Rect src = Rect::From(nodes.src->rect);
  const Rect dst = Rect::From(nodes.dst->rect);

  const std::int64_t sx = std::max(sourceX, 0);
  const std::int64_t sy = std::max(sourceY, 0);
  std::int64_t w = width;
  std::int64_t h = height;
  if (w == 0 || sx + w > src.Width()) w = src.Width() - sx;
  if (h == 0 || sy + h > src.Height()) h = src.Height() - sy;

  Rect r = Rect::FromSize(src.left + sx, src.top + sy, w, h);
  if (destX < 0) r.left -= destX;
  if (destY < 0) r.top -= destY;
  const Rect s = r.Intersect(src);
  const Rect t = Rect::FromSize(dst.left + destX, dst.top + destY, w, h).Intersect(dst);
  // S is never smaller than T by construction; the bound keeps every read inside the source.
  const std::int64_t cw = std::min(t.Width(), s.Width());
  const std::int64_t ch = std::min(t.Height(), s.Height());
  if (cw <= 0 || ch <= 0) return 0;

  const SuperBuffer& db = *nodes.dst->buffer;
  BackendOf(db).Copy(*nodes.src->buffer, Rect::FromSize(s.left, s.top, cw, ch), db, t.left, t.top);
  return 0;
} catch (...) {
  return 0;
}

namespace {

bool Small(std::int64_t v) { return v > -detail::kExactLimit && v < detail::kExactLimit; }

}  // namespace

namespace detail {

// The scaled form, all arithmetic in float32 (round: nearest, halves to even).
bool ClipScaled(const Rect& src, const Rect& dst, float sourceX, float sourceY, float sourceWidth,
                float sourceHeight, float destX, float destY, float destWidth, float destHeight,
                StretchClip& out) {
  Rect r;
  r.left = RoundCoordinate(float(src.left) + sourceX);
  r.top = RoundCoordinate(float(src.top) + sourceY);
  r.right = RoundCoordinate(float(r.left) + sourceWidth);
  r.bottom = RoundCoordinate(float(r.top) + sourceHeight);
  if (destX < 0) r.left = RoundCoordinate(float(r.left) - sourceWidth * (destX / destWidth));
  if (destY < 0) r.top = RoundCoordinate(float(r.top) - sourceHeight * (destY / destHeight));
  float e = float(dst.left) + destX + destWidth;
  if (float(dst.right) < e) {
    r.right = RoundCoordinate(float(r.right) - sourceWidth * ((e - float(dst.right)) / destWidth));
  }
  e = float(dst.top) + destY + destHeight;
  if (float(dst.bottom) < e) {
    r.bottom = RoundCoordinate(float(r.bottom) - sourceHeight * ((e - float(dst.bottom)) / destHeight));
  }
  out.s = r.Intersect(src);

  Rect d;
  d.left = RoundCoordinate(float(dst.left) + destX);
  d.top = RoundCoordinate(float(dst.top) + destY);
  d.right = RoundCoordinate(float(d.left) + destWidth);
  d.bottom = RoundCoordinate(float(d.top) + destHeight);
  out.t = d.Intersect(dst);
  return !out.s.Empty() && !out.t.Empty();
}

}  // namespace detail

namespace {

using detail::StretchClip;

// Runs inside the caller's ImageCall, which holds SuperBufferMutex: no second hold is taken. The
// coordinates are the public operation's; they count as float32 values.
std::int32_t DrawStretched(BufferImage* source, std::int32_t sourceX, std::int32_t sourceY,
                           std::int32_t sourceWidth, std::int32_t sourceHeight, BufferImage* destination,
                           std::int32_t destX, std::int32_t destY, std::int32_t destWidth,
                           std::int32_t destHeight, std::int32_t alpha) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  const DrawNodes nodes = ResolveNodes(source, destination);
  if (!nodes.src || !nodes.dst) return 0;
  const Rect src = Rect::From(nodes.src->rect);
  const Rect dst = Rect::From(nodes.dst->rect);

  // Defaults from src's size, which an int32 holds exactly, as a float32 holds it below 2^24.
  if (sourceWidth < 0) sourceWidth = std::int32_t(src.Width());
  if (destWidth < 0) destWidth = std::int32_t(src.Width());
  if (sourceHeight < 0) sourceHeight = std::int32_t(src.Height());
  if (destHeight < 0) destHeight = std::int32_t(src.Height());
  // A zero-sized destination covers no pixel; stop before the proportions divide by it.
  if (destWidth == 0 || destHeight == 0) return 0;

  StretchClip clip;
  const bool small = Small(sourceX) && Small(sourceY) && Small(sourceWidth) && Small(sourceHeight) && Small(destX) &&
                     Small(destY) && Small(destWidth) && Small(destHeight) && Small(src.left) && Small(src.top) &&
                     Small(dst.right) && Small(dst.bottom) && Small(src.right) && Small(src.bottom);
  bool covers;
  if (small && sourceWidth == destWidth && sourceHeight == destHeight) {
    covers = detail::ClipUnscaled(src, dst, sourceX, sourceY, sourceWidth, sourceHeight, destX, destY, clip);
  } else if (small && detail::DestinationInside(dst, destX, destY, destWidth, destHeight)) {
    covers = detail::ClipInside(src, dst, sourceX, sourceY, sourceWidth, sourceHeight, destX, destY, destWidth,
                                destHeight, clip);
  } else {
    covers = detail::ClipScaled(src, dst, float(sourceX), float(sourceY), float(sourceWidth), float(sourceHeight),
                                float(destX), float(destY), float(destWidth), float(destHeight), clip);
  }
  if (!covers) return 0;
  const Rect& s = clip.s;
  const Rect& t = clip.t;

  const std::uint8_t a = static_cast<std::uint8_t>(alpha & 0xFF);
  const SuperBuffer& sb = *nodes.src->buffer;
  const SuperBuffer& db = *nodes.dst->buffer;
  const Backend& backend = BackendOf(db);
  // A mask that is no longer live (or a region in its place) is no mask.
  if (const MaskObject* mask = destination->mask ? LiveMaskObject(destination->mask, MaskKind::Opacity) : nullptr) {
    backend.MaskFill(sb, s, db, t, dst, *mask, a);
  } else {
    backend.Blend(sb, s, db, t, a);
  }
  return 0;
}

}  // namespace

std::int32_t DrawBufferImageStretched(BufferImage* source, std::int32_t sourceX,
                                      std::int32_t sourceY, std::int32_t sourceWidth,
                                      std::int32_t sourceHeight, BufferImage* destination,
                                      std::int32_t destX, std::int32_t destY,
                                      std::int32_t destWidth, std::int32_t destHeight,
                                      std::int32_t alpha) try {
  ImageCall call(source, destination);
  if (!call) return 0;
  if (!destination->layers.empty() && destination->layerCache) {
    if (sourceWidth < 0) sourceWidth = source->width;
    if (destWidth < 0) destWidth = source->width;
    if (sourceHeight < 0) sourceHeight = source->height;
    if (destHeight < 0) destHeight = source->height;
    destination = LayerDrawTarget(destination, destX, destY, destWidth, destHeight);
    if (!destination) return 1;
  }
  DrawStretched(source, sourceX, sourceY, sourceWidth, sourceHeight, destination, destX, destY, destWidth,
                destHeight, alpha);
  return 0;
} catch (...) {
  return 0;
}

}  // namespace qv
