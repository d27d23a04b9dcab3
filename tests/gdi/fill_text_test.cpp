// Rectangle helpers, system colours, FillRect, ExtTextOutA.
#include <gtest/gtest.h>

#include "gdi/gdi.h"
#include "gdi_fixture.h"

namespace {

using namespace win;

// Checks the rectangle helpers first, then fills and text by reading back the pixels of a Surface.
// Rectangles include their left and top edges and exclude right and bottom. The fill and
// opaque-text loops ask PtInRect which pixels should have changed, so they rest on the PtInRect
// checks here. They visit the whole surface, so a pixel drawn outside the rectangle fails as well.
bool Is(const RECT& r, RECT e) { return EqualRect(&r, &e) != 0; }
using gditest::Surface;

TEST(Rects, IntersectAndUnionAtExclusiveEdges) {
  RECT a{0, 0, 10, 10}, touching{10, 0, 20, 10}, overlap{5, 5, 15, 15}, out{1, 1, 1, 1};
  // The rectangles share only the excluded edge x = 10. out starts as ones, so the zeros expected
  // next show that a failed call still writes its result.
  EXPECT_FALSE(IntersectRect(&out, &a, &touching));
  EXPECT_TRUE(Is(out, RECT{0, 0, 0, 0}));
  EXPECT_TRUE(IntersectRect(&out, &a, &overlap));
  EXPECT_TRUE(Is(out, RECT{5, 5, 10, 10}));
  EXPECT_TRUE(IntersectRect(&a, &a, &overlap));  // in place
  EXPECT_TRUE(Is(a, RECT{5, 5, 10, 10}));

  RECT empty{3, 3, 3, 8};
  // An empty rectangle adds nothing to a union: the result is not stretched to reach its corner at
  // (3, 3).
  EXPECT_TRUE(UnionRect(&out, &empty, &touching));
  EXPECT_TRUE(EqualRect(&out, &touching) != 0);
  EXPECT_TRUE(UnionRect(&out, &touching, &overlap));
  EXPECT_TRUE(Is(out, RECT{5, 0, 20, 15}));
  EXPECT_FALSE(UnionRect(&out, &empty, &empty));
}

TEST(Rects, PointsOffsetsAndEmptiness) {
  RECT r;
  SetRect(&r, 2, 3, 4, 6);
  EXPECT_TRUE(PtInRect(&r, POINT{2, 3}));
  EXPECT_TRUE(PtInRect(&r, POINT{3, 5}));
  EXPECT_FALSE(PtInRect(&r, POINT{4, 3}));
  EXPECT_FALSE(PtInRect(&r, POINT{2, 6}));
  OffsetRect(&r, -2, 1);
  EXPECT_TRUE(Is(r, RECT{0, 4, 2, 7}));
  EXPECT_FALSE(IsRectEmpty(&r));
  // Moving each side in by 1 turns left 0 and right 2 into 1 and 1, so no width remains.
  InflateRect(&r, -1, 0);
  EXPECT_TRUE(IsRectEmpty(&r));
  EXPECT_TRUE(IsRectEmpty(nullptr));
}

TEST(Fill, SystemBrushBothFormsFillExactly) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF keeps red in its low byte while a pixel keeps blue there, so the channels are
  // reordered. The alpha byte stays 0.
  const uint32_t facePixel = uint32_t(GetRValue(face)) << 16 | uint32_t(GetGValue(face)) << 8 | GetBValue(face);
  // The second form is a colour index plus one cast to a handle; the added one keeps index 0
  // distinct from a null brush.
  for (HBRUSH brush : {GetSysColorBrush(COLOR_BTNFACE), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)}) {
    Surface s(6, 5);
    s.Fill(0xFFFFFFFF);
    RECT r{1, 2, 4, 5};
    ASSERT_EQ(FillRect(s.dc, &r, brush), 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(s.Get(x, y), PtInRect(&r, POINT{x, y}) ? facePixel : 0xFFFFFFFFu) << x << "," << y;
  }
  EXPECT_FALSE(DeleteObject(GetSysColorBrush(COLOR_BTNFACE)));  // stock
  EXPECT_EQ(GetSysColorBrush(COLOR_MAX + 1), nullptr);
}

TEST(Fill, SolidBrushClipsAndBadBrushFails) {
  Surface s(3, 3, 24);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Only pixel (0, 0) lies on the surface. At 24 bpp its bytes are B, G, R, so byte 2 is its red
  // and byte 5 the red of its untouched neighbour.
  RECT r{-5, -5, 1, 1};
  ASSERT_EQ(FillRect(s.dc, &r, red), 1);
  EXPECT_EQ(s.Row(0)[0], 0);
  EXPECT_EQ(s.Row(0)[2], 255);
  EXPECT_EQ(s.Row(0)[5], 0);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_EQ(FillRect(s.dc, &r, red), 0);
}

TEST(Text, OpaqueRectangleClearsAllFourChannelsExactly) {
  Surface s(8, 6);
  s.Fill(0xFFFFFFFF);
  const COLORREF old = SetBkColor(s.dc, 0);
  RECT r{2, 1, 7, 4};
  // With no string the call only fills the rectangle with the background colour, and 0 must reach
  // the alpha byte too.
  ASSERT_TRUE(ExtTextOutA(s.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(s.Get(x, y), PtInRect(&r, POINT{x, y}) ? 0u : 0xFFFFFFFFu) << x << "," << y;
  EXPECT_EQ(SetBkColor(s.dc, old), 0u);
  EXPECT_EQ(GetBkColor(s.dc), old);
  EXPECT_FALSE(ExtTextOutA(nullptr, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
}

TEST(Text, GlyphsLandInsideTheirCellsInTheTextColour) {
  Surface s(20, 10);
  s.Fill(0);
  SetBkMode(s.dc, TRANSPARENT);
  SetTextColor(s.dc, RGB(0, 0, 255));
  ASSERT_TRUE(ExtTextOutA(s.dc, 2, 1, 0, nullptr, "AB", 2, nullptr));
  int lit = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint32_t v = s.Get(x, y);
      if (v == 0) continue;
      ++lit;
      EXPECT_EQ(v, 0x000000FFu);
      // Two characters starting at (2, 1) must stay within 12 x 8 pixels, which makes 6 x 8 for
      // each cell.
      EXPECT_TRUE(x >= 2 && x < 14 && y >= 1 && y < 9) << x << "," << y;
    }
  // Without a minimum count, a call that drew nothing would pass the loop above.
  EXPECT_GT(lit, 10);
  // A space draws nothing in transparent mode.
  Surface blank(8, 8);
  SetBkMode(blank.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutA(blank.dc, 0, 0, " ", 1));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(blank.Get(x, y), 0u);
}

}  // namespace
