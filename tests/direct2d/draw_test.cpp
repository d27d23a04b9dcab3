// Drawing on bitmap render targets: the drawing pass, fills, bitmap draws, brushes and masks.
#include <cmath>

#include "fixtures.h"

using namespace d2dtest;

namespace {

// Draws into small bitmap targets and compares the pixels read back with values worked out by
// hand. The usual path is to paint a source target, take its bitmap, draw that bitmap or a brush
// into a second target between BeginDraw and EndDraw, and read the second target back. Drawing
// calls return nothing here, so a refused one shows in the result of EndDraw and in unchanged
// pixels. The fixture's DC target is never bound to a DC; it serves as the parent of the bitmap
// targets. Targets and brushes go into a shared list released at teardown, while bitmaps from
// GetBitmap are released by the test that asked for them.
class D2DDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = MakeFactory();
    parent = MakeDCTarget(factory);
  }
  void TearDown() override {
    for (Ref r : owned) Release(r);
    Release(parent);
    Release(factory);
  }
  // Leaving out the format makes the target inherit the parent's premultiplied BGRA. The size must
  // be given, because the unbound parent has none to pass on. The result belongs to `owned`, so
  // the caller does not release it.
  Ref Target(std::uint32_t w, std::uint32_t h, DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN) {
    Ref t = MakeBitmapTarget(parent, w, h, format);
    owned.push_back(t);
    return t;
  }
  // Takes straight, not premultiplied, components. The brush is released at teardown, which lets a
  // test create one inside a drawing call's argument list.
  Ref Solid(float r, float g, float b, float a, Ref target) {
    D2D1_COLOR_F colour = {r, g, b, a};
    Ref brush = 0;
    EXPECT_EQ(CreateSolidColorBrush(target, &colour, nullptr, &brush), S_OK);
    owned.push_back(brush);
    return brush;
  }
  Ref factory = 0, parent = 0;
  std::vector<Ref> owned;
};

TEST_F(D2DDraw, NothingIsDrawnOutsideBeginDraw) {
  Ref target = Target(4, 4);
  Ref source = Target(4, 4);
  // Paint writes through CopyFromMemory, so it needs no drawing pass.
  Paint(source, [](std::uint32_t, std::uint32_t) { return 0xFF00FF00u; });
  D2D1_COLOR_F white = {1, 1, 1, 1};
  D2D1_RECT_F all = {0, 0, 4, 4};
  Ref bitmap = 0;
  GetBitmap(source, &bitmap);
  Clear(target, &white);
  FillRectangle(target, &all, Solid(1, 0, 0, 1, target));
  DrawBitmap(target, bitmap, &all, 1, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
  Release(bitmap);
  for (std::uint32_t p : ReadAll(target)) EXPECT_EQ(p, 0u);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), D2DERR_WRONG_STATE);

  BeginDraw(target);
  BeginDraw(target);  // nested: an error for EndDraw, the pass goes on
  Clear(target, &white);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), D2DERR_WRONG_STATE);
  // The reported error does not undo the pass: the Clear made after the nested BeginDraw still
  // reached the pixels.
  EXPECT_EQ(PixelAt(target, 0, 0), 0xFFFFFFFFu);
  BeginDraw(target);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), S_OK);  // the error was reported once
}

TEST_F(D2DDraw, SolidFillsBlendTheStraightColourOver) {
  struct Case {
    D2D1_COLOR_F colour;
    // Both values are premultiplied 0xAARRGGBB, unlike `colour`, which is straight. In the first
    // case red is 0 + 255 * 127/255 = 0x7F and blue is 128 + 127 = 0xFF; in the second, blue is
    // 255 * 128/255 = 0x80.
    std::uint32_t background, expected;
  } cases[] = {
      {{0, 0, 1, 128 / 255.0f}, 0xFFFFFFFF, 0xFF7F7FFF},  // half blue over white
      {{0, 0, 1, 128 / 255.0f}, 0x00000000, 0x80000080},  // alone: premultiplied
      {{1, 0, 0, 1}, 0x80102030, 0xFFFF0000},             // opaque replaces
      {{1, 0, 0, 0}, 0x80102030, 0x80102030},             // transparent changes nothing
  };
  for (const Case& c : cases) {
    Ref target = Target(2, 2);
    Paint(target, [&](std::uint32_t, std::uint32_t) { return c.background; });
    D2D1_RECT_F all = {0, 0, 2, 2};
    BeginDraw(target);
    FillRectangle(target, &all, Solid(c.colour.r, c.colour.g, c.colour.b, c.colour.a, target));
    EndDraw(target, nullptr, nullptr);
    EXPECT_EQ(PixelAt(target, 1, 1), c.expected) << std::hex << c.background;
  }
}

