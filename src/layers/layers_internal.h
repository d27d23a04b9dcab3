// Internal to the layers: their bounds and their compositing.
#pragma once

#include "layers/layers.h"

namespace qv {

// Recomputes base->layerBounds from the layers: their common area, where they overlap. Leaves the
// bounds unchanged when there are no layers.
void UpdateLayerBounds(BufferImage* base);

// GDI driver, with a dirty cache: brings the layers into the cache, blends the cache over the base
// inside the layer bounds, clears the cache and marks it clean. Nothing happens otherwise.
void CompositeLayers(BufferImage* base);

// Pieces (layer images and border companion pieces) the compositing pass has placed since start,
// visible or not. Tests read it to bound the work of one pass; the code never looks at it.
int64_t LayerPiecesPlaced();

}  // namespace qv
