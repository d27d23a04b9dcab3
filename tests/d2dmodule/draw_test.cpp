// Fills, scaled draws, presentation, masks, clearing and pixel reads through the backend.
#include "backend_fixture.h"

using namespace d2dtest;

namespace {

// Draws into small targets and compares the result pixel by pixel with values worked out by hand.
// Bitmap targets are painted first, drawn on between BeginDraw and EndDraw, and read back through
// Stored; mask targets are read with _D2D_ReadPixel, and presentation is checked in the memory of
// a bound DC. Two word orders meet here: Paint and Stored use 0xAARRGGBB, while FillRect colours
// and _D2D_ReadPixel have red in the lowest byte.
class D2DDrawing : public Backend {};

TEST_F(D2DDrawing, FillRectBlendsTheStraightColourOverExactlyItsPixels) {
  struct Case {
    // The colour is straight alpha with blue above red, the other two are premultiplied with red
    // above blue. So 0x80FF0000 is blue at alpha 128: over white, red and green keep 255 * 127 /
    // 255 = 127 (0x7F), and over nothing blue is stored as 255 * 128 / 255 = 0x80.
    std::uint32_t colour, background, inside;
  } cases[] = {
      {0x80FF0000u, 0xFFFFFFFFu, 0xFF7F7FFFu},  // half blue over white
      {0x80FF0000u, 0x00000000u, 0x80000080u},
      {0xFF0000FFu, 0x80102030u, 0xFFFF0000u},  // opaque red replaces
      {0x00FFFFFFu, 0x80102030u, 0x80102030u},  // alpha 0 leaves the target unchanged
  };
  for (const Case& c : cases) {
    qv::D2DRef target = Buffer(20, 20);
    Paint(target, [&](std::uint32_t, std::uint32_t) { return c.background; });
    qv::_D2D_BeginDraw(target);
    EXPECT_EQ(qv::_D2D_FillRect(target, 5, 5, 10, 10, c.colour), 1);
    qv::_D2D_EndDraw(target);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        bool inside = x >= 5 && x <= 14 && y >= 5 && y <= 14;
        ASSERT_EQ(Stored(target, x, y), inside ? c.inside : c.background)
            << std::hex << c.colour << std::dec << " at " << x << "," << y;
      }
  }
}

TEST_F(D2DDrawing, FillRectOutsideBeginDrawDrawsNothingAndResetsTheTransform) {
  qv::D2DRef target = Buffer(8, 8);
  // The call reports 1 even though no drawing pass is open and no pixel changes, so its result
  // does not prove that something was drawn.
  EXPECT_EQ(qv::_D2D_FillRect(target, 0, 0, 8, 8, 0xFFFFFFFFu), 1);
  EXPECT_EQ(qv::_D2D_ReadPixel(target, 3, 3), 0u);
  // With this translation still in force the filled pixel would land at (4, 4); finding it at (0,
  // 0) shows that FillRect drops the caller's transform.
  d2d::D2D1_MATRIX_3X2_F moved = d2d::TranslationMatrix(4, 4);
  d2d::SetTransform(target, &moved);
  qv::_D2D_BeginDraw(target);
  qv::_D2D_FillRect(target, 0, 0, 1, 1, 0xFFFFFFFFu);
  qv::_D2D_EndDraw(target);
  EXPECT_EQ(qv::_D2D_ReadPixel(target, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(qv::_D2D_ReadPixel(target, 4, 4), 0u);
}

TEST_F(D2DDrawing, DrawBitmapRectRepeatsEachSourcePixelAsABlockWhenScalingUp) {
  qv::D2DRef source = Buffer(4, 4), destination = Buffer(8, 8);
  Paint(source, [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | (y << 8) | x; });
  qv::_D2D_BeginDraw(destination);
  EXPECT_EQ(qv::_D2D_DrawBitmapRect(source, 1, 2, 2, 2, destination, 3, 1, 4, 4, 1.0f), 1);
  qv::_D2D_EndDraw(destination);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 3 && x < 7 && y >= 1 && y < 5;
      // The scale is 4 / 2 = 2 without smoothing: destination columns 3 and 4 repeat source column
      // 1, columns 5 and 6 repeat column 2, and rows 1 to 4 come from source rows 2, 2, 3, 3.
      std::uint32_t expected =
          inside ? 0xFF000000u | std::uint32_t(2 + (y - 1) / 2) << 8 | std::uint32_t(1 + (x - 3) / 2) : 0;
      ASSERT_EQ(Stored(destination, x, y), expected) << x << "," << y;
    }
}

TEST_F(D2DDrawing, DrawBitmapRectBlendsByAlphaTimesOpacity) {
  qv::D2DRef source = Buffer(1, 1), destination = Buffer(1, 1);
  Paint(source, [](std::uint32_t, std::uint32_t) { return 0xFF0000FFu; });
  Paint(destination, [](std::uint32_t, std::uint32_t) { return 0xFFFF0000u; });
  qv::_D2D_BeginDraw(destination);
  // An opacity of 128 / 255 on an opaque source gives blue 128 and leaves 255 - 128 = 127 of the
  // red; the checks allow 1 either way for rounding.
  qv::_D2D_DrawBitmapRect(source, 0, 0, 1, 1, destination, 0, 0, 1, 1, 128 / 255.0f);
  qv::_D2D_EndDraw(destination);
  std::uint32_t p = Stored(destination, 0, 0);
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_NEAR(int(p & 0xFF), 128, 1);          // blue from the source
  EXPECT_NEAR(int((p >> 16) & 0xFF), 127, 1);  // red left of the destination
}

TEST_F(D2DDrawing, PresentClearsTheBoundAreaToBlackAndDrawsOverIt) {
  qv::D2DRef image = Buffer(16, 16);
  Paint(image, [](std::uint32_t x, std::uint32_t y) {
    return x < 5 ? 0u : (x < 8 ? 0x80400000u : 0xFF00FF00u | y);
  });
  DibDC dc(12, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) dc.At(x, y) = 0x12345678u;
  ASSERT_EQ(qv::_D2D_BindDC(d2dTarget, dc.dc, 0, 0, 10, 10), 1);
  EXPECT_EQ(qv::_D2D_Present(image, 2, 3, 10, 10, d2dTarget, 0, 0), 1);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      std::uint32_t expected = 0x12345678u;  // outside the bound 10 x 10
      if (x < 10 && y < 10) {
        int sx = x + 2, sy = y + 3;
        // Transparent source pixels show the black of the clear, not the DC's old content. The
        // premultiplied 0x80400000 over black keeps its red of 0x40 and becomes opaque. With the
        // source starting at column 2, destination columns 0 to 2 are black, 3 to 5 dark red and
        // the rest green.
        expected = sx < 5 ? 0xFF000000u : (sx < 8 ? 0xFF400000u : 0xFF00FF00u | std::uint32_t(sy));
      }
      ASSERT_EQ(dc.At(x, y), expected) << x << "," << y;
    }
}

