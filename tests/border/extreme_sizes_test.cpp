// Borders at extreme sizes and positions: the work of a draw follows the target's size, not the
// size asked for, and what shows is what a moderate size shows; regions, the repeat-span search
// and concurrent draws under the same hostile inputs.
#include <gtest/gtest.h>

#include <climits>
#include <latch>
#include <thread>

#include "border/border_internal.h"
#include "border/regions.h"
#include "border_fixture.h"

namespace qv::bordertest {
namespace {

class ExtremeSizes : public BorderDriverTest {
 protected:
  // A detected frame: corners, caps, spans with profiles, and bottom corners that hold caps.
  BorderImage* Frame() {
    BorderImage* border = CreateBorderImage(MakeImage(FramePicture(120, 90)), 0, nullptr, nullptr, 0);
    EXPECT_NE(border, nullptr);
    return border;
  }
};

using DrawCall = int32_t (*)(BufferImage*, BorderImage*, int32_t, int32_t, int32_t, int32_t, int32_t);

struct DrawCase {
  const char* name;
  DrawCall draw;
  int32_t x, y, width, height;
  // The same draw at a size whose far pieces also lie beyond the target, where the old tiling
  // was cheap: what the target shows must be the same.
  int32_t moderateWidth, moderateHeight;
};

// Target 400 x 300; every piece draw (tile, corner, cap, bent line, composite) is counted.
constexpr int32_t kTargetWidth = 400, kTargetHeight = 300;

TEST_P(ExtremeSizes, HugeDrawsShowWhatAModerateSizeShowsAndWorkFollowsTheTarget) {
  BorderImage* border = Frame();
  ASSERT_NE(border, nullptr);
  const DrawCase cases[] = {
      {"row INT_MAX wide", DrawBorderImage, 0, 0, INT_MAX, 60, 5000, 60},
      {"row INT_MAX wide, shifted", DrawBorderImage, 7, 3, INT_MAX, INT_MAX, 5000, 5000},
      {"frame INT_MAX high", DrawBorderImageFrame, 0, 0, 300, INT_MAX, 300, 5000},
      {"frame INT_MAX both ways", DrawBorderImageFrame, 5, 9, INT_MAX, INT_MAX, 5000, 5000},
      {"frame INT_MAX wide, low", DrawBorderImageFrame, 2, 0, INT_MAX, 40, 5000, 40},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    BufferImage* huge = MakeClearImage(kTargetWidth, kTargetHeight);
    BufferImage* moderate = MakeClearImage(kTargetWidth, kTargetHeight);
    const int64_t before = BorderWorkDone();
    ASSERT_EQ(c.draw(huge, border, c.x, c.y, c.width, c.height, 255), 1);
    const int64_t hugeWork = BorderWorkDone() - before;
    ASSERT_EQ(c.draw(moderate, border, c.x, c.y, c.moderateWidth, c.moderateHeight, 255), 1);
    const int64_t moderateWork = BorderWorkDone() - before - hugeWork;
    const Picture shown = ReadImage(huge);
    EXPECT_TRUE(shown == ReadImage(moderate));
    EXPECT_FALSE(shown == Picture(kTargetWidth, kTargetHeight));
    EXPECT_EQ(hugeWork, moderateWork);
    // Every counted draw lands at least one pixel further along an edge of the target.
    EXPECT_LE(hugeWork, 2 * (kTargetWidth + kTargetHeight)) << hugeWork;
  }
}

TEST_P(ExtremeSizes, DrawsPlacedBeyondTheTargetDoNoWork) {
  BorderImage* border = Frame();
  ASSERT_NE(border, nullptr);
  struct Far {
    int32_t x, y, width, height;
  };
  for (const Far& f : {Far{INT_MAX, 0, 100, 100}, Far{0, INT_MAX, 100, 100}, Far{INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                       Far{INT_MAX - 10, 0, INT_MAX, 60}, Far{kTargetWidth + 1, 0, INT_MAX, INT_MAX}}) {
    SCOPED_TRACE(::testing::Message() << f.x << ", " << f.y << ", " << f.width << " x " << f.height);
    BufferImage* target = MakeClearImage(kTargetWidth, kTargetHeight);
    const int64_t before = BorderWorkDone();
    EXPECT_EQ(DrawBorderImage(target, border, f.x, f.y, f.width, f.height, 255), 1);
    EXPECT_EQ(DrawBorderImageFrame(target, border, f.x, f.y, f.width, f.height, 255), 1);
    EXPECT_EQ(BorderWorkDone() - before, 0);
    EXPECT_TRUE(ReadImage(target) == Picture(kTargetWidth, kTargetHeight));
  }
}

TEST_P(ExtremeSizes, TwoThreadsDrawingOneBorderGetTheOneThreadResult) {
  BorderImage* border = Frame();
  ASSERT_NE(border, nullptr);
  // Widths that end in a partial tile and one narrow enough to squeeze the top caps, so both
  // shared scratch images are in use; each thread draws its own sizes into its own target.
  struct Size {
    int32_t width, height;
  };
  const std::vector<Size> sizes[2] = {{{150, 70}, {30, 40}, {233, 111}}, {{190, 95}, {27, 27}, {171, 150}}};
  // Repeated draws over one another without clearing: a single wrong draw among them stays in
  // the blended result, and the reading (which is slow) is paid once per result.
  auto drawInto = [&](BufferImage* target, const Size& s) {
    ClearBufferImage(target);
    for (int repeat = 0; repeat < 12; ++repeat) {
      DrawBorderImage(target, border, 1, 1, s.width, s.height, 255);
      DrawBorderImageFrame(target, border, 1, 1, s.width, s.height, 100);
    }
    return ReadImage(target);
  };
  BufferImage* targets[2] = {MakeClearImage(240, 160), MakeClearImage(240, 160)};
  std::vector<Picture> expected[2];
  for (int t = 0; t < 2; ++t)
    for (const Size& s : sizes[t]) expected[t].push_back(drawInto(targets[t], s));

  int mismatches[2] = {0, 0};
  std::latch start(2);
  auto worker = [&](int t) {
    start.arrive_and_wait();
    for (int round = 0; round < 10; ++round)
      for (size_t i = 0; i < sizes[t].size(); ++i)
        if (!(drawInto(targets[t], sizes[t][i]) == expected[t][i])) ++mismatches[t];
  };
  std::thread first(worker, 0), second(worker, 1);
  first.join();
  second.join();
  EXPECT_EQ(mismatches[0], 0);
  EXPECT_EQ(mismatches[1], 0);
}

TEST_P(ExtremeSizes, BorderRegionsAboveTheLimitAreRefusedWithoutWork) {
  BorderImage* border = NotchedCompanionBorder();
  ASSERT_NE(border, nullptr);
  const int64_t before = BorderWorkDone();
  for (auto [w, h] : {std::pair{INT_MAX, INT_MAX}, {INT_MAX, 40}, {40, INT_MAX}, {kMaxBorderRegionExtent + 1, 40}})
    EXPECT_EQ(CreateBorderRegion(border, w, h), nullptr) << w << " x " << h;
  EXPECT_EQ(BorderWorkDone() - before, 0);
  if (IsDirect2D()) return;  // regions exist only under GDI

  // At the limit the outline is complete: the four notches and one clear pixel per top piece,
  // placed at 10, 20, ... while the piece starts left of the top-right corner.
  const int64_t extent = kMaxBorderRegionExtent;
  MaskObject* outline = CreateBorderRegion(border, kMaxBorderRegionExtent, 40);
  ASSERT_NE(outline, nullptr);
  std::vector<win::RECT> rects;
  ASSERT_TRUE(win::GetRegionRects(outline->region, rects));
  int64_t area = 0;
  for (const win::RECT& r : rects) area += int64_t(r.right - r.left) * (r.bottom - r.top);
  const int64_t topPieces = (extent - 10 - 10 + 9) / 10;
  EXPECT_EQ(area, extent * 40 - 4 * 4 - topPieces);
  EXPECT_FALSE(win::PtInRegion(outline->region, int32_t(10 * topPieces), 0));
  EXPECT_TRUE(win::PtInRegion(outline->region, int32_t(10 * topPieces + 1), 0));
  EXPECT_FALSE(win::PtInRegion(outline->region, int32_t(extent - 1), 39));
}

INSTANTIATE_TEST_SUITE_P(Drivers, ExtremeSizes, ::testing::Values(DriverGDI, DriverDirect2D), DriverName);

// The search runs at most its seven levels whatever depth and tolerances it starts with; from
// the last level on, deeper starts search alike, and tolerances past every alpha and position
// in the picture match like any other that large.
TEST(ExtremeSizesRepeatSpan, HostileDepthsAndTolerancesStayBounded) {
  const Picture p = FramePicture(120, 90);
  const std::vector<uint8_t> pixels = BottomUp(p);
  auto search = [&](int32_t alphaTolerance, int32_t positionTolerance, int32_t depth) {
    BorderBand band{9, 0, 111, 9};
    FindRepeatSpan(pixels.data(), p.width, p.height, &band, 0, alphaTolerance, positionTolerance, depth);
    return std::tuple{band.x1, band.y1, band.x2, band.y2};
  };
  EXPECT_EQ(search(0, 0, INT_MAX), search(0, 0, 6));
  EXPECT_EQ(search(0, 0, INT_MAX - 1), search(0, 0, 6));
  EXPECT_EQ(search(0, 0, INT_MIN), search(0, 0, 0));
  EXPECT_EQ(search(INT_MAX, INT_MAX, 6), search(100000, 100000, 6));
  EXPECT_EQ(search(INT_MAX, INT_MAX, INT_MAX), search(100000, 100000, 6));
  EXPECT_EQ(search(INT_MIN, INT_MIN, 6), search(-100000, -100000, 6));
  // The unmodified search finds the frame's pattern, so the cases above compare real spans.
  EXPECT_EQ(search(0, 0, 0), std::tuple(17, 0, 17 + 84, 9));
}

}  // namespace
}  // namespace qv::bordertest