TEST_F(D2DDraw, RectanglesCoverThePixelsWhoseCentresTheyContain) {
  struct Case {
    D2D1_RECT_F rect;
    // One range serves both axes, so every rectangle here has to be symmetric in x and y. For 4.6
    // to 15.4, column 4 has its centre at 4.5 and is left out, while column 14 at 14.5 is in,
    // giving [5, 15). Widening to 4.4 and 15.6 takes in the centres 4.5 and 15.5, giving [4, 16).
    std::uint32_t first, end;  // covered columns and rows: [first, end)
  } cases[] = {
      {{5, 5, 15, 15}, 5, 15},
      {{4.6f, 4.6f, 15.4f, 15.4f}, 5, 15},
      {{4.4f, 4.4f, 15.6f, 15.6f}, 4, 16},
      {{-10, -10, 3, 3}, 0, 3},  // clipped
      {{15, 15, 5, 5}, 5, 15},   // reversed corners
  };
  for (const Case& c : cases) {
    Ref target = Target(20, 20);
    BeginDraw(target);
    FillRectangle(target, &c.rect, Solid(1, 1, 1, 1, target));
    EndDraw(target, nullptr, nullptr);
    std::vector<std::uint32_t> pixels = ReadAll(target);
    for (std::uint32_t y = 0; y < 20; ++y)
      for (std::uint32_t x = 0; x < 20; ++x) {
        bool inside = x >= c.first && x < c.end && y >= c.first && y < c.end;
        ASSERT_EQ(pixels[y * 20 + x], inside ? 0xFFFFFFFFu : 0u)
            << "rect " << c.rect.left << " pixel " << x << "," << y;
      }
  }
}

TEST_F(D2DDraw, DrawBitmapScalesNearestNeighbourWithOpacityAndSourceRectangle) {
  Ref source = Target(4, 4);
  // Pixel (x, y) = opaque grey level 16 * (y * 4 + x) + 1, so every pixel is distinct.
  auto level = [](std::uint32_t x, std::uint32_t y) { return 16 * (y * 4 + x) + 1; };
  Paint(source, [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t v = level(x, y);
    // Levels run from 1 to 241, so each fits its byte, and full alpha makes the premultiplied and
    // straight colours equal.
    return 0xFF000000u | (v << 16) | (v << 8) | v;
  });
  Ref bitmap = 0;
  GetBitmap(source, &bitmap);
  Ref target = Target(8, 8);
  D2D1_RECT_F from = {1, 1, 3, 3}, to = {2, 2, 6, 6};
  BeginDraw(target);
  DrawBitmap(target, bitmap, &to, 1, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, &from);
  EndDraw(target, nullptr, nullptr);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      // Each source pixel covers a 2 by 2 block, hence the integer division. Target pixel (5, 3)
      // reads source (1 + 3/2, 1 + 1/2) = (2, 1), level 97, so 0xFF616161 is expected.
      std::uint32_t v = inside ? level(1 + (x - 2) / 2, 1 + (y - 2) / 2) : 0;
      std::uint32_t expected = inside ? 0xFF000000u | (v << 16) | (v << 8) | v : 0;
      EXPECT_EQ(PixelAt(target, x, y), expected) << x << "," << y;
    }

  // Opacity scales the source alpha; 1:1 at an offset copies the source rectangle.
  Ref faded = Target(4, 4);
  D2D1_RECT_F one = {0, 0, 1, 1}, at = {3, 0, 4, 1};
  BeginDraw(faded);
  DrawBitmap(faded, bitmap, &at, 0.5f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, &one);
  EndDraw(faded, nullptr, nullptr);
  std::uint32_t p = PixelAt(faded, 3, 0);
  // 255 * 0.5 is 127.5, so either rounding is accepted.
  EXPECT_NEAR(int(p >> 24), 128, 1);
  EXPECT_EQ(PixelAt(faded, 2, 0), 0u);
  Release(bitmap);
}

