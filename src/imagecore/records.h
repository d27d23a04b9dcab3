// The image subsystem's records: the global state, SuperBuffers and their packing-tree nodes,
// image handles and their layers.
//
// Elements never move: lists are std::list, and packing-tree nodes sit in a StableStore (blocks,
// append-only), so pointers to elements stay valid while others are appended or erased, a walk
// may go on while the allocator appends a buffer or a node, and a handle is simply the address of
// its element. superBuffers, bufferImages and every
// field of a SuperBuffer or BufferNode are read and changed only with SuperBufferMutex held
// (SuperBufferLock, imagecore.h), except where a field's comment says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>

#include <quorvane/quorvane.h>  // the public operations, flags and records

#include "d2dmodule/d2d.h"  // D2DRef
#include "gdi/gdi.h"        // HDC, HBITMAP, HRGN, RECT, GdiAlphaBlendProc
#include "runtime/image.h"  // rt::ImageHandle
#include "kernel/kernel.h"   // CRITICAL_SECTION, HMODULE
#include "pixels/surface.h"  // pixels::Surface
#include "imagecore/record_pool.h"
#include "imagecore/stable_store.h"

namespace qv {

// ---------------------------------------------------------------------------------------------
// Rendering driver (RenderingDriver, DriverNone, DriverGDI, DriverDirect2D: quorvane.h)
// Direct2D is offered only from this OSVersionCode on.
constexpr std::int32_t kDirect2DMinVersionCode = 70;

constexpr std::int32_t kBufferImageMagic = 1337;
constexpr std::int32_t kBorderImageMagic = 1338;

struct SuperBuffer;
struct BufferNode;
struct BufferImage;
struct BorderImage;  // border/border.h
class Backend;      // imagecore/backend.h

// ---------------------------------------------------------------------------------------------
// Mask and region objects: elements of ImageSubSystem::masks; the handle is the element's address.
// Exactly one field is set: an opacity mask holds `image` (DriverGDI: a 32-bit runtime image, black
// with the source alpha) or `target` (DriverDirect2D: an A8 bitmap render target); a region object
// holds `region`. The subsystem owns the object for the rest of the run.
struct MaskObject {
  rt::ImageHandle image = 0;
  D2DRef target = 0;
  win::HRGN region = nullptr;
};

// Their elements come from the record pool; mask_registry.h holds freed ones back from reuse.
using MaskRecordList = std::list<MaskObject, RecordPoolAllocator<MaskObject>>;

// ---------------------------------------------------------------------------------------------
// Sizes that bound the free leaves below a packing-tree node: each free leaf is at most as wide
// and at most as tall as one of the pairs. A single widest-and-tallest pair lets through every
// request that is narrower than one sliver and shorter than another, and the search then walks
// subtrees where nothing fits; a few pairs rule most of those out. Pairs run widest first (so
// heights rise) and none covers another; when there would be more than kCapacity, two
// neighbours give way to one pair covering both, so the bound only loosens, never misses a leaf.
struct FreeBounds {
  static constexpr int kCapacity = 4;
  std::int32_t count = 0;
  std::int32_t w[kCapacity] = {};
  std::int32_t h[kCapacity] = {};

  bool Admits(std::int32_t width, std::int32_t height) const {
    for (std::int32_t i = 0; i < count; ++i)
      if (width <= w[i] && height <= h[i]) return true;
    return false;
  }
};

// ---------------------------------------------------------------------------------------------
// One node of a SuperBuffer's packing tree (an element of its buffer's `nodes`).
struct BufferNode {
  SuperBuffer* buffer = nullptr;
  BufferNode* child1 = nullptr;  // after a split: the part that received the request
  BufferNode* child2 = nullptr;  // after a split: the remainder
  win::RECT rect{0, 0, 0, 0};    // buffer pixels, right and bottom exclusive
  // Non-null marks a leaf in use: its BufferImage, or the node itself between AllocateBufferNode
  // and the caller storing its image.
  void* owner = nullptr;
  BufferNode* nextRoot = nullptr;  // on a root made by growth: the root it replaced

