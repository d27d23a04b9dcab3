// Border images: a frame picture cut into corners, caps and repeatable edge spans, so that it can be
// drawn around a rectangle of any size. The margins of a frame (its corners and the stretch of
// each side that repeats) can be found from the alpha channel alone.
//
// Ownership: a BorderImage lives in the subsystem's `borderImages` list until the process ends;
// it owns the images of its pieces and their profiles. The caller's source image stays the
// caller's. Failure is a nullptr / 0 result.
//
// Sections: [records] [construction] [drawing] [margin detection]
#pragma once

#include <cstdint>
#include <vector>

#include <quorvane/quorvane.h>  // BorderMargins and the public operations

#include "gdi/gdi.h"

namespace qv {

struct BufferImage;
struct MaskObject;  // region objects are elements of the subsystem's `masks` list

// ---------------------------------------------------------------------------------------------
// [records]

// Where the visible (or solid) part of one column or row of a picture begins and ends. The piece
// profiles use `first` and `last` only; margin detection also compares the alphas found there.
#pragma pack(push, 1)
struct ProfileEntry {
  int32_t first = 0;
  uint8_t firstAlpha = 0;
  int32_t last = 0;
  uint8_t lastAlpha = 0;
};
#pragma pack(pop)

// A pair of these describes the four repeat spans of a frame.
//   start margins: left / right = first row of the left / right span, top / bottom = first
//                  column of the top / bottom span;
//   end margins:   the distance from the far side of the picture to the first line after the
//                  same span (picture height - end row, picture width - end column).
// (BorderMargins itself is public: quorvane.h.)

// Piece kinds. 4..6 and 10..12 run along a horizontal edge and carry column profiles; 7..9 and
// 13..15 run along a vertical edge and carry row profiles. 0 marks an unfilled slot (and the
// pieces of CreateBorderImageFromRect, which have no kind).
enum BorderPieceKind : int32_t {
  KindTopLeft = 0, KindTopRight = 1, KindBottomLeft = 2, KindBottomRight = 3,
  KindTopSpan = 4, KindTopStartCap = 5, KindTopEndCap = 6,
  KindLeftSpan = 7, KindLeftStartCap = 8, KindLeftEndCap = 9,
  KindBottomSpan = 10, KindBottomStartCap = 11, KindBottomEndCap = 12,
  KindRightSpan = 13, KindRightStartCap = 14, KindRightEndCap = 15,
};

// Storage slots. The slot differs from the kind for the right and bottom spans.
enum BorderSlot : int32_t {
  SlotTopLeft = 0, SlotTopRight = 1, SlotBottomLeft = 2, SlotBottomRight = 3,
  SlotTopSpan = 4, SlotTopStartCap = 5, SlotTopEndCap = 6,
  SlotLeftSpan = 7, SlotRightSpan = 10, SlotBottomSpan = 13,
  // Companion pieces, only from CreateBorderImageFromRect with a companion image.
  SlotCompanionTopLeft = 16, SlotCompanionTopRight = 17, SlotCompanionBottomLeft = 18,
  SlotCompanionBottomRight = 19, SlotCompanionTop = 20, SlotCompanionLeft = 21,
  SlotCompanionRight = 22, SlotCompanionBottom = 23,
  BorderSlotCount = 24,
};

struct BorderPiece {
  int32_t kind = 0;
  BufferImage* image = nullptr;  // owned by the border; nullptr for an empty piece
  int32_t width = 0;             // of `image`
  int32_t height = 0;
  // width + 1 entries for horizontal kinds (per column: first and last row), height + 1 for
  // vertical kinds (per row: first and last column); empty for kinds without profiles.
  std::vector<ProfileEntry> coreCols, coreRows, visibleCols, visibleRows;
  // What trimming removed from each side; the drawing adds these back as placement offsets.
  int32_t cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
  // Companion slots only: the outline of the companion piece as a region object (GDI driver),
  // used by CreateBorderRegion. Owned by the border.
  MaskObject* region = nullptr;
};

struct BorderImage {
  int32_t magic = 0;  // 1338 (kBorderImageMagic) once the record is made
  uint8_t hasCompanion = 0;
  BorderPiece pieces[BorderSlotCount];
  int32_t leftWidth = 0;     // columns left of the hole
  int32_t topHeight = 0;     // rows above the hole
  int32_t rightWidth = 0;    // picture width - hole.right
  int32_t bottomHeight = 0;  // picture height - hole.bottom
  int32_t minSize = 0;       // a border is never drawn narrower or lower than this
};

// True when `border` is a live element of the `borderImages` list. Safe for any pointer value.
bool IsBorderImage(const BorderImage* border);

// ---------------------------------------------------------------------------------------------
// [construction]

// Cuts `image` (autocropped first; it stays the caller's) into a border. With both margin records
// nullptr, the margins are detected from the alpha channel and the detected hole is painted opaque
// red into `image` itself; with both given they are used as they are (none may be negative and
// each span must keep one pixel). `reserved1` and `reserved2` are not read. Returns the new
// border, or nullptr (no image, only one margin record, bad margins, detection failed).
BorderImage* CreateBorderImage(BufferImage* image, int32_t reserved1, const BorderMargins* startMargins,
                               const BorderMargins* endMargins, int32_t reserved2);

// Nine-slice construction around the inner rectangle `split` (nullptr: the empty rectangle at the
// origin). The pieces get no kind, caps, trimming or profiles. A `companion` of the same size as
// the autocropped image gives the companion slots 16..23 (its pieces and, under GDI, their
// outlines as regions) and sets hasCompanion; it stays the caller's. nullptr on failure.
BorderImage* CreateBorderImageFromRect(BufferImage* image, BufferImage* companion, const win::RECT* split);

// ---------------------------------------------------------------------------------------------
// [drawing]

// Draws the top row of `border` (corner, start cap, tiled span, end cap, corner) for the
// rectangle (x, y, width, height) of `target`, with alpha 0..255 (low byte). Sizes below the
// border's minSize are drawn at minSize; negative coordinates count as 0. Any int32 position and
// size is accepted: only the pieces that meet the target are drawn, so the work follows the
// target's size. Returns 1 after drawing, 0 when target or border is missing. Safe to call from
// several threads at once (the shared bending scratch is locked while in use). Under Direct2D,
// call inside BeginBufferDraw.
int32_t DrawBorderImage(BufferImage* target, BorderImage* border, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t alpha);

// The same for all four sides (no caps): top row, left and right edges, bottom row.
int32_t DrawBorderImageFrame(BufferImage* target, BorderImage* border, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t alpha);

// ---------------------------------------------------------------------------------------------
// [margin detection]

// A band of a picture with inclusive bounds.
struct BorderBand {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Finds the frame in a GDI bitmap (or an icon's colour bitmap) from its alpha: the transparent
// hole in the middle (right and bottom exclusive) and the repeat span of each side. Returns 1 and
// writes all three outputs, or 0 and writes nothing (no size, no enclosed hole that closes on all
// sides). The bitmap stays the caller's.
int32_t DetectBorderMargins(win::HGDIOBJ bitmap, BorderMargins* startMargins, BorderMargins* endMargins,
                            win::RECT* hole);

// The same on pixels already read: `bottomUp` holds `height` rows of `width` 4-byte pixels
// (B, G, R, A), the bottom row first.
int32_t DetectBorderMarginsInPixels(const uint8_t* bottomUp, int32_t width, int32_t height,
                                    BorderMargins* startMargins, BorderMargins* endMargins, win::RECT* hole);

// Narrows `band` along one axis (0: compares columns, narrows x1 and x2; 1: compares rows,
// narrows y1 and y2) to the longest stretch whose two end lines match, widening the tolerances
// on each of up to seven levels. The band is left as it is when nothing is accepted. Pixels
// outside the picture read as transparent.
void FindRepeatSpan(const uint8_t* bottomUp, int32_t width, int32_t height, BorderBand* band, int32_t axis,
                    int32_t alphaTolerance, int32_t positionTolerance, int32_t depth);

}  // namespace qv
