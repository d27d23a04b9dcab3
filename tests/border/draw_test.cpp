// Border drawing: where corners, caps and tiles land, partial tiles, low heights and sizes below
// minSize, for the top row and the whole frame, under both drivers.
#include <gtest/gtest.h>

#include "border/border_internal.h"
#include "border_fixture.h"

namespace qv::bordertest {
namespace {

constexpr uint32_t kRed = Rgba(255, 0, 0, 255), kGreen = Rgba(0, 255, 0, 255), kBlue = Rgba(0, 0, 255, 255);
constexpr uint32_t kYellow = Rgba(255, 255, 0, 255), kCyan = Rgba(0, 255, 255, 255);
constexpr uint32_t kMagenta = Rgba(255, 0, 255, 255), kGrey = Rgba(128, 128, 128, 255);

class BorderDrawing : public BorderDriverTest {
 protected:
  // Top row: TL 6 x 10 red, start cap 5 x 10 green, span 7 x 6 cyan placed 2 rows down, end cap
  // 4 x 10 blue, TR 6 x 10 yellow. Bottom corners 6 x 12. Hole sizes 6, 10, 6, 8: minSize 18.
  BorderImage* TopRowBorder(const Picture& endCap) {
    BorderImage* b = AddBorderImage();
    b->pieces[SlotTopLeft] = MakePiece(KindTopLeft, Picture(6, 10, kRed));
    b->pieces[SlotTopStartCap] = MakePiece(KindTopStartCap, Picture(5, 10, kGreen));
    b->pieces[SlotTopSpan] = MakePiece(KindTopSpan, Picture(7, 6, kCyan));
    b->pieces[SlotTopSpan].cropTop = 2;
    b->pieces[SlotTopEndCap] = MakePiece(KindTopEndCap, endCap);
    b->pieces[SlotTopRight] = MakePiece(KindTopRight, Picture(6, 10, kYellow));
    b->pieces[SlotBottomLeft] = MakePiece(KindBottomLeft, Picture(6, 12, kMagenta));
    b->pieces[SlotBottomRight] = MakePiece(KindBottomRight, Picture(6, 12, kGrey));
    b->leftWidth = 6;
    b->topHeight = 10;
    b->rightWidth = 6;
    b->bottomHeight = 8;
    b->minSize = 18;
    return b;
  }
  BorderImage* TopRowBorder() { return TopRowBorder(Picture(4, 10, kBlue)); }
};

TEST_P(BorderDrawing, WholeTilesEndAtTheLimitAndTRAtTheRightEdge) {
  BorderImage* border = TopRowBorder();
  BufferImage* target = MakeClearImage(100, 40);
  const int32_t width = 6 + 5 + 3 * 7 + 4 + 6;
  ASSERT_EQ(DrawBorderImage(target, border, 3, 4, width, 30, 255), 1);
  Picture expected(100, 40);
  expected.Fill(3, 4, 6, 10, kRed);
  expected.Fill(9, 4, 5, 10, kGreen);
  expected.Fill(14, 6, 21, 6, kCyan);
  expected.Fill(35, 4, 4, 10, kBlue);
  expected.Fill(39, 4, 6, 10, kYellow);  // ends at x + width = 45
  EXPECT_TRUE(ReadImage(target) == expected);
}

TEST_P(BorderDrawing, APartialTileEndsInTheNextPiecesOutline) {
  // The end cap is solid in rows 3..6 only; the span (rows 2..7 in place) is cut to 3 columns
  // and its last two columns are bent so that their bottom rises to the cap's.
  BorderImage* border = TopRowBorder(Band(4, 10, 3, 7, kBlue));
  BufferImage* target = MakeClearImage(100, 40);
  ASSERT_EQ(DrawBorderImage(target, border, 0, 0, 6 + 5 + 3 * 7 + 3 + 4 + 6, 30, 255), 1);
  const Picture out = ReadImage(target);
  const int32_t partial = 6 + 5 + 3 * 7;  // first column of the cut tile
  EXPECT_EQ(out.at(partial - 1, 7), kCyan);  // the last whole tile, untouched at its bottom row
  EXPECT_EQ(out.at(partial, 7), kCyan);      // the cut tile's first column is not bent
  EXPECT_EQ(out.at(partial + 2, 7), 0u);     // its last column ends one row higher
  EXPECT_EQ(out.at(partial + 2, 6), kCyan);
  EXPECT_EQ(out.at(partial + 3, 3), kBlue);  // the end cap follows right after
  // Above the cap's solid rows, the cut tile's side copy shows at a quarter of its alpha.
  EXPECT_EQ(out.at(partial + 3, 2), Rgba(0, 64, 64, 64));
  EXPECT_EQ(out.at(partial + 7, 0), kYellow);
  EXPECT_EQ(out.at(partial + 13, 0), 0u);
}

TEST_P(BorderDrawing, SizesBelowMinSizeAreDrawnAtMinSize) {
  BorderImage* border = TopRowBorder();
  BufferImage* small = MakeClearImage(60, 40);
  BufferImage* exact = MakeClearImage(60, 40);
  ASSERT_EQ(DrawBorderImage(small, border, -4, -9, -5, 0, 255), 1);
  ASSERT_EQ(DrawBorderImage(exact, border, 0, 0, 18, 18, 255), 1);
  const Picture drawn = ReadImage(small);
  EXPECT_TRUE(drawn == ReadImage(exact));
  // 18 is narrower than corners and caps (21): the row between the corners is squeezed, and no
  // tile of the span is drawn.
  for (uint32_t pixel : drawn.pixels) EXPECT_NE(pixel, kCyan);
  EXPECT_EQ(drawn.at(17, 0), kYellow);
  EXPECT_EQ(drawn.at(18, 0), 0u);
}

TEST_P(BorderDrawing, LowHeightsKeepTheUpperHalfOfTheTopCorners) {
  // Height 18 against corners of 10 + 12: the top corners and caps keep their upper 9 rows.
  BorderImage* border = TopRowBorder();
  BufferImage* target = MakeClearImage(60, 40);
  ASSERT_EQ(DrawBorderImage(target, border, 0, 0, 40, 18, 255), 1);
  const Picture out = ReadImage(target);
  for (int32_t x : {0, 6, 30, 39}) {
    EXPECT_NE(out.at(x, 8), 0u) << x;
    EXPECT_EQ(out.at(x, 9), 0u) << x;
  }
  EXPECT_EQ(out.at(12, 7), kCyan);  // tiles keep their full height
}

TEST_P(BorderDrawing, MissingOrForeignArgumentsDrawNothing) {
  BorderImage* border = TopRowBorder();
  BufferImage* target = MakeClearImage(20, 20);
  int32_t garbage[64] = {};
  EXPECT_EQ(DrawBorderImage(nullptr, border, 0, 0, 20, 20, 255), 0);
  EXPECT_EQ(DrawBorderImage(target, nullptr, 0, 0, 20, 20, 255), 0);
  EXPECT_EQ(DrawBorderImage(target, reinterpret_cast<BorderImage*>(garbage), 0, 0, 20, 20, 255), 0);
  EXPECT_EQ(DrawBorderImageFrame(reinterpret_cast<BufferImage*>(garbage), border, 0, 0, 20, 20, 255), 0);
  EXPECT_EQ(DrawBorderImageFrame(target, nullptr, 0, 0, 20, 20, 255), 0);
  EXPECT_TRUE(ReadImage(target) == Picture(20, 20));
}

TEST_P(BorderDrawing, FramePlacesEveryEdgeAtItsTrimOffsets) {
  BorderImage* b = AddBorderImage();
  b->pieces[SlotTopLeft] = MakePiece(KindTopLeft, Picture(6, 5, kRed));
  b->pieces[SlotTopRight] = MakePiece(KindTopRight, Picture(6, 5, kYellow));
  b->pieces[SlotBottomLeft] = MakePiece(KindBottomLeft, Picture(6, 5, kMagenta));
  b->pieces[SlotBottomRight] = MakePiece(KindBottomRight, Picture(6, 5, kGrey));
  b->pieces[SlotTopSpan] = MakePiece(KindTopSpan, Picture(4, 3, kCyan));
  b->pieces[SlotTopSpan].cropTop = 1;
  b->pieces[SlotLeftSpan] = MakePiece(KindLeftSpan, Picture(3, 4, kGreen));
  b->pieces[SlotLeftSpan].cropLeft = 1;
  b->pieces[SlotRightSpan] = MakePiece(KindRightSpan, Picture(2, 4, kBlue));
  b->pieces[SlotRightSpan].cropRight = 2;
  b->pieces[SlotBottomSpan] = MakePiece(KindBottomSpan, Picture(4, 2, kCyan));
  b->pieces[SlotBottomSpan].cropBottom = 1;
  b->leftWidth = b->rightWidth = 6;
  b->topHeight = b->bottomHeight = 5;
  b->minSize = 12;
  BufferImage* target = MakeClearImage(50, 40);
  const int32_t width = 6 + 2 * 4 + 6, height = 5 + 3 * 4 + 5;  // whole tiles on every edge
  ASSERT_EQ(DrawBorderImageFrame(target, b, 2, 3, width, height, 255), 1);
  Picture expected(50, 40);
  expected.Fill(2, 3, 6, 5, kRed);
  expected.Fill(8, 4, 8, 3, kCyan);
  expected.Fill(16, 3, 6, 5, kYellow);
  expected.Fill(3, 8, 3, 12, kGreen);
  expected.Fill(2 + width - 2 - 2, 8, 2, 12, kBlue);
  expected.Fill(2, 3 + height - 5, 6, 5, kMagenta);
  expected.Fill(8, 3 + height - 2 - 1, 8, 2, kCyan);
  expected.Fill(16, 3 + height - 5, 6, 5, kGrey);
  EXPECT_TRUE(ReadImage(target) == expected);
}

TEST_P(BorderDrawing, NarrowFramesSplitTheBottomCornersKeepingTheirOuterSides) {
  // Bottom corners 10 wide at a width of 18 (minSize): each keeps the 9 columns on its outer side.
  Picture bl(10, 5), br(10, 5);
  for (int32_t x = 0; x < 10; ++x) {
    bl.Fill(x, 0, 1, 5, Rgba(uint32_t(10 + x), 0, 0, 255));
    br.Fill(x, 0, 1, 5, Rgba(0, uint32_t(10 + x), 0, 255));
  }
  BorderImage* b = AddBorderImage();
  b->pieces[SlotTopLeft] = MakePiece(KindTopLeft, Picture(6, 5, kRed));
  b->pieces[SlotTopRight] = MakePiece(KindTopRight, Picture(6, 5, kYellow));
  b->pieces[SlotBottomLeft] = MakePiece(KindBottomLeft, bl);
  b->pieces[SlotBottomRight] = MakePiece(KindBottomRight, br);
  b->leftWidth = b->rightWidth = 6;
  b->topHeight = b->bottomHeight = 5;
  b->minSize = 18;
  BufferImage* target = MakeClearImage(30, 30);
  ASSERT_EQ(DrawBorderImageFrame(target, b, 0, 0, 18, 18, 255), 1);
  const Picture out = ReadImage(target);
  for (int32_t x = 0; x < 9; ++x) {
    EXPECT_EQ(out.at(x, 17), bl.at(x, 0)) << x;
    EXPECT_EQ(out.at(9 + x, 17), br.at(1 + x, 0)) << x;
  }
  EXPECT_EQ(out.at(18, 17), 0u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, BorderDrawing, ::testing::Values(DriverGDI, DriverDirect2D), DriverName);

}  // namespace
}  // namespace qv::bordertest
