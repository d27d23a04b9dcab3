#include "border/border_state.h"

#include "imagecore/imagecore.h"
#include "imagecore/stop.h"

namespace qv {

namespace {

// Borders from before a re-initialisation are kept back, cleared, for a while, so that no new
// border takes the address of one a caller may still hold.
constexpr std::size_t kRetiredBorderLimit = 256;

void RetireBorders(std::list<BorderImage>& borders) {
  static std::list<BorderImage> retiredBorders;
  for (BorderImage& border : borders) border = BorderImage{};
  retiredBorders.splice(retiredBorders.end(), borders);
  while (retiredBorders.size() > kRetiredBorderLimit) retiredBorders.pop_front();
}

}  // namespace

BorderState& GetBorderState() {
  static BorderState state;
  static std::uint64_t madeAt = 0;
  // A stop lets go of the borders at once rather than at the next use.
  static const bool hooked = (AddStopHook([] { GetBorderState(); }, false), true);
  (void)hooked;
  if (madeAt != imageSubSystem.starts) {
    RetireBorders(state.borderImages);
    // A new start freed every image: the scratch images and the pieces' images are gone.
    state = BorderState{};
    madeAt = imageSubSystem.starts;
  }
  return state;
}

}  // namespace qv
