// Runtime images: creation limits, bottom-up bitmaps, detaching, copies and 2D drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi/dib.h"
#include "gdi/gdi.h"
#include "runtime/image.h"

namespace {

using namespace rt;

TEST(RuntimeImage, NewImageIsAllZeroBottomUpDib) {
  const ImageHandle img = CreateImage(5, 3);
  ASSERT_NE(img, 0u);
  EXPECT_TRUE(IsImage(img));
  EXPECT_EQ(ImageWidth(img), 5);
  EXPECT_EQ(ImageHeight(img), 3);
  EXPECT_EQ(ImageDepth(img), 32);
  ImagePixels p;
  ASSERT_TRUE(GetImagePixels(img, p));
  EXPECT_TRUE(p.bottomUp);
  EXPECT_EQ(p.pitch, 20);
  for (int i = 0; i < p.pitch * p.height; ++i) ASSERT_EQ(p.bits[i], 0);
  win::BITMAP bm{};
  ASSERT_EQ(win::GetObjectA(ImageBitmap(img), sizeof bm, &bm), int(sizeof bm));
  // The bitmap and GetImagePixels must show the same memory, so that GDI drawing and direct pixel
  // access see each other's results.
  EXPECT_EQ(bm.bmBits, p.bits);
  EXPECT_EQ(ImageRow(img, 0), p.bits + 2 * 20);  // the top row is stored last
  EXPECT_EQ(ImageRow(img, 3), nullptr);
  EXPECT_EQ(FreeImage(img), 1);
  EXPECT_FALSE(IsImage(img));
  // A freed handle is refused from here on: a second free returns 0, and the queries give 0 or
  // null.
  EXPECT_EQ(FreeImage(img), 0);
  EXPECT_EQ(ImageWidth(img), 0);
  EXPECT_EQ(ImageBitmap(img), nullptr);
}

// One pixel over the side limit is refused, and so are two sides exactly at the limit, so the
// total size is bounded as well.
TEST(RuntimeImage, RefusedSizesAndDepths) {
  const struct {
    int w, h, d;
  } bad[] = {{0, 5, 32}, {5, 0, 32}, {-1, 5, 32}, {5, 5, 8}, {5, 5, 16},
             {kMaxImageSide + 1, 1, 32}, {kMaxImageSide, kMaxImageSide, 32}};
  for (const auto& b : bad) EXPECT_EQ(CreateImage(b.w, b.h, b.d), 0u) << b.w << "x" << b.h << "x" << b.d;
  EXPECT_EQ(FreeImage(0), 0);
  EXPECT_FALSE(IsImage(12345));
}

TEST(RuntimeImage, DetachedBitmapOutlivesTheImage) {
  const ImageHandle img = CreateImage(4, 4);
  ASSERT_NE(StartDrawing(img), nullptr);
  // Needed to keep the alpha of 40, since the default mode stores opaque pixels.
  DrawingMode(DrawingModeAllChannels);
  Plot(1, 2, RGBA(10, 20, 30, 40));
  StopDrawing();
  win::HBITMAP bitmap = DetachImageBitmap(img);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(ImageBitmap(img), nullptr);
  EXPECT_EQ(StartDrawing(img), nullptr);
  EXPECT_EQ(FreeImage(img), 1);
  win::BITMAP bm{};
  ASSERT_EQ(win::GetObjectA(bitmap, sizeof bm, &bm), int(sizeof bm));
  // Rows are stored bottom-up, so y = 2 of 4 is stored row 3 - 2 = 1, and x = 1 adds 4 bytes.
  const uint8_t* px = static_cast<uint8_t*>(bm.bmBits) + (3 - 2) * bm.bmWidthBytes + 1 * 4;
  EXPECT_EQ(px[0], 30);
  EXPECT_EQ(px[1], 20);
  EXPECT_EQ(px[2], 10);
  EXPECT_EQ(px[3], 40);
  // After detaching, the caller has to delete the bitmap; success here shows that FreeImage left
  // it alone.
  EXPECT_TRUE(win::DeleteObject(bitmap));
}

TEST(RuntimeImage, CopyHasTheSamePixels) {
  // Three pixels at 24 bits take 9 bytes, which a DIB pads to 12, so a copy has to allow for row
  // padding.
  const ImageHandle img = CreateImage(3, 2, 24);
  StartDrawing(img);
  Box(0, 0, 3, 2, RGBA(1, 2, 3, 255));
  Plot(2, 1, RGBA(9, 8, 7, 255));
  StopDrawing();
  const ImageHandle copy = CopyImage(img);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(ImageBitmap(copy), ImageBitmap(img));
  EXPECT_EQ(ImageDepth(copy), 24);
  StartDrawing(copy);
  EXPECT_EQ(Point(0, 0), RGBA(1, 2, 3, 255));
  EXPECT_EQ(Point(2, 1), RGBA(9, 8, 7, 255));
  StopDrawing();
  FreeImage(img);
  FreeImage(copy);
  EXPECT_EQ(CopyImage(img), 0u);
}

// A chosen pitch must be honoured by everything that walks the rows: drawing, copying, and the
// blits of the GDI stand-in (a stand-in that assumed packed rows would shear the picture).
TEST(RuntimeImage, ChosenPitchIsKeptByDrawingCopiesAndBlits) {
  // 16 fits exactly and 0 leaves the choice to CreateImage. 3 and 12 are too short for a row, and
  // 18 is long enough but not a multiple of 4.
  for (const int pitch : {0, 16, 3, 12, 18}) {  // a row of 4 pixels takes 16 bytes
    const ImageHandle made = CreateImage(4, 3, 32, pitch);
    EXPECT_EQ(made != 0, pitch == 0 || pitch == 16) << pitch;
    FreeImage(made);
  }
  // With a pitch of 80, 64 bytes of padding follow the 16 bytes of pixels in a row.
  const ImageHandle img = CreateImage(4, 3, 32, 80);
  ASSERT_NE(img, 0u);
  ImagePixels p;
  ASSERT_TRUE(GetImagePixels(img, p));
  EXPECT_EQ(p.pitch, 80);
  StartDrawing(img);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) Plot(x, y, RGBA(uint8_t(x), uint8_t(y), uint8_t(10 * x + y), 255));
  StopDrawing();
  const ImageHandle copy = CopyImage(img);
  ImagePixels c;
  ASSERT_TRUE(GetImagePixels(copy, c));
  EXPECT_EQ(c.pitch, 80);

