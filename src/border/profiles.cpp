// BuildPieceProfiles: where each column (or row) of a piece is visible and where it is solid.
//
// "Solid" is judged against a threshold that follows the piece's own alpha: about an eighth of
// the strongest alpha seen so far, carried from line to line, so soft shadows and glows at the
// outline count as visible but not as solid.
#include <algorithm>
#include <cmath>

#include "border/border_internal.h"
#include "imagecore/imagecore.h"

namespace qv {

void BuildPieceProfiles(BorderPiece& piece) {
  const bool horizontal = IsHorizontalKind(piece.kind);
  if (!horizontal && !IsVerticalKind(piece.kind)) return;
  const int32_t lines = std::max(horizontal ? piece.width : piece.height, 0);
  const int32_t across = std::max(horizontal ? piece.height : piece.width, 0);
  std::vector<ProfileEntry>& core = horizontal ? piece.coreCols : piece.coreRows;
  std::vector<ProfileEntry>& visible = horizontal ? piece.visibleCols : piece.visibleRows;
  core.assign(size_t(lines) + 1, ProfileEntry{});
  visible.assign(size_t(lines) + 1, ProfileEntry{});
  auto alpha = [&](int32_t line, int32_t k) {
    uint32_t pixel = horizontal ? GetBufferImagePixel(piece.image, line, k) : GetBufferImagePixel(piece.image, k, line);
    return int32_t(pixel >> 24);
  };
  float t = 0.0f;
  for (int32_t line = 0; line < lines; ++line) {
    for (int32_t k = 0; k < across; ++k) {
      int32_t a = alpha(line, k);
      if (a > 0 && float(a) > t) t = float(a - 1);
    }
    t = std::nearbyint(t / 8.5f);
    bool visibleFound = false;
    for (int32_t k = 0; k < across; ++k) {
      int32_t a = alpha(line, k);
      if (a > 0 && !visibleFound) {
        visible[size_t(line)].first = std::max(k - 1, 0);
        visibleFound = true;
      }
      if (float(a) > t) {
        core[size_t(line)].first = std::max(k - 1, 0);
        break;
      }
    }
    visibleFound = false;
    for (int32_t k = across - 1; k >= 0; --k) {
      int32_t a = alpha(line, k);
      if (a > 0 && !visibleFound) {
        visible[size_t(line)].last = std::min(k + 1, across);
        visibleFound = true;
      }
      if (float(a) > t) {
        core[size_t(line)].last = std::min(k + 1, across);
        break;
      }
    }
  }
}

}  // namespace qv
