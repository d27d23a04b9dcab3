// Bitmap copies: replace (alpha included), clip, and read overlapping sources before writing.
#include "fixtures.h"

using namespace d2dtest;

namespace {

// Checks what bitmap copies write, what they leave alone and which arguments they refuse. Each
// test makes small targets compatible with one DC target, fills them with known pixels, copies
// into the bitmap obtained from GetBitmap and reads the target back. Bitmap and target share their
// pixels, so a copy into the one shows in the other without a drawing pass. The reference from
// GetBitmap is released separately from the target.
class D2DCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = MakeFactory();
    parent = MakeDCTarget(factory);
  }
  void TearDown() override {
    Release(parent);
    Release(factory);
  }
  Ref factory = 0, parent = 0;
};

// Repeats one byte in all four channels, so alpha equals the colours and the pixel is valid
// premultiplied. Pixel (3, 2) gives 35, hence 0x23232323. Values are distinct while x stays below
// 16 and the byte does not overflow.
std::uint32_t Pattern(std::uint32_t x, std::uint32_t y) { return (y * 16 + x) * 0x01010101u; }

TEST_F(D2DCopy, CopiesReplaceThePixelsAlphaIncluded) {
  Ref source = MakeBitmapTarget(parent, 8, 8);
  Ref destination = MakeBitmapTarget(parent, 8, 8);
  Paint(source, [](std::uint32_t x, std::uint32_t) { return x < 4 ? 0u : 0x40102030u; });
  Paint(destination, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; });
  Ref bitmap = 0;
  GetBitmap(destination, &bitmap);
  D2D1_POINT_2U at = {1, 2};
  D2D1_RECT_U rect = {2, 0, 6, 3};
  ASSERT_EQ(CopyFromRenderTarget(bitmap, &at, source, &rect), S_OK);
  Release(bitmap);
  std::vector<std::uint32_t> pixels = ReadAll(destination);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      bool inside = x >= 1 && x < 5 && y >= 2 && y < 5;
      // Column x of the destination comes from source column x + 1. Columns 1 and 2 therefore
      // receive transparent pixels and 3 and 4 the translucent colour. Blending would have left
      // white under the transparent ones.
      std::uint32_t expected = !inside ? 0xFFFFFFFFu : (x - 1 + 2 < 4 ? 0u : 0x40102030u);
      EXPECT_EQ(pixels[y * 8 + x], expected) << x << "," << y;
    }
  Release(source);
  Release(destination);
}

TEST_F(D2DCopy, RectanglesAreClippedAndEmptyOnesRefused) {
  Ref source = MakeBitmapTarget(parent, 4, 4);
  Ref destination = MakeBitmapTarget(parent, 4, 4);
  Paint(source, Pattern);
  Ref bitmap = 0;
  GetBitmap(destination, &bitmap);
  D2D1_POINT_2U at = {2, 3};
  D2D1_RECT_U huge = {1, 1, 100, 100};
  EXPECT_EQ(CopyFromRenderTarget(bitmap, &at, source, &huge), S_OK);
  // The source is cut to 3 x 3 and the destination leaves room for two columns and one row. Pixel
  // (3, 3) lies one column right of the start, so it comes from source (2, 1).
  EXPECT_EQ(PixelAt(destination, 3, 3), Pattern(2, 1));
  EXPECT_EQ(PixelAt(destination, 1, 3), 0u);
  D2D1_RECT_U empty = {2, 2, 2, 3}, inverted = {3, 0, 1, 2};
  EXPECT_EQ(CopyFromRenderTarget(bitmap, nullptr, source, &empty), E_INVALIDARG);
  EXPECT_EQ(CopyFromRenderTarget(bitmap, nullptr, source, &inverted), E_INVALIDARG);
  // Column 4 is one past the last, so clipping leaves nothing to copy. That still counts as
  // success, unlike a source rectangle that is itself empty.
  D2D1_POINT_2U outside = {4, 0};
  EXPECT_EQ(CopyFromRenderTarget(bitmap, &outside, source, nullptr), S_OK);
  Release(bitmap);
  Release(source);
  Release(destination);
}

TEST_F(D2DCopy, OverlappingCopiesWithinOneBitmapReadTheSourceFirst) {
  // The cases shift a 6 x 6 block right, left, down, up and along both diagonals, so no single
  // fixed order of copying in place passes them all. Going left to right in the first, column 4
  // would read column 2 after it had been overwritten.
  struct Case {
    D2D1_RECT_U from;
    D2D1_POINT_2U to;
  } cases[] = {
      {{0, 0, 6, 6}, {2, 0}}, {{2, 0, 8, 6}, {0, 0}}, {{0, 0, 6, 6}, {0, 2}},
      {{0, 2, 6, 8}, {0, 0}}, {{1, 1, 7, 7}, {2, 2}}, {{2, 2, 8, 8}, {1, 1}},
  };
  for (const Case& c : cases) {
    Ref target = MakeBitmapTarget(parent, 8, 8);
    Paint(target, Pattern);
    Ref bitmap = 0;
    GetBitmap(target, &bitmap);
    ASSERT_EQ(CopyFromBitmap(bitmap, &c.to, bitmap, &c.from), S_OK);
    Release(bitmap);
    std::vector<std::uint32_t> pixels = ReadAll(target);
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 8; ++x) {
        std::uint32_t w = c.from.right - c.from.left, h = c.from.bottom - c.from.top;
        bool inside = x >= c.to.x && x < c.to.x + w && y >= c.to.y && y < c.to.y + h;
        std::uint32_t expected =
            inside ? Pattern(x - c.to.x + c.from.left, y - c.to.y + c.from.top) : Pattern(x, y);
        ASSERT_EQ(pixels[y * 8 + x], expected) << "from " << c.from.left << "," << c.from.top;
      }
    Release(target);
  }
}

TEST_F(D2DCopy, MemoryCopiesStayInsideTheBitmap) {
  Ref target = MakeBitmapTarget(parent, 4, 4);
  Ref bitmap = 0;
  GetBitmap(target, &bitmap);
  std::uint32_t row[4] = {1, 2, 3, 4};
  D2D1_RECT_U outside = {2, 0, 5, 1}, inside = {1, 3, 4, 4};
  // The right edge of 5 exceeds the width of 4. Copies from memory refuse such a rectangle where
  // copies from a target clip it.
  EXPECT_EQ(CopyFromMemory(bitmap, &outside, row, 16), E_INVALIDARG);
  EXPECT_EQ(CopyFromMemory(bitmap, &inside, row, 8), E_INVALIDARG);  // pitch below the row
  EXPECT_EQ(CopyFromMemory(bitmap, &inside, nullptr, 16), E_INVALIDARG);
  EXPECT_EQ(CopyFromMemory(bitmap, &inside, row, 16), S_OK);
  // The rectangle starts at column 1, which takes row[0], so column 3 takes row[2], the value 3.
  EXPECT_EQ(PixelAt(target, 3, 3), 3u);
  EXPECT_EQ(PixelAt(target, 0, 3), 0u);
  Release(bitmap);
  Release(target);
}

}  // namespace