  // Allocator bookkeeping, not part of the tree's meaning: the node this one was split from, and
  // sizes bounding the free leaves below this node, so that the search can skip subtrees where
  // nothing fits; placements are the same as a walk of every leaf.
  BufferNode* parent = nullptr;
  FreeBounds free;
};

// A shared surface holding the pixels of many images (an element of ImageSubSystem::superBuffers).
struct SuperBuffer {
  // DriverGDI: memory DC; `surface` is selected into it only for the length of one operation.
  win::HDC dc = nullptr;
  // DriverGDI: the HBITMAP of `image`; DriverDirect2D: a bitmap render target (D2DRef).
  // Read it through SurfaceBitmap / SurfaceTarget.
  std::uintptr_t surface = 0;
  rt::ImageHandle image = 0;  // DriverGDI: the runtime image owning the bottom-up 32-bit DIB
  std::int32_t width = 0;
  std::int32_t height = 0;
  float percentUsed = 0.0f;  // 100 / (width * height) * usedArea
  float usedArea = 0.0f;     // every allocation ever made here; freeing does not lower it
  std::uint8_t enabled = 0;  // 0: the allocator skips this buffer
  std::uint8_t isDirect2D = 0;  // filled by the backend that makes the surface
  StableStore<BufferNode> nodes;  // owns every node of every tree of this buffer
  BufferNode* root = nullptr;   // newest root; older roots follow through nextRoot
  const Backend* backend = nullptr;  // the backend that made the surface; set for the buffer's life
  // DriverGDI: the DIB section's pixel memory, learnt when the surface is made or grown, so that a
  // blend reaches the kernel without looking the DCs up again. Empty under Direct2D.
  pixels::Surface view;
};

inline win::HBITMAP SurfaceBitmap(const SuperBuffer& buffer) {
  return reinterpret_cast<win::HBITMAP>(buffer.surface);
}
inline D2DRef SurfaceTarget(const SuperBuffer& buffer) { return D2DRef(buffer.surface); }

// ---------------------------------------------------------------------------------------------
// Layers over an image (import/layers.h works them).
struct Layer {
  void* image = nullptr;  // BufferImage* or BorderImage*, as isBorder says
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t isBorder = 0;
};

// ---------------------------------------------------------------------------------------------
// The image handle (an element of ImageSubSystem::bufferImages). Owns no pixels: they are
// node->rect of node->buffer. Public operations take and return BufferImage*; none is nullptr.
struct BufferImage {
  std::int32_t magic = kBufferImageMagic;
  BufferNode* node = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::list<Layer> layers;             // oldest first
  win::RECT layerBounds{0, 0, 0, 0};   // base-image coordinates
  BufferImage* layerCache = nullptr;   // made with the first layer, kept for the base's life
  std::uint8_t layersDirty = 0;
  MaskObject* mask = nullptr;          // no operation sets it
};

// Image records live in lists whose nodes come from a pool (record_pool.h).
using ImageRecordList = std::list<BufferImage, RecordPoolAllocator<BufferImage>>;

// The LayerSet of an image is four of its own fields; this is a view of them.
struct LayerSet {
  std::list<Layer>& layers;
  win::RECT& layerBounds;
  BufferImage*& layerCache;
  std::uint8_t& layersDirty;
};
inline LayerSet LayerSetOf(BufferImage& image) {
  return LayerSet{image.layers, image.layerBounds, image.layerCache, image.layersDirty};
}

// ---------------------------------------------------------------------------------------------
// The subsystem's one global state.
struct ImageSubSystem {
  RenderingDriver driver = DriverGDI;
  // Nesting depth of open drawing batches; a plain counter, changed by the drawing thread only.
  std::int32_t batchDepth = 0;
  // Counts InitImageSubSystem calls: state kept by the folders above (borders and their scratch
  // images) is dropped when it was made before the latest one.
  std::uint64_t starts = 0;
  win::CRITICAL_SECTION mutex{nullptr};  // SuperBufferMutex, re-entrant
  std::list<SuperBuffer> superBuffers;   // oldest first
  ImageRecordList bufferImages;
  MaskRecordList masks;             // live elements: mask_registry.h
  D2DRef d2dTarget = 0;                  // the DC render target, parent of every Direct2D surface
  win::HMODULE gdi32 = nullptr;
  win::GdiAlphaBlendProc gdiAlphaBlend = nullptr;
  std::string imageFolder;               // LoadBufferImage's prefix; read and written unlocked
  rt::ImageHandle fillScratch = 0;
  std::int32_t debugSelectedIndex = 0;
  // "SuperBuffer Memory Dump: Index ", "SuperBuffer List: Rendering Driver = ", "Status: "
  std::array<std::string, 3> debugTexts;
};

extern ImageSubSystem imageSubSystem;

}  // namespace qv
