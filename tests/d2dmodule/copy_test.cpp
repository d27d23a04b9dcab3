// _D2D_CopyRect: truncation, replacing copies, the same-target path and its scratch target.
#include <cmath>
#include <cstring>

#include "backend_fixture.h"

using namespace d2dtest;

namespace {

// Paints buffer targets with known words, copies between them and compares the stored pixels, so a
// wrong offset, size or blend shows at an exact position. Pattern puts a pixel's own row and
// column into its word, which lets the expected value be computed from the source position.
// Same-target copies also depend on the scratch target kept in the module state, so the order of
// calls matters there. The second fixture writes straight to a target's memory instead.
class D2DCopyRect : public Backend {};

// Each coordinate has a byte of its own, so words stay distinct up to 256 pixels a side, and full
// alpha keeps even pixel (0, 0) different from an unpainted 0.
std::uint32_t Pattern(std::uint32_t x, std::uint32_t y) {
  return 0xFF000000u | (y << 8) | x;  // opaque; green = row, blue = column
}

TEST_F(D2DCopyRect, CoordinatesAreTruncatedTowardZero) {
  struct Case {
    float x, y, width, height, destX, destY;
    // The ends are truncated after the addition, not the sizes: 2.9 + 1.2 = 4.1 gives bottom 4, so
    // rows 2 and 3 are copied although the height alone would truncate to 1.
    int firstColumn, columns, firstRow, rows, atX, atY;
  } cases[] = {
      {10.7f, 0, 5, 1, 0, 0, 10, 5, 0, 1, 0, 0},
      {10.7f, 2.9f, 5.5f, 1.2f, 1.9f, 0.5f, 10, 6, 2, 2, 1, 0},  // right = 16.2 -> 16
      {0, 0, 3, 3, -0.5f, 0, 0, 3, 0, 3, 0, 0},                  // -0.5 truncates to 0
  };
  for (const Case& c : cases) {
    qv::D2DRef source = Buffer(32, 8), destination = Buffer(32, 8);
    Paint(source, Pattern);
    EXPECT_EQ(qv::_D2D_CopyRect(source, c.x, c.y, c.width, c.height, destination, c.destX, c.destY), 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) {
        bool inside = x >= c.atX && x < c.atX + c.columns && y >= c.atY && y < c.atY + c.rows;
        std::uint32_t expected =
            inside ? Pattern(x - c.atX + c.firstColumn, y - c.atY + c.firstRow) : 0u;
        ASSERT_EQ(Stored(destination, x, y), expected) << "x " << c.x << " at " << x << "," << y;
      }
  }
}

TEST_F(D2DCopyRect, CopiesReplaceWithoutBlendingAndIgnoreTheDrawingPass) {
  qv::D2DRef source = Buffer(4, 1), destination = Buffer(4, 1);
  // Blending would let the white show through where the source is 0 and would lighten 0x40102030;
  // a replacing copy stores both words unchanged.
  Paint(source, [](std::uint32_t x, std::uint32_t) { return x < 2 ? 0u : 0x40102030u; });
  Paint(destination, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; });
  qv::_D2D_BeginDraw(destination);  // inside or outside BeginDraw makes no difference
  qv::_D2D_CopyRect(source, 0, 0, 4, 1, destination, 0, 0);
  qv::_D2D_EndDraw(destination);
  EXPECT_EQ(Stored(destination, 0, 0), 0u);
  EXPECT_EQ(Stored(destination, 3, 0), 0x40102030u);
}

TEST_F(D2DCopyRect, NegativeCoordinatesCopyNothing) {
  qv::D2DRef source = Buffer(8, 8), destination = Buffer(8, 8);
  Paint(source, Pattern);
  // These stay negative after truncation, unlike the -0.5 above, or do not fit an int32 at all.
  // Each is tried as source x and as destination y, and the call still returns 1.
  for (float bad : {-1.0f, -100.5f, NAN, 5e9f}) {
    EXPECT_EQ(qv::_D2D_CopyRect(source, bad, 0, 4, 4, destination, 0, 0), 1);
    EXPECT_EQ(qv::_D2D_CopyRect(source, 0, 0, 4, 4, destination, 2, bad), 1);
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Stored(destination, x, y), 0u);
}

