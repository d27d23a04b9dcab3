// Export and presentation under both drivers: bitmaps, device contexts, runtime images, masks.
#include <vector>

#include "gdi/dib.h"
#include "imagecore/support.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

using test::Rgba;

// Soft alpha, premultiplied, with one fully transparent pixel at (1, 1).
std::uint32_t Stored(int x, int y) {
  if (x == 1 && y == 1) return 0;
  // Alpha runs from 30 to 255, and each colour is a fraction of it below one, so no colour exceeds
  // alpha. At (5, 5) alpha is 30 + 140 = 170, with red 42, green 85 and blue 113.
  const int a = 30 + (x * 11 + y * 17) % 226;
  return Rgba(a * (x % 4) / 4, a / 2, a * (y % 3) / 3, a);
}

// RGBA of pixel (x, y) of a 32-bit bitmap, through GetDIBits in top-down order.
std::uint32_t BitmapPixel(win::HBITMAP bitmap, int x, int y) {
  win::BITMAP bm{};
  // The failure value has a colour byte (0xEF) above its alpha byte (0xDE), which Stored never
  // produces, so a failed read cannot pass for a match.
  if (!win::GetObjectA(bitmap, sizeof bm, &bm)) return 0xDEADBEEF;
  win::BITMAPINFO info = win::DIBInfo(bm.bmWidth, bm.bmHeight, 32, true);
  std::vector<std::uint8_t> bits(std::size_t(bm.bmWidth) * bm.bmHeight * 4);
  if (win::GetDIBits(nullptr, bitmap, 0, bm.bmHeight, bits.data(), &info, win::DIB_RGB_COLORS) == 0)
    return 0xDEADBEEF;
  // Rows of 32-bit pixels need no padding, so the index is plain width arithmetic. The bytes lie
  // in blue, green, red, alpha order, hence the swap below.
  const std::uint8_t* p = &bits[(std::size_t(y) * bm.bmWidth + x) * 4];
  return Rgba(p[2], p[1], p[0], p[3]);
}

class Export : public test::DriverTest {
 protected:
  void SetUp() override {
    test::DriverTest::SetUp();
    CreateBufferImage(40, 40);  // so the image does not sit at the buffer's origin
    image_ = CreateBufferImage(32, 16);
    // At the origin, an export that ignored the node's offset in the buffer would still pass the
    // tests.
    ASSERT_NE(image_->node->rect.left + image_->node->rect.top, 0);
    test::PaintImage(image_, Stored);
  }
  BufferImage* image_ = nullptr;
};