  void* bits = nullptr;
  // The target is packed and top-down while the source is padded and bottom-up, so the blit has to
  // respect the row layout on both sides.
  win::HBITMAP packed = win::CreateDIB32(4, 3, true, &bits);
  win::HDC from = win::CreateCompatibleDC(nullptr), to = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ oldFrom = win::SelectObject(from, ImageBitmap(copy)), oldTo = win::SelectObject(to, packed);
  ASSERT_TRUE(win::BitBlt(to, 0, 0, 4, 3, from, 0, 0, win::SRCCOPY));
  const auto* rows = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* px = rows + (y * 4 + x) * 4;  // packed and top-down: B, G, R, A
      EXPECT_EQ(px[0], 10 * x + y) << x << "," << y;
      EXPECT_EQ(px[1], y) << x << "," << y;
      EXPECT_EQ(px[2], x) << x << "," << y;
    }
  // GDI does not delete a bitmap that is still selected into a DC, so the old objects go back
  // first and the DCs, the packed bitmap and the images are released after that.
  win::SelectObject(from, oldFrom);
  win::SelectObject(to, oldTo);
  win::DeleteDC(from);
  win::DeleteDC(to);
  win::DeleteObject(packed);
  FreeImage(copy);
  FreeImage(img);
}

// ---------------------------------------------------------------------------------------------
// Drawing

class Drawing : public ::testing::Test {
 protected:
  ImageHandle img = CreateImage(6, 5);
  // Several tests leave drawings open, so this ends them one by one until StopDrawing finds none,
  // and only then frees the image.
  void TearDown() override {
    while (StopDrawing()) {
    }
    FreeImage(img);
  }
};

TEST_F(Drawing, DcHasTheImageBitmapSelected) {
  win::HDC dc = StartDrawing(img);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(DrawingDC(), dc);
  EXPECT_EQ(DrawingImage(), img);
  EXPECT_EQ(win::GetCurrentObject(dc, win::OBJ_BITMAP), ImageBitmap(img));
  EXPECT_TRUE(StopDrawing());
  // The DC is gone already, so deleting it again must fail.
  EXPECT_FALSE(win::DeleteDC(dc)) << "StopDrawing releases the DC";
  EXPECT_FALSE(StopDrawing());
  EXPECT_EQ(DrawingDC(), nullptr);
}

