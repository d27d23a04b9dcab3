// Internal to the compositing pass.
#pragma once

#include <cstdint>

namespace qv {

// Pieces (layer images and border companion pieces) the compositing pass has placed since start,
// visible or not. Tests read it to bound the work of one pass; the code never looks at it.
int64_t LayerPiecesPlaced();

}  // namespace qv
