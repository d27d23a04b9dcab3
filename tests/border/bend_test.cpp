// Edge squeezing and bending: the three squeeze cases, a partial tile of one column, the side
// copies at a quarter of the alpha, the scratch images, and the corner fitting.
#include <gtest/gtest.h>

#include "border/border_internal.h"
#include "border_fixture.h"

namespace qv::bordertest {
namespace {

constexpr uint32_t kGreen = Rgba(0, 255, 0, 255), kBlue = Rgba(0, 0, 255, 255);

class BorderBending : public BorderDriverTest {};

// Caps 10 rows high: the start cap solid in all rows, the end cap only in rows 2..7.
BorderPiece StartCap(int32_t width) { return MakePiece(KindTopStartCap, Picture(width, 10, kGreen)); }
BorderPiece EndCap(int32_t width) { return MakePiece(KindTopEndCap, Band(width, 10, 2, 8, kBlue)); }

TEST_P(BorderBending, CapsOneColumnTooNarrowMeetInTheMiddle) {
  // Two caps of 10 in 19 columns (case C, half = 9): each keeps its outer column unchanged, and
  // both bend towards the mean of their extents at the meeting columns (rows 1..9).
  BufferImage* target = MakeClearImage(40, 20);
  SqueezeBorderEdge(5, 3, 19, 10, nullptr, StartCap(10), EndCap(10), target, 255);
  const Picture out = ReadImage(target);
  for (int32_t y = 3; y < 13; ++y) EXPECT_EQ(out.at(5, y), kGreen) << y;
  for (int32_t y = 5; y < 11; ++y) EXPECT_EQ(out.at(5 + 18, y), kBlue) << y;
  // The start cap's last bent column lost its bottom row; the end cap's first bent column
  // reaches one row below the end cap's own extent.
  EXPECT_NE(out.at(5 + 8, 3 + 8), 0u);
  EXPECT_EQ(out.at(5 + 8, 3 + 9), 0u);
  EXPECT_EQ(AlphaOf(out.at(5 + 9, 3 + 8)), 255u);
  EXPECT_EQ(out.at(5 + 9, 3 + 9), 0u);
  // Nothing outside the area and its one-column margins.
  for (int32_t y = 0; y < 20; ++y) {
    EXPECT_EQ(out.at(3, y), 0u);
    EXPECT_EQ(out.at(5 + 20, y), 0u);
  }
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(out.at(x, 13), 0u);
}

TEST_P(BorderBending, ANarrowStartCapIsDrawnWholeAndTheEndCapBendsToIt) {
  // Case A: start cap 4 of 16 columns. The end cap's columns next to it stretch to the start
  // cap's full height; its last 3 columns stay as they are.
  BufferImage* target = MakeClearImage(30, 12);
  SqueezeBorderEdge(0, 0, 16, 10, nullptr, StartCap(4), EndCap(20), target, 255);
  const Picture out = ReadImage(target);
  // Column 3 also takes a quarter of the first bent column, blended over the green.
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(out.at(x, 9), kGreen) << x;
  EXPECT_EQ(AlphaOf(out.at(3, 9)), 255u);
  // The first bent column spans rows 0..9 from the cap's rows 1..7 (its visible extent includes
  // one clear row above): rows 1 and 9, outside the cap's own rows 2..7, are blue now.
  EXPECT_EQ(out.at(4, 1), kBlue);
  EXPECT_EQ(out.at(4, 9), kBlue);
  for (int32_t x = 13; x < 16; ++x) {
    EXPECT_EQ(out.at(x, 4), kBlue) << x;
    EXPECT_EQ(out.at(x, 9), 0u) << x;
  }
  EXPECT_EQ(out.at(14, 1), 0u);
}

TEST_P(BorderBending, ANarrowEndCapIsDrawnWholeAndTheStartCapBendsToIt) {
  // Case B: end cap 4 of 16 columns; the start cap keeps its first 4 columns and its columns
  // next to the end cap shrink towards the cap's rows (rounded down: one row off each end).
  BufferImage* target = MakeClearImage(30, 12);
  SqueezeBorderEdge(0, 0, 16, 10, nullptr, StartCap(20), EndCap(4), target, 255);
  const Picture out = ReadImage(target);
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(out.at(x, 0), kGreen) << x;
    EXPECT_EQ(out.at(x, 9), kGreen) << x;
  }
  EXPECT_EQ(out.at(11, 0), 0u);
  EXPECT_EQ(out.at(11, 9), 0u);
  EXPECT_EQ(out.at(11, 5), kGreen);
  EXPECT_EQ(AlphaOf(out.at(12, 4)), 255u);  // the end cap, under a quarter of the bent column
  for (int32_t x = 13; x < 16; ++x) {
    EXPECT_EQ(out.at(x, 4), kBlue) << x;
    EXPECT_EQ(out.at(x, 0), 0u) << x;
  }
}

TEST_P(BorderBending, OnlyATopStartCapIsSqueezedAndAnEmptyAreaDrawsNothing) {
  BufferImage* target = MakeClearImage(30, 12);
  BorderPiece notACap = StartCap(4);
  notACap.kind = KindTopLeft;
  SqueezeBorderEdge(0, 0, 16, 10, nullptr, notACap, EndCap(20), target, 255);
  SqueezeBorderEdge(5, 0, 0, 10, nullptr, StartCap(4), EndCap(4), target, 255);
  EXPECT_TRUE(ReadImage(target) == Picture(30, 12));
}

TEST_P(BorderBending, AOneColumnTileIsDrawnUnbentWithQuarterAlphaSides) {
  // keep = 0 and the only column has weight 0: it goes through the scratch unchanged and lands
  // three times, the side copies at round(255 / 4) = 64.
  const BorderPiece span = MakePiece(KindTopSpan, Picture(12, 6, kGreen));
  const BorderPiece next = EndCap(4);
  BufferImage* target = MakeClearImage(20, 10);
  FinishBorderEdge(8, 2, 0, 0, 1, 6, span, next, target, 255);
  const Picture out = ReadImage(target);
  for (int32_t y = 2; y < 8; ++y) {
    EXPECT_EQ(out.at(8, y), kGreen) << y;
    EXPECT_EQ(out.at(7, y), Rgba(0, 64, 0, 64)) << y;
    EXPECT_EQ(out.at(9, y), Rgba(0, 64, 0, 64)) << y;
  }
  EXPECT_EQ(out.at(10, 4), 0u);
  EXPECT_EQ(out.at(8, 8), 0u);
  // A length below 1, or a piece that is not a span, draws nothing.
  BufferImage* untouched = MakeClearImage(20, 10);
  FinishBorderEdge(8, 2, 0, 0, 0, 6, span, next, untouched, 255);
  FinishBorderEdge(8, 2, 0, 0, 3, 6, next, span, untouched, 255);
  EXPECT_TRUE(ReadImage(untouched) == Picture(20, 10));
}

TEST_P(BorderBending, VerticalSpansBendRows) {
  // A left span 6 wide cut to 3 rows, bent towards a corner without profiles: towards its own
  // first row, which is the same, so the rows land unchanged; side copies go above and below.
  const BorderPiece span = MakePiece(KindLeftSpan, Picture(6, 12, kGreen));
  const BorderPiece corner = MakePiece(KindBottomLeft, Picture(6, 6, kBlue));
  BufferImage* target = MakeClearImage(10, 12);
  FinishBorderEdge(2, 4, 0, 0, 6, 3, span, corner, target, 255);
  const Picture out = ReadImage(target);
  for (int32_t y = 4; y < 7; ++y) EXPECT_EQ(out.at(4, y), kGreen) << y;
  EXPECT_EQ(out.at(4, 3), Rgba(0, 64, 0, 64));
  EXPECT_EQ(out.at(4, 7), Rgba(0, 64, 0, 64));
  EXPECT_EQ(out.at(1, 5), 0u);
}

TEST_P(BorderBending, ScratchImagesOnlyGrow) {
  BufferImage* target = MakeClearImage(60, 30);
  const BorderPiece start = StartCap(4), end = EndCap(4);
  const BorderPiece span = MakePiece(KindTopSpan, Picture(12, 6, kGreen));
  SqueezeBorderEdge(0, 0, 40, 8, nullptr, start, end, target, 255);
  BufferImage* first = GetBorderState().squeezeScratch;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetBorderState().squeezeScratchWidth, 40);
  EXPECT_EQ(GetBorderState().squeezeScratchHeight, 8);
  SqueezeBorderEdge(0, 0, 20, 8, nullptr, start, end, target, 255);
  EXPECT_EQ(GetBorderState().squeezeScratch, first);
  // Growing replaces the scratch: one image freed, one made.
  const size_t images = imageSubSystem.bufferImages.size();
  SqueezeBorderEdge(0, 0, 20, 12, nullptr, start, end, target, 255);
  EXPECT_EQ(GetBorderState().squeezeScratchWidth, 40);
  EXPECT_EQ(GetBorderState().squeezeScratchHeight, 12);
  EXPECT_EQ(imageSubSystem.bufferImages.size(), images);
  EXPECT_EQ(GetBorderState().squeezeScratch->width, 40);
  FinishBorderEdge(0, 0, 0, 0, 3, 6, span, end, target, 255);
  EXPECT_EQ(GetBorderState().edgeScratchWidth, 12);
  EXPECT_EQ(GetBorderState().edgeScratchHeight, 6);
}

