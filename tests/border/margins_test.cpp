// Margin detection on pictures built here: the hole growth and the repeat span search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "border/border_internal.h"
#include "border_fixture.h"

namespace qv::bordertest {
namespace {

struct Detection {
  int32_t result = -1;
  BorderMargins start{-7, -7, -7, -7}, end{-7, -7, -7, -7};
  win::RECT hole{-7, -7, -7, -7};
};

Detection Detect(const Picture& p) {
  Detection d;
  std::vector<uint8_t> pixels = BottomUp(p);
  d.result = DetectBorderMarginsInPixels(pixels.data(), p.width, p.height, &d.start, &d.end, &d.hole);
  return d;
}

void ExpectHole(const win::RECT& hole, int32_t l, int32_t t, int32_t r, int32_t b) {
  EXPECT_EQ(hole.left, l);
  EXPECT_EQ(hole.top, t);
  EXPECT_EQ(hole.right, r);
  EXPECT_EQ(hole.bottom, b);
}

TEST(BorderMargins, ClosedFrameGivesItsInteriorAndPatternSpans) {
  const Detection d = Detect(FramePicture(120, 90));
  ASSERT_EQ(d.result, 1);
  ExpectHole(d.hole, 9, 9, 111, 81);
  // The pattern runs from column 17 to 103 (86 columns): the longest whole-period stretch is
  // 7 x 12 from its first column; along the sides, 56 rows give 4 x 12.
  EXPECT_EQ(d.start.top, 17);
  EXPECT_EQ(d.end.top, 120 - (17 + 84));
  EXPECT_EQ(d.start.bottom, 17);
  EXPECT_EQ(d.end.bottom, 120 - (17 + 84));
  EXPECT_EQ(d.start.left, 17);
  EXPECT_EQ(d.end.left, 90 - (17 + 48));
  EXPECT_EQ(d.start.right, 17);
  EXPECT_EQ(d.end.right, 90 - (17 + 48));
}

TEST(BorderMargins, SoftPixelsUpToAlpha3BelongToTheHole) {
  Picture p(30, 30);
  p.Fill(0, 0, 30, 30, Rgba(9, 9, 9, 255));
  p.Fill(5, 6, 20, 17, 0);
  p.Fill(5, 6, 20, 1, Rgba(1, 1, 1, 3));  // a faint top row still counts as transparent
  const Detection d = Detect(p);
  ASSERT_EQ(d.result, 1);
  ExpectHole(d.hole, 5, 6, 25, 23);
}

TEST(BorderMargins, FailuresWriteNothing) {
  Picture centre(21, 21);
  centre.at(10, 10) = Rgba(0, 0, 0, 255);
  Picture open(40, 30);  // a frame without its right side
  open.Fill(0, 0, 40, 30, Rgba(5, 5, 5, 255));
  open.Fill(4, 4, 36, 22, 0);
  for (const Picture* p : {&centre, &open}) {
    const Detection d = Detect(*p);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.start.left, -7);
    EXPECT_EQ(d.end.bottom, -7);
    EXPECT_EQ(d.hole.right, -7);
  }
  BorderMargins s, e;
  win::RECT hole;
  EXPECT_EQ(DetectBorderMarginsInPixels(nullptr, 4, 4, &s, &e, &hole), 0);
  std::vector<uint8_t> one(4, 255);
  EXPECT_EQ(DetectBorderMarginsInPixels(one.data(), 0, 1, &s, &e, &hole), 0);
}

TEST(BorderMargins, NoEnclosedHoleGivesTheInsetRectangle) {
  // Fully transparent: the growth reaches every edge of the picture.
  const Detection clear = Detect(Picture(17, 12));
  ASSERT_EQ(clear.result, 1);
  ExpectHole(clear.hole, 1, 1, 16, 11);
  // Opaque corner pixels are met by the left and right sides once the rows span the whole
  // height, while the top and bottom can grow no further: the growth never closes.
  Picture corners(17, 12);
  for (int32_t y : {0, 11})
    for (int32_t x : {0, 16}) corners.at(x, y) = Rgba(0, 0, 0, 255);
  EXPECT_EQ(Detect(corners).result, 0);
}

TEST(BorderMargins, OnePixelWideOrHighPicturesStayInside) {
  // The hole of a line picture lies partly outside it; every read past the edge is transparent
  // (the sanitizer build checks that no read leaves the buffer).
  for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{1, 1}}) {
    Picture p(w, h);
    const Detection d = Detect(p);
    ASSERT_EQ(d.result, 1) << w << "x" << h;
    ExpectHole(d.hole, 1, 1, w - 1, h - 1);
  }
}