TEST_F(D2DDrawing, BindDCFailsForBadContextsAndRectangles) {
  DibDC dc(4, 4);
  EXPECT_EQ(qv::_D2D_BindDC(d2dTarget, nullptr, 0, 0, 4, 4), 0);
  EXPECT_EQ(qv::_D2D_BindDC(d2dTarget, dc.dc, 0, 0, 0, 4), 0);
  // Left plus width exceeds the largest int32 here, so the right edge cannot be represented.
  EXPECT_EQ(qv::_D2D_BindDC(d2dTarget, dc.dc, 0x7FFFFFF0, 0, 100, 4), 0);
  EXPECT_EQ(qv::_D2D_BindDC(Buffer(4, 4), dc.dc, 0, 0, 4, 4), 0);
  EXPECT_EQ(qv::_D2D_BindDC(d2dTarget, dc.dc, 0, 0, 4, 4), 1);
}

TEST_F(D2DDrawing, AMaskTargetKeepsOnlyTheAlphaOfWhatIsDrawnIntoIt) {
  qv::D2DRef image = Buffer(3, 1);
  Paint(image, [](std::uint32_t x, std::uint32_t) {
    return x == 0 ? 0xC8102030u : (x == 1 ? 0xFFFFFFFFu : 0u);
  });
  qv::D2DRef mask = qv::_D2D_CreateMaskTarget(d2dTarget, 3, 1);
  owned.push_back(mask);
  qv::_D2D_BeginDraw(mask);
  qv::_D2D_DrawBitmapRect(image, 0, 0, 3, 1, mask, 0, 0, 3, 1, 1.0f);
  qv::_D2D_EndDraw(mask);
  EXPECT_EQ(qv::_D2D_ReadPixel(mask, 0, 0), 0xC8000000u);
  EXPECT_EQ(qv::_D2D_ReadPixel(mask, 1, 0), 0xFF000000u);
  EXPECT_EQ(qv::_D2D_ReadPixel(mask, 2, 0), 0u);
}

