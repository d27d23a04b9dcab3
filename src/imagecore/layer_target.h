// Where a drawing into an image with layers lands: the one rule shared by the stretched draw and
// the rectangle fill.
#pragma once

#include <cstdint>

#include "imagecore/records.h"

namespace qv {

// For a drawing of (x, y, width, height) in image coordinates (sizes already defaulted): the
// image itself when it has no layers or no layer cache; nullptr when the rectangle lies wholly
// outside layerBounds (skipped, nothing changes); otherwise its layerCache, after marking the
// layers dirty. The comparisons are in 64 bits and treat the bounds' right and bottom edges as
// touching.
BufferImage* LayerDrawTarget(BufferImage* image, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height);

}  // namespace qv
