#include "border/border_state.h"

#include "imagecore/imagecore.h"

namespace qv {

BorderState& GetBorderState() {
  static BorderState state;
  static std::uint64_t madeAt = 0;
  if (madeAt != imageSubSystem.starts) {
    // A new start freed every image: the scratch images and the pieces' images are gone.
    state = BorderState{};
    madeAt = imageSubSystem.starts;
  }
  return state;
}

}  // namespace qv