TEST_P(Export, BitmapHoldsTheStoredPixelsAlphaIncluded) {
  win::HBITMAP bitmap = BufferImageToBitmap(image_);
  ASSERT_NE(bitmap, nullptr);
  win::BITMAP bm{};
  ASSERT_NE(win::GetObjectA(bitmap, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 16);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(BitmapPixel(bitmap, x, y), Stored(x, y)) << x << "," << y;
  // The caller owns the bitmap. DeleteObject returns zero for an invalid handle or one still
  // selected into a device context, so this also checks that the export let go of it.
  EXPECT_NE(win::DeleteObject(bitmap), 0);
  EXPECT_EQ(BufferImageToBitmap(nullptr), nullptr);
}

// The DC gets the colour channels as stored at (0, 0); nothing outside the image's size changes.
// GDI copies alpha too; Direct2D draws over opaque black, so alpha becomes 255.
TEST_P(Export, DrawToDCWritesOnlyTheImageRectangleAtTheOrigin) {
  const std::uint32_t sentinel = Rgba(0xAB, 0xCD, 0xEF, 0x12);
  // Larger than the 32 by 16 image, which leaves 16 columns to the right and 8 rows below to
  // reveal stray writes.
  win::HBITMAP target = test::MakeDib(48, 24, std::vector<std::uint32_t>(48 * 24, sentinel));
  win::HDC dc = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, target);
  EXPECT_EQ(DrawBufferImageToDC(image_, dc), 0);
  // A null image also returns 0. It is drawn before the pixels are compared, so any mark it left
  // would show.
  EXPECT_EQ(DrawBufferImageToDC(nullptr, dc), 0);
  // GetDIBits needs a bitmap that is not selected into a device context, so this comes before the
  // reads.
  win::SelectObject(dc, old);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 48; ++x) {
      std::uint32_t want = sentinel;
      // Premultiplied colours over black stay as they are, since black adds nothing; only alpha
      // rises to 255.
      if (x < 32 && y < 16) want = IsDirect2D() ? (Stored(x, y) | 0xFF000000u) : Stored(x, y);
      ASSERT_EQ(BitmapPixel(target, x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(BitmapPixel(target, 1, 1) & 0x00FFFFFFu, 0u);  // transparent shows black
  win::DeleteDC(dc);
  win::DeleteObject(target);
}

TEST_P(Export, RuntimeImageKeepsAlphaOnlyUnderGdi) {
  const rt::ImageHandle out = BufferImageToImage(image_);
  ASSERT_NE(out, 0u);
  EXPECT_EQ(rt::ImageWidth(out), 32);
  EXPECT_EQ(rt::ImageHeight(out), 16);
  for (int y = 0; y < 16; ++y) {
    const std::uint8_t* row = rt::ImageRow(out, y);
    ASSERT_NE(row, nullptr);
    for (int x = 0; x < 32; ++x) {
      const std::uint8_t* p = row + x * 4;
      const std::uint32_t want = IsDirect2D() ? (Stored(x, y) | 0xFF000000u) : Stored(x, y);
      ASSERT_EQ(Rgba(p[2], p[1], p[0], p[3]), want) << x << "," << y;
    }
  }
  rt::FreeImage(out);
  EXPECT_EQ(BufferImageToImage(nullptr), 0u);
}

TEST_P(Export, MasksHoldTheAlphaAndStayInTheList) {
  // Pixel (3, 4) gets alpha 200 where Stored would give 131, and non-zero colours, so the GDI
  // branch can tell that the mask drops them.
  test::PaintImage(image_, [](int x, int y) { return x == 3 && y == 4 ? Rgba(10, 20, 30, 200) : Stored(x, y); });
  // Counted relative to the start: two calls on one image add two separate masks, and a null image
  // adds none.
  const std::size_t before = imageSubSystem.masks.size();
  MaskObject* a = CreateBufferImageMask(image_);
  MaskObject* b = CreateBufferImageMask(image_);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(imageSubSystem.masks.size(), before + 2);
  EXPECT_EQ(CreateBufferImageMask(nullptr), nullptr);
  EXPECT_EQ(imageSubSystem.masks.size(), before + 2);
  if (IsDirect2D()) {
    ASSERT_NE(a->target, 0u);
    // Held until the end of this branch, across the direct reads of the mask targets.
    SuperBufferLock lock;
    EXPECT_EQ(_D2D_ReadPixel(a->target, 3, 4) >> 24, 200u);
    EXPECT_EQ(_D2D_ReadPixel(a->target, 1, 1) >> 24, 0u);
    EXPECT_EQ(_D2D_ReadPixel(b->target, 5, 5) >> 24, Stored(5, 5) >> 24);
  } else {
    ASSERT_NE(a->image, 0u);
    const std::uint8_t* p = rt::ImageRow(a->image, 4) + 3 * 4;
    // Under GDI the mask keeps alpha with black colours; the Direct2D branch compares alpha alone.
    EXPECT_EQ(Rgba(p[2], p[1], p[0], p[3]), Rgba(0, 0, 0, 200));
    const std::uint8_t* q = rt::ImageRow(b->image, 5) + 5 * 4;
    EXPECT_EQ(Rgba(q[2], q[1], q[0], q[3]), Rgba(0, 0, 0, Stored(5, 5) >> 24));
  }
}

// Each test runs once per driver, and IsDirect2D picks the expected values where the two differ.
INSTANTIATE_TEST_SUITE_P(Drivers, Export, ::testing::Values(DriverGDI, DriverDirect2D),
                         test::DriverName);

}  // namespace
}  // namespace qv
