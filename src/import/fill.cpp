// Rectangle fills: opaque colours replace the pixels, translucent ones blend over them, alpha 0
// changes nothing.
#include "geometry/rect.h"
#include "imagecore/imagecore.h"
#include "imagecore/layer_target.h"
#include "imagecore/backend.h"
#include "import/import.h"

namespace qv {

namespace {

// The rectangle (left, top, right, bottom) in image coordinates moved into the node and cut to
// it; 64-bit, so coordinates near the int32 limits cannot wrap into the image.
geo::Rect ClipToNode(const BufferNode& node, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const geo::Rect r = geo::Rect::From(node.rect);
  return geo::Rect{left, top, right, bottom}.Offset(r.left, r.top).Intersect(r);
}

// With SuperBufferLock held.
void FillArea(const BufferNode& node, const geo::Rect& area, uint32_t colour) {
  if (area.Empty()) return;
  BackendOf(*node.buffer).Fill(*node.buffer, area, colour);
}

void FillImage(BufferImage* image, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t colour) {
  SuperBufferLock lock;
  BufferNode* node = image->node;
  if (!node || !node->buffer) return;
  if (width < 0) width = node->rect.right - node->rect.left;
  if (height < 0) height = node->rect.bottom - node->rect.top;
  FillArea(*node, ClipToNode(*node, x, y, int64_t(x) + width, int64_t(y) + height), colour);
}

}  // namespace

int32_t FillBufferImageRect(BufferImage* image, int32_t x, int32_t y, int32_t width,
                            int32_t height, uint32_t colour) try {
  ImageCall call(image);
  if (!call) return 0;
  BufferImage* target = image;
  if (!image->layers.empty() && image->layerCache) {
    if (width < 0) width = image->width;
    if (height < 0) height = image->height;
    target = LayerDrawTarget(image, x, y, width, height);
    if (!target) return 1;
  }
  FillImage(target, x, y, width, height, colour);
  return 0;
} catch (...) {
  return 0;
}

int32_t FillBufferImageBounds(BufferImage* image, const win::RECT& rect, uint32_t colour) try {
  ImageCall call(image);
  if (!call) return 0;
  BufferNode* node = image->node;
  if (!node || !node->buffer) return 0;
  FillArea(*node, ClipToNode(*node, rect.left, rect.top, rect.right, rect.bottom), colour);
  return 0;
} catch (...) {
  return 0;
}

}  // namespace qv