TEST_F(D2DCopyRect, SameTargetCopiesGrowTheScratchTargetOnlyWhenTooSmall) {
  qv::D2DRef target = Buffer(256, 128);
  qv::D2DBackendState& state = qv::D2DState();
  ASSERT_EQ(state.pTempRenderTarget, 0u);

  qv::_D2D_CopyRect(target, 0, 0, 100, 50, target, 10, 10);
  EXPECT_EQ(Output(), L"*** Fuck ***pTempRenderTarget created!!!! 100x50");
  win::ClearDebugOutput();

  // 120 exceeds the present width of 100, so the scratch target is replaced although 40 rows would
  // fit into 50. The new one takes this copy's size, 120x40, not the larger of both, 120x50.
  qv::_D2D_CopyRect(target, 0, 0, 120, 40, target, 10, 10);
  EXPECT_EQ(Output(), L"*** Fuck ***pTempRenderTarget size changed recreated!!!! 100x50 to 120x40");
  d2d::D2D1_SIZE_F size = d2d::GetSize(state.pTempRenderTarget);
  EXPECT_EQ(size.width, 120.0f);
  EXPECT_EQ(size.height, 40.0f);
  qv::D2DRef kept = state.pTempRenderTarget;
  win::ClearDebugOutput();

  qv::_D2D_CopyRect(target, 0, 0, 80, 40, target, 10, 10);
  EXPECT_EQ(Output(), L"*** Fuck ***");
  EXPECT_EQ(state.pTempRenderTarget, kept);
}

TEST_F(D2DCopyRect, OverlappingSameTargetCopiesGiveThePixelsTheSourceHadBefore) {
  // The blocks move right, left, down, up and along a diagonal both ways, so no single fixed order
  // of copying pixels in place would pass all cases.
  struct Case {
    int x, y, w, h, toX, toY;
  } cases[] = {
      {0, 0, 12, 12, 3, 0}, {3, 0, 12, 12, 0, 0}, {0, 0, 12, 12, 0, 3},
      {0, 3, 12, 12, 0, 0}, {2, 2, 10, 10, 5, 4}, {5, 4, 10, 10, 2, 2},
  };
  for (const Case& c : cases) {
    qv::D2DRef target = Buffer(16, 16);
    Paint(target, Pattern);
    qv::_D2D_CopyRect(target, float(c.x), float(c.y), float(c.w), float(c.h), target, float(c.toX),
                      float(c.toY));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        bool inside = x >= c.toX && x < c.toX + c.w && y >= c.toY && y < c.toY + c.h;
        std::uint32_t expected = inside ? Pattern(x - c.toX + c.x, y - c.toY + c.y) : Pattern(x, y);
        ASSERT_EQ(Stored(target, x, y), expected) << "case " << c.x << "," << c.y << " -> " << c.toX
                                                  << "," << c.toY << " at " << x << "," << y;
      }
  }
}

}  // namespace

// _D2D_PixelMemory: what is written through the memory is what reads, copies and clears of the
// target see, even where the target was never drawn (those skip pixels still at their first
// zero); targets without colour pixels give nothing.
class D2DPixelMemory : public Backend {};

TEST_F(D2DPixelMemory, WritesThroughItAreSeenByReadsCopiesAndClears) {
  qv::D2DRef fresh = Buffer(8, 4), copy = Buffer(8, 4);
  std::uint8_t* top = nullptr;
  std::int32_t pitch = 0, width = 0, height = 0;
  ASSERT_EQ(qv::_D2D_PixelMemory(fresh, &top, &pitch, &width, &height), 1);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 4);
  // Rows may be longer than their 32 bytes of pixels, so the address below steps by pitch and not
  // by width.
  ASSERT_GE(pitch, 8 * 4);
  const std::uint32_t pixel = 0x80402010u;  // premultiplied BGRA word
  std::memcpy(top + 2 * std::intptr_t(pitch) + 5 * 4, &pixel, 4);
  EXPECT_EQ(Stored(fresh, 5, 2), pixel);
  qv::_D2D_CopyRect(fresh, 0, 0, 8, 4, copy, 0, 0);
  EXPECT_EQ(Stored(copy, 5, 2), pixel);
  Paint(copy, [](std::uint32_t, std::uint32_t) { return 0xFF0000FFu; });
  // Source column 4 lands in column 0, so the pixel written at (5, 2) arrives at (1, 2).
  qv::_D2D_CopyRect(fresh, 4, 0, 4, 4, copy, 0, 0);  // zeros from the memory replace, too
  EXPECT_EQ(Stored(copy, 0, 0), 0u);
  EXPECT_EQ(Stored(copy, 1, 2), pixel);
  qv::_D2D_ClearRect(fresh, 0, 0, 8, 4);
  EXPECT_EQ(Stored(fresh, 5, 2), 0u);
}

TEST_F(D2DPixelMemory, TargetsWithoutColourPixelsGiveNothing) {
  qv::D2DRef released = Buffer(4, 4);
  qv::_D2D_Release(released);
  // Taken off the list so that TearDown does not release the same reference a second time.
  owned.pop_back();
  qv::D2DRef mask = qv::_D2D_CreateMaskTarget(d2dTarget, 4, 4);
  owned.push_back(mask);
  for (qv::D2DRef target : {qv::D2DRef{0}, released, mask, d2dTarget}) {
    std::uint8_t* top = nullptr;
    // Starting from -1 shows that a refused call leaves the pitch unwritten instead of storing 0.
    std::int32_t pitch = -1, width = -1, height = -1;
    EXPECT_EQ(qv::_D2D_PixelMemory(target, &top, &pitch, &width, &height), 0) << target;
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(pitch, -1);
  }
}
