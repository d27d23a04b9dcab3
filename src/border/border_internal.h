// Internal to the border code: the list of borders, piece copies, the edge bending used by the
// drawing, and detection of the hole alone.
#pragma once

#include <cstdint>

#include "border/border.h"
#include "border/border_state.h"
#include "gdi/gdi.h"

namespace qv {

// Piece draws issued by border drawing and cut-outs placed by border regions, since start. Tests
// read it to bound the work of one call; the code itself never looks at it.
int64_t BorderWorkDone();
void CountBorderWork();

// Fills the profiles of a piece according to its kind (see BorderPiece); other kinds are left as
// they are.
void BuildPieceProfiles(BorderPiece& piece);

// Appends a fresh record (magic set) to the border state's borderImages; nullptr when that fails.
BorderImage* AddBorderImage();

// Blends (sx, sy, width, height) of `source` (sourceWidth x sourceHeight) unscaled to (dx, dy)
// of `target` with `alpha`, after cutting the rectangle to the source (the destination moves
// with it). An empty or negative size draws nothing.
void BlendUnscaled(BufferImage* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sx, int32_t sy,
                   int32_t width, int32_t height, BufferImage* target, int32_t dx, int32_t dy, int32_t alpha);

// Copies (sx, sy, width, height) of a piece's image unscaled to (dx, dy) of `target`, blending
// with `alpha`. The rectangle is first cut to the piece, moving the destination with it, so a
// piece is never stretched and an empty or negative size draws nothing.
void CopyPiece(const BorderPiece& piece, int32_t sx, int32_t sy, int32_t width, int32_t height,
               BufferImage* target, int32_t dx, int32_t dy, int32_t alpha);

// The profile entry `index` of a piece along its own axis (columns for horizontal kinds, rows for
// vertical ones). Entries past the end, or of a piece without profiles, read as zeros.
const ProfileEntry& CoreEntry(const BorderPiece& piece, int32_t index);
const ProfileEntry& VisibleEntry(const BorderPiece& piece, int32_t index);
bool HasProfiles(const BorderPiece& piece);
bool IsHorizontalKind(int32_t kind);
bool IsVerticalKind(int32_t kind);

struct CornerFit {
  int32_t top = 0;     // upper rows kept of the top corner
  int32_t bottom = 0;  // lower rows kept of the bottom corner
  int32_t skip = 0;    // first row of the bottom corner that is drawn
};

// Fits a top corner over a bottom corner into `height`: each keeps its outer rows, the one with
// room to spare taking what the other cannot fill.
CornerFit FitCorners(int32_t topHeight, int32_t bottomHeight, int32_t height);

// Fills (x, y, width, height) of `target` between the top corners from the top start cap (kind 5)
// and end cap, bending both into each other where they overlap. `border` is not read.
void SqueezeBorderEdge(int32_t x, int32_t y, int32_t width, int32_t height, BorderImage* border,
                       const BorderPiece& startCap, const BorderPiece& endCap, BufferImage* target,
                       int32_t alpha);

// Draws the first areaWidth x areaHeight of `span` (a cut-short tile) at (x, y), its end bent
// towards the first line of `next`. A `next` without profiles (a corner) is bent towards the
// span's own first line, the line that followed the span in the picture. sx and sy are source
// offsets, 0 in every call.
void FinishBorderEdge(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t areaWidth, int32_t areaHeight,
                      const BorderPiece& span, const BorderPiece& next, BufferImage* target, int32_t alpha);

// The hole growth of margin detection alone, on a bitmap: 1 and `hole` set, or 0.
int32_t DetectBorderHole(win::HBITMAP bitmap, win::RECT* hole);
int32_t DetectBorderHoleInPixels(const uint8_t* bottomUp, int32_t width, int32_t height, win::RECT* hole);

// The transparent (alpha 0) pixels of an image as a new region object in `masks`, for the
// companion pieces; nullptr under Direct2D or on failure.
MaskObject* CreateRegionFromTransparency(BufferImage* image);

}  // namespace qv
