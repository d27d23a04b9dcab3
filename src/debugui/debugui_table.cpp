// The SuperBuffer table of the list window.
#include <cstdint>
#include <string>

#include "debugui/debugui.h"
#include "debugui/selection.h"
#include "geometry/round.h"
#include "imagecore/imagecore.h"
#include "runtime/window.h"

namespace qv {

std::string SuperBufferRowText(int32_t index, const SuperBuffer& buffer) {
  int32_t images = 0;
  for (const BufferNode& node : buffer.nodes) {
    if (node.owner != nullptr) ++images;
  }
  // The handle is the record's address, shown as a signed number.
  const auto handle = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(&buffer));
  const auto percent = static_cast<long long>(geo::RoundToInt64(buffer.percentUsed));
  std::string row = std::to_string(index);
  row += '\n' + std::to_string(handle);
  row += '\n' + std::string(buffer.enabled == 1 ? "Enabled" : "Disabled");
  row += '\n' + std::to_string(buffer.width) + " x" + std::to_string(buffer.height);
  row += '\n' + std::to_string(percent) + "%";
  row += '\n' + std::to_string(buffer.nodes.size());
  row += '\n' + std::to_string(images);
  return row;
}

int32_t ClampDebugSelection(int32_t selected, size_t bufferCount) {
  const auto last = static_cast<int32_t>(bufferCount) - 1;
  if (selected > last) return last;
  if (selected < 0) return 0;
  return selected;
}

void RefreshSuperBufferTable() try {
  const int list = listGadget.load();
  SuperBufferLock lock;
  // A freshly opened table has no rows yet: it takes the selection kept from the last time the
  // debug UI was open instead of the empty list's "no selection".
  const int32_t selected = rt::CountGadgetItems(list) == 0 ? imageSubSystem.debugSelectedIndex
                                                           : rt::GetGadgetState(list);
  imageSubSystem.debugSelectedIndex =
      ClampDebugSelection(selected, imageSubSystem.superBuffers.size());
  rt::ClearGadgetItems(list);
  int32_t index = 0;
  for (const SuperBuffer& buffer : imageSubSystem.superBuffers) {
    rt::AddGadgetItem(list, -1, SuperBufferRowText(index, buffer));
    ++index;
  }
  rt::SetGadgetState(list, imageSubSystem.debugSelectedIndex);
} catch (...) {
}

}  // namespace qv