TEST_F(D2DDraw, ATargetCannotDrawItsOwnBitmap) {
  Ref target = Target(4, 4);
  // Only column 0 is coloured, so a copy shifted right by one would turn pixel (1, 0) blue; the
  // final check relies on that pixel staying zero.
  Paint(target, [](std::uint32_t x, std::uint32_t) { return x == 0 ? 0xFF0000FFu : 0u; });
  Ref bitmap = 0;
  GetBitmap(target, &bitmap);
  D2D1_RECT_F to = {1, 0, 5, 4};
  BeginDraw(target);
  DrawBitmap(target, bitmap, &to, 1, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), D2DERR_BITMAP_BOUND_AS_TARGET);
  EXPECT_EQ(PixelAt(target, 1, 0), 0u);
  Release(bitmap);
}

TEST_F(D2DDraw, TransformsScaleAndTranslateAndRotationDrawsNothing) {
  Ref target = Target(10, 10);
  // Maps x to 2x + 1 and y to 3y + 1, so the unit square covers columns 1 to 2 and rows 1 to 3,
  // six pixels.
  D2D1_MATRIX_3X2_F scaled = {2, 0, 0, 3, 1, 1};
  D2D1_RECT_F unit = {0, 0, 1, 1};
  BeginDraw(target);
  SetTransform(target, &scaled);
  FillRectangle(target, &unit, Solid(1, 1, 1, 1, target));
  // A quarter turn that would put the unit square on pixel (4, 5), outside the white block, so any
  // red drawn there would fail the loop below.
  D2D1_MATRIX_3X2_F rotated = {0, 1, -1, 0, 5, 5};
  SetTransform(target, &rotated);
  FillRectangle(target, &unit, Solid(1, 0, 0, 1, target));
  EndDraw(target, nullptr, nullptr);
  std::vector<std::uint32_t> pixels = ReadAll(target);
  int lit = 0;
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) {
      bool inside = x >= 1 && x < 3 && y >= 1 && y < 4;
      EXPECT_EQ(pixels[y * 10 + x], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
      lit += pixels[y * 10 + x] != 0;
    }
  EXPECT_EQ(lit, 6);
}

