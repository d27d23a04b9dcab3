// Region objects: GDI regions (sets of pixels made of rectangles) kept in the subsystem's `masks`
// list, for the GDI driver only. Under Direct2D every operation fails (0 / nullptr).
//
// A region handle is its MaskObject element. Regions made here belong to the subsystem; release
// one with FreeRegion. Stale, foreign and mask (not region) handles make every call fail.
#pragma once

#include <cstdint>

#include <quorvane/quorvane.h>  // the combine modes and the public operations

namespace qv {

struct MaskObject;
struct BorderImage;

// Combine modes of CombineRegion (RegionAnd, RegionCopy, RegionDiff, RegionOr, RegionXor):
// quorvane.h.

// The rectangle (0, 0, width, height) as a new region; nullptr when a size is 0 or less.
MaskObject* CreateRegion(int32_t width, int32_t height);

// dest = source1 <mode> source2 (source2 unused by RegionCopy; dest may be a source). 1 on
// success, an empty result included; 0 for a missing or bad handle or an unknown mode (dest is
// then unchanged).
int32_t CombineRegion(MaskObject* dest, MaskObject* source1, MaskObject* source2, int32_t mode);

// Moves the region by (dx, dy). 1 on success, else 0.
int32_t OffsetRegion(MaskObject* region, int32_t dx, int32_t dy);

// The outer shape of `border` drawn at width x height: the full rectangle with the transparent
// parts of the border's companion pieces cut out, the edge pieces repeated along their edges.
// Needs a border made by CreateBorderImageFromRect with a companion. A new region, or nullptr
// (also for a width or height above kMaxBorderRegionExtent).
constexpr int32_t kMaxBorderRegionExtent = 1 << 16;
MaskObject* CreateBorderRegion(BorderImage* border, int32_t width, int32_t height);

// Deletes the region and takes it out of `masks`; the handle is dead afterwards. 1, or 0 for
// anything that is not a live region (opacity masks are left alone) and for the outlines a border
// keeps for its pieces.
int32_t FreeRegion(MaskObject* region);

}  // namespace qv
