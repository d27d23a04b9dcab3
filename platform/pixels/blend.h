// Drawing one surface into another: scaled source-over blends and same-format copies. Callers
// give rectangles in their own terms; clipping to the destination surface happens here.
#pragma once

#include <cstdint>

#include "geometry/rect.h"
#include "pixels/over.h"
#include "pixels/surface.h"

namespace pixels {

// Blends the rectangle `source` of `src` over the destination box `box` of `dst` at constant
// `alpha`, scaling by nearest-neighbour sampling (sampler.h) when the sizes differ. Only the
// part of the box inside `dst` is written; the box may lie anywhere. `source` must be non-empty
// and lie inside `src`, and `box` must be non-empty and at most 2^32 pixels a side: otherwise
// nothing is drawn and the result is false. `src` and `dst` may be one surface, overlapping rectangles included (the source is
// read first).
bool BlendNearest(const Surface& dst, const geo::Rect& box, const Surface& src,
                  const geo::Rect& source, std::uint8_t alpha);

// Blends a w x h block from (sx, sy) of `src` over (dx, dy) of `dst` at `alpha` (the kernel of
// over.h); both blocks must lie inside their surfaces and must not share memory.
inline void BlendPixels(const Surface& dst, std::int64_t dx, std::int64_t dy, const Surface& src, std::int64_t sx,
                        std::int64_t sy, std::int64_t w, std::int64_t h, std::uint8_t alpha) {
  BlendRectOver(dst.Row(std::int32_t(dy)) + dx, dst.rowStep, src.Row(std::int32_t(sy)) + sx, src.rowStep,
                std::int32_t(w), std::int32_t(h), alpha);
}

// Copies a w x h block from (sx, sy) of `src` to (dx, dy) of `dst`; both blocks must lie inside
// their surfaces (the caller clips). Overlapping blocks of one surface are moved safely.
void CopyPixels(const Surface& dst, std::int32_t dx, std::int32_t dy, const Surface& src,
                std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h);

// Stores into a w x h block at (dx, dy) of `dst` the block at (sx, sy) of `src` blended at
// `alpha` over the opaque colour `backdrop` (premultiplied, alpha 255): exactly what filling the
// block with the colour and then blending would leave, in one pass. Both blocks must lie inside
// their surfaces and must not share memory.
void BlendOverBackdrop(const Surface& dst, std::int32_t dx, std::int32_t dy, const Surface& src,
                       std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                       std::uint8_t alpha, std::uint32_t backdrop);

}  // namespace pixels
