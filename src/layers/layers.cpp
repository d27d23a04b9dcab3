// The layer list of an image: adding, moving and removing layers, and their common bounds.
#include "layers/layers.h"

#include <algorithm>

#include "border/border.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "layers/layers_internal.h"

namespace qv {

namespace {

// Composites, then drops the newest layer of the kind (`all` false) or every layer of the kind.
void RemoveLayers(BufferImage* base, uint8_t isBorder, bool all) {
  CompositeLayers(base);
  auto& layers = base->layers;
  if (all) {
    layers.remove_if([&](const Layer& l) { return l.isBorder == isBorder; });
  } else {
    for (auto it = layers.end(); it != layers.begin();) {
      --it;
      if (it->isBorder == isBorder) {
        layers.erase(it);
        break;
      }
    }
  }
  UpdateLayerBounds(base);
}

// The base's cache, made with the first layer: an image of the base's size, cleared.
bool EnsureLayerCache(BufferImage* base) {
  if (base->layerCache) return true;
  BufferImage* cache = CreateBufferImage(base->width, base->height);
  if (!cache) return false;
  // A new image holds whatever its place held before; a cache that is blended onto the base
  // must start transparent (a fill with colour 0 would leave it as it is).
  ClearBufferImage(cache);
  base->layerCache = OwnImage(cache);  // goes with the base, never freed by a caller
  return true;
}

Layer& FindOrAppendLayer(BufferImage* base, void* image) {
  for (Layer& l : base->layers) {
    if (l.image == image) return l;
  }
  return base->layers.emplace_back();
}

bool IsRemoval(const void* layer) { return layer == nullptr || intptr_t(layer) == -1; }

}  // namespace

int32_t SetBufferImageLayer(BufferImage* base, BufferImage* layer, int32_t x, int32_t y) try {
  ImageCall call(base);
  if (!call) return 0;
  if (IsRemoval(layer)) {
    RemoveLayers(base, 0, layer != nullptr);
    return 1;
  }
  if (intptr_t(layer) < 0) return 0;
  if (!IsBufferImage(layer) || layer->magic != kBufferImageMagic) return 0;
  if (!EnsureLayerCache(base)) return 0;
  Layer& l = FindOrAppendLayer(base, layer);
  l.image = layer;
  l.x = x;
  l.y = y;
  l.width = BufferImageWidth(layer);
  l.height = BufferImageHeight(layer);
  l.isBorder = 0;
  WatchLayerImage(base, layer, &UpdateLayerBounds);  // freeing the layer takes it out again
  UpdateLayerBounds(base);
  return 1;
} catch (...) {
  return 0;
}

int32_t SetBorderImageLayer(BufferImage* base, BorderImage* layer, int32_t x, int32_t y,
                            int32_t width, int32_t height) try {
  ImageCall call(base);
  if (!call) return 0;
  if (IsRemoval(layer)) {
    RemoveLayers(base, 1, layer != nullptr);
    return 1;
  }
  if (intptr_t(layer) < 0) return 0;
  if (!IsBorderImage(layer) || layer->magic != kBorderImageMagic || layer->hasCompanion != 1) {
    return 0;
  }
  if (!EnsureLayerCache(base)) return 0;
  Layer& l = FindOrAppendLayer(base, layer);
  l.image = layer;
  l.x = x;
  l.y = y;
  l.width = width;
  l.height = height;
  l.isBorder = 1;
  UpdateLayerBounds(base);
  return 1;
} catch (...) {
  return 0;
}

void UpdateLayerBounds(BufferImage* base) {
  ImageCall call(base);
  if (!call || base->layers.empty()) return;
  // Wide arithmetic: a layer near the int32 limits must not wrap around.
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  for (const Layer& l : base->layers) {
    const int64_t x = l.x, y = l.y, r = int64_t(l.x) + l.width, b = int64_t(l.y) + l.height;
    if (first) {
      left = x, top = y, right = r, bottom = b;
      first = false;
    }
    if (x > left && x <= right) left = x;
    if (r < right && r >= left) right = r;
    if (y > top && y <= bottom) top = y;
    if (b < bottom && b >= top) bottom = b;
  }
  auto narrow = [](int64_t v) {
    return win::LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  base->layerBounds = win::RECT{narrow(left), narrow(top), narrow(right), narrow(bottom)};
}

}  // namespace qv
