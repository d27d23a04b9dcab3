// What the border code keeps between calls: its list of borders and the scratch images of the edge
// bending. It belongs to one start of the subsystem: the first use after InitImageSubSystem finds it
// empty.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <unordered_set>

#include "border/border.h"
#include "geometry/rect.h"

namespace qv {

// What the lines bent by one squeeze or finish depend on: the pieces (their images, sizes and
// profile storage; a border's pieces never change while it lives), the length bent, the extent
// bent towards and the scratch size that clipped the lines.
using BentKey = std::array<std::int64_t, 36>;

struct BentKeyHash {
  std::size_t operator()(const BentKey& key) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::int64_t v : key) {
      h = (h ^ std::uint64_t(v)) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 29;
    }
    return std::size_t(h);
  }
};

// Bent lines kept for the next frames: `image` holds `area` of the scratch as the bending left
// it (everything outside `area` was transparent). An empty area needs no image.
struct BentLines {
  BufferImage* image = nullptr;  // an element of bufferImages, owned; nullptr when area is empty
  geo::Rect area;
};

// A span repeated side by side, so that a row of whole tiles is one draw.
struct TileStrip {
  BufferImage* image = nullptr;  // an element of bufferImages, owned
  std::int32_t tiles = 0;
};

struct BorderState {
  std::list<BorderImage> borderImages;
  BufferImage* squeezeScratch = nullptr;  // elements of bufferImages; they only grow
  std::int32_t squeezeScratchWidth = 0;
  std::int32_t squeezeScratchHeight = 0;
  BufferImage* edgeScratch = nullptr;
  std::int32_t edgeScratchWidth = 0;
  std::int32_t edgeScratchHeight = 0;
  // Bent lines drawn twice are kept until the next start of the subsystem, so that a border drawn
  // at one size frame after frame bends its lines once. Bounded by kept pixels and seen keys.
  std::unordered_map<BentKey, BentLines, BentKeyHash> bentLines;
  std::unordered_set<BentKey, BentKeyHash> bentSeen;
  std::int64_t bentPixels = 0;
  std::unordered_map<const BufferImage*, TileStrip> tileStrips;  // by the span's image
  std::int64_t stripPixels = 0;
};

// The state of the current start of the subsystem. Called under SuperBufferMutex.
BorderState& GetBorderState();

}  // namespace qv