// A horizontal band of width n: columns with the given `last` rows and alphas, first row 0.
Picture BandPicture(const std::vector<int32_t>& lastRows, const std::vector<uint8_t>& lastAlphas, int32_t height) {
  Picture p(int32_t(lastRows.size()), height);
  for (int32_t x = 0; x < p.width; ++x) {
    for (int32_t y = 0; y < lastRows[x]; ++y) p.at(x, y) = Rgba(0, 0, 0, 255);
    p.at(x, lastRows[x]) = Rgba(0, 0, 0, lastAlphas[x]);
  }
  return p;
}

BorderBand Search(const Picture& p, BorderBand band, int32_t axis = 0) {
  std::vector<uint8_t> pixels = BottomUp(p);
  FindRepeatSpan(pixels.data(), p.width, p.height, &band, axis, 0, 0, 0);
  return band;
}

TEST(BorderRepeatSpan, BandsShorterThan12LinesKeepTheWholeSide) {
  Picture p = BandPicture(std::vector<int32_t>(11, 3), std::vector<uint8_t>(11, 200), 6);
  const BorderBand band = Search(p, {0, 0, 10, 5});
  EXPECT_EQ(band.x1, 0);
  EXPECT_EQ(band.x2, 10);
}

// Columns whose `last` rows all differ (x + 2), so that only the pairs a test sets up can match.
struct UniqueColumns {
  std::vector<int32_t> last;
  std::vector<uint8_t> alpha;
  explicit UniqueColumns(int32_t n) : last(size_t(n)), alpha(size_t(n), 200) {
    for (int32_t x = 0; x < n; ++x) last[size_t(x)] = x + 2;
  }
};

TEST(BorderRepeatSpan, LastRowsDifferingByOneNeverPair) {
  // Columns 0 and 20 agree in everything but their last row.
  UniqueColumns c(40);
  c.last[0] = 45;
  c.last[20] = 46;
  const BorderBand apart = Search(BandPicture(c.last, c.alpha, 50), {0, 0, 39, 49});
  EXPECT_EQ(apart.x1, 0);
  EXPECT_EQ(apart.x2, 39);
  c.last[20] = 45;
  const BorderBand paired = Search(BandPicture(c.last, c.alpha, 50), {0, 0, 39, 49});
  EXPECT_EQ(paired.x1, 0);
  EXPECT_EQ(paired.x2, 20);
}

TEST(BorderRepeatSpan, ShortSpansAreRetriedWithWiderTolerances) {
  // Columns 0 and 12 match exactly, but span only 12 % of the width; columns 2 and 62 differ by
  // 30 in alpha and pair only from the level whose alpha tolerance is 32.
  UniqueColumns c(100);
  c.last[0] = c.last[12] = 105;
  c.last[2] = c.last[62] = 103;
  c.alpha[62] = 170;
  const BorderBand band = Search(BandPicture(c.last, c.alpha, 110), {0, 0, 99, 109});
  EXPECT_EQ(band.x1, 2);
  EXPECT_EQ(band.x2, 62);
  // Without the far pair, the short one is all there is, and the last level accepts it.
  c.alpha[62] = 120;
  const BorderBand shortOnly = Search(BandPicture(c.last, c.alpha, 110), {0, 0, 99, 109});
  EXPECT_EQ(shortOnly.x1, 0);
  EXPECT_EQ(shortOnly.x2, 12);
}

TEST(BorderRepeatSpan, VerticalBandsNarrowRows) {
  // The frame's left band searched on its own, as rows.
  const Picture p = FramePicture(120, 90);
  const BorderBand band = Search(p, {0, 9, 9, 81}, 1);
  EXPECT_EQ(band.x1, 0);
  EXPECT_EQ(band.x2, 9);
  EXPECT_EQ(band.y1, 17);
  EXPECT_EQ(band.y2, 17 + 48);
}

TEST(BorderRepeatSpan, BandsReachingFarOutsideArePassedOver) {
  const Picture p = FramePicture(120, 90);
  const BorderBand wide{-50, 0, 300, 9};
  const BorderBand band = Search(p, wide);
  EXPECT_EQ(band.x1, wide.x1);
  EXPECT_EQ(band.x2, wide.x2);
}

}  // namespace
}  // namespace qv::bordertest
