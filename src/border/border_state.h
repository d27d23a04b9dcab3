// What the border code keeps between calls: its list of borders and the scratch images of the edge
// bending. It belongs to one start of the subsystem: the first use after InitImageSubSystem finds it
// empty.
#pragma once

#include <cstdint>
#include <list>

#include "border/border.h"

namespace qv {

struct BorderState {
  std::list<BorderImage> borderImages;
  BufferImage* squeezeScratch = nullptr;  // elements of bufferImages; they only grow
  std::int32_t squeezeScratchWidth = 0;
  std::int32_t squeezeScratchHeight = 0;
  BufferImage* edgeScratch = nullptr;
  std::int32_t edgeScratchWidth = 0;
  std::int32_t edgeScratchHeight = 0;
};

// The state of the current start of the subsystem. Called under SuperBufferMutex.
BorderState& GetBorderState();

}  // namespace qv