TEST_P(BorderBending, ANewStartForgetsBordersAndScratchImages) {
  BorderImage* border = CreateBorderImage(MakeImage(FramePicture(120, 90)), 0, nullptr, nullptr, 0);
  ASSERT_NE(border, nullptr);
  SqueezeBorderEdge(0, 0, 40, 8, nullptr, StartCap(4), EndCap(4), MakeClearImage(60, 30), 255);
  ASSERT_TRUE(IsBorderImage(border));
  ASSERT_NE(GetBorderState().squeezeScratch, nullptr);
  while (imageSubSystem.batchDepth > 0) EndBufferDraw();
  // The new start frees every image the borders and the scratches pointed into.
  ASSERT_EQ(StartImageSubSystem(GetParam()), GetParam());
  if (IsDirect2D()) BeginBufferDraw();
  EXPECT_FALSE(IsBorderImage(border));
  EXPECT_TRUE(GetBorderState().borderImages.empty());
  EXPECT_EQ(GetBorderState().squeezeScratch, nullptr);
  EXPECT_EQ(GetBorderState().squeezeScratchWidth, 0);
  BorderImage* again = CreateBorderImage(MakeImage(FramePicture(120, 90)), 0, nullptr, nullptr, 0);
  EXPECT_TRUE(IsBorderImage(again));
  EXPECT_EQ(GetBorderState().borderImages.size(), 1u);
}

