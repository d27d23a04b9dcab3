// DetectBorderMargins: grows the transparent hole of a frame from its centre, then finds the
// repeat span of each side around it.
#include <algorithm>
#include <vector>

#include "border/alpha_grid.h"
#include "border/border_internal.h"

namespace qv {
namespace {

constexpr uint8_t kOpaqueAbove = 3;  // softer pixels still count as the hole

bool RowHasOpaque(const AlphaGrid& g, int32_t y, int32_t x1, int32_t x2) {
  for (int32_t x = x1; x <= x2; ++x)
    if (g.at(x, y) > kOpaqueAbove) return true;
  return false;
}

bool ColumnHasOpaque(const AlphaGrid& g, int32_t x, int32_t y1, int32_t y2) {
  for (int32_t y = y1; y <= y2; ++y)
    if (g.at(x, y) > kOpaqueAbove) return true;
  return false;
}

// Returns false when the hole does not close. On success `hole` has left and top on the first
// transparent column and row, right and bottom on the first opaque ones after the hole.
bool GrowHole(const AlphaGrid& g, win::RECT& hole) {
  const int32_t W = g.width(), H = g.height();
  int32_t left = W / 2, right = W / 2, top = H / 2, bottom = H / 2;
  bool topDone = false, bottomDone = false, leftDone = false, rightDone = false;
  const int64_t passLimit = int64_t(W) * H;
  for (int64_t pass = 0;; ++pass) {
    const int32_t before[4] = {left, top, right, bottom};
    const int doneCount = topDone + bottomDone + leftDone + rightDone;
    if (!topDone) {
      if (RowHasOpaque(g, top, left + 1, right - 1)) topDone = true;
      else if (top >= 1) --top;
    }
    if (!bottomDone) {
      if (RowHasOpaque(g, bottom, left + 1, right - 1)) bottomDone = true;
      else if (bottom < H) ++bottom;
    }
    if (!leftDone) {
      if (ColumnHasOpaque(g, left, top + 1, bottom - 1)) leftDone = true;
      else if (left >= 1) --left;
    }
    if (!rightDone) {
      if (ColumnHasOpaque(g, right, top + 1, bottom - 1)) rightDone = true;
      else if (right < W) ++right;
    }
    if (topDone && bottomDone && leftDone && rightDone) {
      ++right;
      ++bottom;
      break;
    }
    if (!(left < right && top < bottom && pass < passLimit)) return false;
    if (left == 0 && top == 0 && right == W && bottom == H) break;  // no enclosed hole
    // A pass that changed nothing leaves the next one in the same state, and so every one up
    // to the pass limit: the growth can only end in failure.
    const int32_t after[4] = {left, top, right, bottom};
    if (std::equal(before, before + 4, after) && doneCount == topDone + bottomDone + leftDone + rightDone)
      return false;
  }
  hole = {left + 1, top + 1, right - 1, bottom - 1};
  return true;
}

}  // namespace

int32_t DetectBorderHoleInPixels(const uint8_t* bottomUp, int32_t width, int32_t height, win::RECT* hole) {
  if (!bottomUp || width < 1 || height < 1 || !hole) return 0;
  return GrowHole(AlphaGrid(bottomUp, width, height), *hole) ? 1 : 0;
}

int32_t DetectBorderMarginsInPixels(const uint8_t* bottomUp, int32_t width, int32_t height,
                                    BorderMargins* startMargins, BorderMargins* endMargins, win::RECT* hole) try {
  if (!bottomUp || width < 1 || height < 1) return 0;
  const AlphaGrid grid(bottomUp, width, height);
  win::RECT h{};
  if (!GrowHole(grid, h)) return 0;
  const int32_t W = width, H = height;
  BorderMargins start, end;
  BorderBand top{h.left, 0, h.right, h.top};
  FindRepeatSpan(bottomUp, W, H, &top, 0, 0, 0, 0);
  start.top = top.x1;
  end.top = W - top.x2;
  BorderBand bottom{h.left, h.bottom, h.right, H - 1};
  FindRepeatSpan(bottomUp, W, H, &bottom, 0, 0, 0, 0);
  start.bottom = bottom.x1;
  end.bottom = W - bottom.x2;
  BorderBand left{0, h.top, h.left, h.bottom};
  FindRepeatSpan(bottomUp, W, H, &left, 1, 0, 0, 0);
  start.left = left.y1;
  end.left = H - left.y2;
  BorderBand right{h.right, h.top, W - 1, h.bottom};
  FindRepeatSpan(bottomUp, W, H, &right, 1, 0, 0, 0);
  start.right = right.y1;
  end.right = H - right.y2;
  if (startMargins) *startMargins = start;
  if (endMargins) *endMargins = end;
  if (hole) *hole = h;
  return 1;
} catch (...) {
  return 0;
}

}  // namespace qv