TEST_F(Drawing, ReplaceModeWritesAllFourChannels) {
  StartDrawing(img);
  DrawingMode(DrawingModeAllChannels);
  Box(0, 0, 6, 5, RGBA(255, 255, 255, 255));
  // Covers x 1 to 3 and y 1 to 2, the same range the loop below expects.
  Box(1, 1, 3, 2, RGBA(0x12, 0x34, 0x56, 0x00));  // transparent colours are written too
  Plot(5, 4, RGBA(1, 2, 3, 4));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t expected = RGBA(255, 255, 255, 255);
      if (x >= 1 && x < 4 && y >= 1 && y < 3) expected = RGBA(0x12, 0x34, 0x56, 0);
      if (x == 5 && y == 4) expected = RGBA(1, 2, 3, 4);
      EXPECT_EQ(Point(x, y), expected) << x << "," << y;
    }
  // Stored as B, G, R, A in a bottom-up row.
  const uint8_t* p = ImageRow(img, 1) + 1 * 4;
  EXPECT_EQ(p[0], 0x56);
  EXPECT_EQ(p[2], 0x12);
}

TEST_F(Drawing, DefaultModeIsOpaqueAndBoxesClip) {
  StartDrawing(img);
  // Clipped to the image, this box fills only x 4 to 5 and y 3 to 4.
  Box(4, 3, 10, 10, RGBA(9, 9, 9, 0));   // alpha ignored: opaque
  Box(2, 2, -3, -3, RGBA(7, 7, 7, 128));  // extends left and up: x 0..1, y 0..1
  Plot(-1, 0, RGBA(1, 1, 1, 1));
  Plot(6, 0, RGBA(1, 1, 1, 1));
  EXPECT_EQ(Point(5, 4), RGBA(9, 9, 9, 255));
  EXPECT_EQ(Point(3, 3), 0u);
  EXPECT_EQ(Point(0, 0), RGBA(7, 7, 7, 255));
  EXPECT_EQ(Point(1, 1), RGBA(7, 7, 7, 255));
  // With a negative size the box ends just before its starting point, so (2, 2) itself stays
  // untouched.
  EXPECT_EQ(Point(2, 2), 0u);
  EXPECT_EQ(Point(-1, 0), 0u);
}

// Red becomes 200 * 128 / 255, about 100, and blue keeps 200 * 127 / 255, also about 100; the
// tolerance of 1 allows for rounding. Plot and Box have to agree, and the opaque background keeps
// alpha 255.
TEST_F(Drawing, AlphaBlendModeMixesByTheColourAlpha) {
  StartDrawing(img);
  DrawingMode(DrawingModeAllChannels);
  Box(0, 0, 6, 5, RGBA(0, 0, 200, 255));
  DrawingMode(DrawingModeAlphaBlend);
  Plot(0, 0, RGBA(200, 0, 0, 128));
  Box(1, 0, 1, 1, RGBA(200, 0, 0, 128));
  for (int x = 0; x < 2; ++x) {
    const uint32_t v = Point(x, 0);
    EXPECT_NEAR(int(Red(v)), 100, 1);
    EXPECT_NEAR(int(Blue(v)), 100, 1);
    EXPECT_EQ(Alpha(v), 255u);
  }
}

TEST_F(Drawing, OutputsNestAndFreeingStopsTheDrawing) {
  const ImageHandle other = CreateImage(2, 2);
  StartDrawing(img);
  StartDrawing(other);
  Plot(0, 0, RGBA(5, 5, 5, 255));
  EXPECT_EQ(DrawingImage(), other);
  FreeImage(other);  // ends its drawing: back to img
  EXPECT_EQ(DrawingImage(), img);
  // Pixel (0, 0) of img is still 0, which shows that the earlier Plot went to the inner drawing.
  EXPECT_EQ(Point(0, 0), 0u);
  EXPECT_EQ(StartDrawing(img), nullptr) << "its bitmap is already selected into the open drawing";
}

}  // namespace