TEST_P(BorderBending, AScratchThatCannotGrowIsKept) {
  BufferImage* target = MakeClearImage(60, 30);
  SqueezeBorderEdge(0, 0, 40, 8, nullptr, StartCap(4), EndCap(4), target, 255);
  BufferImage* scratch = GetBorderState().squeezeScratch;
  ASSERT_NE(scratch, nullptr);
  // No surface is that wide: the growth fails, and the old scratch stays, live and of its size.
  SqueezeBorderEdge(0, 0, 40000, 8, nullptr, StartCap(4), EndCap(4), target, 255);
  EXPECT_EQ(GetBorderState().squeezeScratch, scratch);
  EXPECT_EQ(GetBorderState().squeezeScratchWidth, 40);
  EXPECT_EQ(GetBorderState().squeezeScratchHeight, 8);
  EXPECT_TRUE(IsBufferImage(scratch));
  EXPECT_EQ(scratch->width, 40);
}

// A background with every channel varying, so that any difference in what is blended shows.
Picture Backdrop(int32_t w, int32_t h) {
  Picture p(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t a = 128 + uint32_t((x * 7 + y * 3) % 128);
      p.at(x, y) = Rgba(uint32_t(x * 5) % (a + 1), uint32_t(y * 11) % (a + 1), uint32_t(x + y) % (a + 1), a);
    }
  return p;
}

