#pragma once
// Internal to the debug UI.
#include <cstddef>
#include <cstdint>

namespace qv {

// The selected row brought to a valid buffer index: past the end becomes the last buffer, no
// selection (negative) becomes 0. With no buffer at all the result may be -1 or 0, so users check
// it against the number of buffers before they look a buffer up.
int32_t ClampDebugSelection(int32_t selected, size_t bufferCount);

}  // namespace qv
