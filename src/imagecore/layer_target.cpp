/*
 * Picks the image a drawing goes to and flags stale layers on the way.
 */
#include "imagecore/layer_target.h"

namespace qv {

BufferImage* LayerDrawTarget(BufferImage* image, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height) {
  if (image->layers.empty() || !image->layerCache) return image;
  const win::RECT& b = image->layerBounds;
  // Widening first keeps x + width from overflowing; with left 10, x 0 and width 10 still touches.
  if (std::int64_t{x} + width < b.left || std::int64_t{y} + height < b.top || x > b.right || y > b.bottom) {
    return nullptr;
  }
  image->layersDirty = 1;
  return image->layerCache;
}

}  // namespace qv