TEST_F(D2DDrawing, FillMaskPaintsTheBrushThroughTheMaskAndLeavesPerPrimitive) {
  qv::D2DRef image = Buffer(4, 1);
  Paint(image, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; });
  qv::D2DRef mask = qv::_D2D_CreateMaskTarget(d2dTarget, 4, 1);
  owned.push_back(mask);
  qv::D2DRef alphas = Buffer(4, 1);
  Paint(alphas, [](std::uint32_t x, std::uint32_t) { return std::uint32_t(x * 64) << 24; });
  qv::_D2D_BeginDraw(mask);
  qv::_D2D_DrawBitmapRect(alphas, 0, 0, 4, 1, mask, 0, 0, 4, 1, 1.0f);
  qv::_D2D_EndDraw(mask);

  for (auto before : {d2d::D2D1_ANTIALIAS_MODE_ALIASED, d2d::D2D1_ANTIALIAS_MODE_PER_PRIMITIVE}) {
    qv::D2DRef destination = Buffer(6, 1);
    qv::D2DRef brush = qv::_D2D_CreateBitmapBrush(image);
    ASSERT_NE(brush, 0u);
    // The brush starts at its own origin, so it is moved by 2 to put the four image pixels under
    // destination columns 2 to 5, where the mask is applied.
    qv::_D2D_SetBrushOffset(brush, 2, 0);
    qv::_D2D_SetBrushOpacity(brush, 1.0f);
    d2d::SetAntialiasMode(destination, before);
    qv::_D2D_BeginDraw(destination);
    // Both rectangles are left, top, right, bottom, not widths: {2, 0, 6, 1} spans four columns,
    // the same as the mask's {0, 0, 4, 1}, so mask pixels map one to one.
    qv::_D2D_FillMask(destination, mask, brush, {2, 0, 6, 1}, {0, 0, 4, 1});
    EXPECT_EQ(qv::_D2D_EndDraw(destination), 0);
    // The earlier mode is not restored: a target that was aliased before the call is per-primitive
    // after it. Direct2D accepts an opacity mask fill only in aliased mode and reports a breach at
    // EndDraw, hence the check for 0 above.
    EXPECT_EQ(d2d::GetAntialiasMode(destination), d2d::D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    EXPECT_EQ(qv::_D2D_Release(brush), 1);
    for (int x = 0; x < 6; ++x) {
      // White under mask alpha a is premultiplied to a in all four bytes; column 3 has a = 64 and
      // so holds 0x40404040.
      std::uint32_t a = x < 2 ? 0 : std::uint32_t(x - 2) * 64;
      EXPECT_EQ(Stored(destination, x, 0), a * 0x01010101u) << x;
    }
  }
}

TEST_F(D2DDrawing, ClearRectReplacesOnlyItsClippedRectangle) {
  qv::D2DRef target = Buffer(8, 8);
  for (bool drawing : {false, true}) {
    Paint(target, [](std::uint32_t, std::uint32_t) { return 0x80402010u; });
    if (drawing) qv::_D2D_BeginDraw(target);
    // The rectangle spans columns 6 to 15 and rows -2 to 2; clipped to the 8 x 8 target, columns 6
    // and 7 of rows 0 to 2 remain.
    EXPECT_EQ(qv::_D2D_ClearRect(target, 6, -2, 10, 5), 1);
    if (drawing) qv::_D2D_EndDraw(target);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(Stored(target, x, y), (x >= 6 && y < 3) ? 0u : 0x80402010u) << x << "," << y;
  }
  EXPECT_EQ(qv::_D2D_ClearRect(target, 2, 2, -1, 4), 1);  // empty: nothing to do
  EXPECT_EQ(Stored(target, 2, 2), 0x80402010u);
  qv::D2DRef mask = qv::_D2D_CreateMaskTarget(d2dTarget, 4, 4);
  owned.push_back(mask);
  qv::_D2D_BeginDraw(mask);
  qv::_D2D_FillRect(mask, 0, 0, 4, 4, 0xFF000000u);
  qv::_D2D_EndDraw(mask);
  EXPECT_EQ(qv::_D2D_ClearRect(mask, 1, 1, 2, 2), 1);
  EXPECT_EQ(qv::_D2D_ReadPixel(mask, 1, 1), 0u);
  EXPECT_EQ(qv::_D2D_ReadPixel(mask, 0, 0), 0xFF000000u);
}

TEST_F(D2DDrawing, ReadPixelGivesTheStoredBytesAsRGBA) {
  qv::D2DRef target = Buffer(3, 3);
  Paint(target, [](std::uint32_t x, std::uint32_t y) {
    return x == 1 && y == 2 ? 0x40302010u : 0u;  // bytes blue 0x10, green 0x20, red 0x30, alpha 0x40
  });
  EXPECT_EQ(qv::_D2D_ReadPixel(target, 1, 2), 0x40102030u);
  // One step past each of the four edges: a read outside the target gives 0, which a caller cannot
  // tell from a clear pixel.
  for (auto [x, y] : {std::pair{3, 0}, {0, 3}, {-1, 0}, {0, -1}})
    EXPECT_EQ(qv::_D2D_ReadPixel(target, x, y), 0u) << x << "," << y;
}

}  // namespace