TEST_P(BorderBending, KeptBentLinesAndTileStripsDrawWhatBendingAndTilingDraw) {
  // The same rows drawn again and again: the first bends into the scratch, the second keeps
  // what it bent, later ones draw what was kept. Every draw must leave the same pixels. Widths:
  // squeezed, one partial tile, whole tiles plus a partial one, whole tiles only.
  // The frame's colours vary from pixel to pixel (its alphas, which give the margins, stay), so
  // that a line read one pixel off shows.
  Picture frame = FramePicture(120, 90);
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t a = AlphaOf(frame.at(x, y));
      frame.at(x, y) = Rgba(uint32_t(x * 3 + y * 7) % (a + 1), uint32_t(x * 13 + y) % (a + 1), a / 2, a);
    }
  BorderImage* border = CreateBorderImage(MakeImage(frame), 0, nullptr, nullptr, 0);
  ASSERT_NE(border, nullptr);
  const Picture backdrop = Backdrop(400, 60);
  const int32_t fixed = border->pieces[SlotTopLeft].width + border->pieces[SlotTopStartCap].width +
                        border->pieces[SlotTopEndCap].width + border->pieces[SlotTopRight].width;
  const int32_t span = border->pieces[SlotTopSpan].width;
  ASSERT_GT(span, 2);
  const struct {
    int32_t width, alpha;
  } cases[] = {{fixed - 5, 255}, {fixed - 5, 150}, {fixed + span / 2, 255}, {fixed + 3 * span + 2, 200},
               {fixed + 4 * span, 255}, {border->minSize, 90}};
  for (const auto& c : cases) {
    Picture first;
    for (int round = 0; round < 4; ++round) {
      BufferImage* target = MakeImage(backdrop);
      ASSERT_EQ(DrawBorderImage(target, border, 3, 2, c.width, 50, c.alpha), 1);
      const Picture out = ReadImage(target);
      if (round == 0) {
        first = out;
        EXPECT_FALSE(out == backdrop) << c.width;
      } else {
        EXPECT_TRUE(out == first) << "width " << c.width << " alpha " << c.alpha << " round " << round;
      }
    }
  }
  EXPECT_FALSE(GetBorderState().bentLines.empty());
  EXPECT_FALSE(GetBorderState().tileStrips.empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, BorderBending, ::testing::Values(DriverGDI, DriverDirect2D), DriverName);

TEST(BorderCornerFit, TheCornerWithRoomTakesWhatTheOtherCannotFill) {
  struct Case {
    int32_t top, bottom, height;
    CornerFit fit;
  };
  const Case cases[] = {
      {10, 12, 30, {10, 12, 0}},  // room for both
      {10, 12, 22, {10, 12, 0}},
      {10, 12, 18, {9, 9, 3}},    // each keeps half: the top its upper 9, the bottom its lower 9
      {10, 12, 19, {10, 9, 3}},   // ceil(19 / 2) = 10
      {4, 20, 18, {4, 14, 6}},    // a short top corner: all its rows, the bottom takes the rest
      {20, 3, 18, {15, 3, 0}},    // a short bottom corner: the top takes ceil(18 / 2) + 6
      {10, 12, 0, {0, 0, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.top << " " << c.bottom << " " << c.height);
    const CornerFit fit = FitCorners(c.top, c.bottom, c.height);
    EXPECT_EQ(fit.top, c.fit.top);
    EXPECT_EQ(fit.bottom, c.fit.bottom);
    EXPECT_EQ(fit.skip, c.fit.skip);
  }
}

}  // namespace
}  // namespace qv::bordertest