TEST_F(D2DDraw, AlphaOnlyTargetsKeepCoverageAndAlpha) {
  Ref source = Target(2, 1);
  // The colour bytes are non-zero so that the check shows only alpha arriving in the mask.
  Paint(source, [](std::uint32_t x, std::uint32_t) { return x == 0 ? 0xC8102030u : 0x40404040u; });
  Ref bitmap = 0;
  GetBitmap(source, &bitmap);
  Ref mask = Target(3, 1, DXGI_FORMAT_A8_UNORM);
  D2D1_RECT_F to = {0, 0, 2, 1};
  BeginDraw(mask);
  DrawBitmap(mask, bitmap, &to, 1, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
  EndDraw(mask, nullptr, nullptr);
  std::vector<std::uint32_t> alphas = ReadAll(mask);
  // ReadAll puts an A8 pixel's alpha in the top byte. The third pixel lies outside the drawn
  // rectangle and stays zero.
  EXPECT_EQ(alphas, (std::vector<std::uint32_t>{0xC8000000u, 0x40000000u, 0u}));
  Release(bitmap);
}

TEST_F(D2DDraw, BitmapBrushesClampTranslateAndFade) {
  Ref source = Target(2, 2);
  Paint(source, [](std::uint32_t x, std::uint32_t y) {
    // Gives black, red, blue and magenta for (0, 0), (1, 0), (0, 1) and (1, 1), so each sample
    // below tells which corner it came from.
    return 0xFF000000u | (x ? 0xFF0000u : 0) | (y ? 0xFFu : 0);
  });
  Ref bitmap = 0, brush = 0;
  GetBitmap(source, &bitmap);
  D2D1_BITMAP_BRUSH_PROPERTIES clamp = {D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP,
                                        D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR};
  ASSERT_EQ(CreateBitmapBrush(source, bitmap, &clamp, nullptr, &brush), S_OK);
  // The brush holds its own reference to the bitmap, so it can still be drawn with after this.
  Release(bitmap);
  owned.push_back(brush);
  D2D1_MATRIX_3X2_F offset = TranslationMatrix(3, 1);
  SetTransform(brush, &offset);
  Ref target = Target(8, 4);
  D2D1_RECT_F all = {0, 0, 8, 4};
  BeginDraw(target);
  FillRectangle(target, &all, brush);
  EndDraw(target, nullptr, nullptr);
  // Brush pixel (u, v) lands at (u + 3, v + 1); beyond the bitmap its edge pixels repeat.
  EXPECT_EQ(PixelAt(target, 3, 1), 0xFF000000u);
  EXPECT_EQ(PixelAt(target, 4, 1), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(target, 3, 2), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(target, 0, 0), 0xFF000000u);
  // Target (7, 3) maps back to brush pixel (4, 2), which clamps to (1, 1), magenta. Likewise (0,
  // 0) maps to (-3, -1) and clamps to the black corner.
  EXPECT_EQ(PixelAt(target, 7, 3), 0xFFFF00FFu);

  SetOpacity(brush, 0.5f);
  Ref faded = Target(8, 4);
  BeginDraw(faded);
  FillRectangle(faded, &all, brush);
  EndDraw(faded, nullptr, nullptr);
  EXPECT_NEAR(int(PixelAt(faded, 4, 1) >> 24), 128, 1);
}

TEST_F(D2DDraw, OpacityMasksWeightTheBrushAndNeedAliasedMode) {
  Ref mask = Target(4, 1, DXGI_FORMAT_A8_UNORM);
  Ref bitmap = 0;
  GetBitmap(mask, &bitmap);
  std::uint8_t alphas[4] = {0, 64, 128, 255};
  // The mask has one byte per pixel, so it is filled directly with a pitch of 4; Paint would
  // supply four bytes per pixel.
  ASSERT_EQ(CopyFromMemory(bitmap, nullptr, alphas, 4), S_OK);
  Ref target = Target(4, 1);
  Ref white = Solid(1, 1, 1, 1, target);
  D2D1_RECT_F rect = {0, 0, 4, 1};

  BeginDraw(target);
  FillOpacityMask(target, bitmap, white, D2D1_OPACITY_MASK_CONTENT_GRAPHICS, &rect, &rect);
  // The target is still in its default antialias mode, so the mask fill is refused and leaves the
  // pixels alone.
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), D2DERR_WRONG_STATE);
  EXPECT_EQ(PixelAt(target, 3, 0), 0u);

  SetAntialiasMode(target, D2D1_ANTIALIAS_MODE_ALIASED);
  BeginDraw(target);
  FillOpacityMask(target, bitmap, white, D2D1_OPACITY_MASK_CONTENT_GRAPHICS, &rect, &rect);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), S_OK);
  // With opaque white, every premultiplied channel equals the mask alpha: 64 gives 0x40404040.
  // S_OK above also shows that the earlier error did not carry over into this pass.
  EXPECT_EQ(ReadAll(target),
            (std::vector<std::uint32_t>{0u, 0x40404040u, 0x80808080u, 0xFFFFFFFFu}));

  // A translucent bitmap brush: mask alpha times brush opacity.
  Ref source = Target(4, 1);
  Paint(source, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; });
  Ref sourceBitmap = 0, brush = 0;
  GetBitmap(source, &sourceBitmap);
  ASSERT_EQ(CreateBitmapBrush(source, sourceBitmap, nullptr, nullptr, &brush), S_OK);
  Release(sourceBitmap);
  owned.push_back(brush);
  SetOpacity(brush, 0.5f);
  Ref faded = Target(4, 1);
  // The antialias mode belongs to each target, so this new one has to be switched as well.
  SetAntialiasMode(faded, D2D1_ANTIALIAS_MODE_ALIASED);
  BeginDraw(faded);
  FillOpacityMask(faded, bitmap, brush, D2D1_OPACITY_MASK_CONTENT_GRAPHICS, &rect, &rect);
  EndDraw(faded, nullptr, nullptr);
  EXPECT_NEAR(int(PixelAt(faded, 3, 0) >> 24), 128, 1);
  // Mask alpha 128 times opacity 0.5 gives 64, while the full mask pixel gives 127.5, hence the
  // tolerance of 1.
  EXPECT_NEAR(int(PixelAt(faded, 2, 0) >> 24), 64, 1);
  EXPECT_EQ(PixelAt(faded, 0, 0), 0u);
  Release(bitmap);
}

}  // namespace
