// The 32-bit conversion against its one-pixel-at-a-time form, the alpha mask export, and images
// made from bitmaps, device contexts and runtime images.
#include "import/bitmap_source.h"
#include "import/import_internal.h"
#include "import_fixture.h"
#include "runtime/draw.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"
#include "user/icons.h"

namespace qv::testing {
namespace {

// The conversion as described: every pixel plotted through the runtime's drawing with all four
// channels replaced, buffer row j landing on image row height - 1 - j. The mask decides a 32-bit
// pixel's alpha only when the colour bitmap has no alpha at all.
win::HBITMAP ReferenceConvert(win::HANDLE handle, bool premultiply) {
  detail::BitmapSource src;
  if (!detail::ReadBitmapSource(handle, src)) return nullptr;
  rt::ImageHandle image = rt::CreateImage(src.width, src.height, 32);
  if (!rt::StartDrawing(image)) return nullptr;
  rt::DrawingMode(rt::DrawingModeAllChannels);
  // Three bytes per pixel at 24 bits, four at 32; blue, green and red come first in both, so only
  // the alpha read depends on the depth.
  const int32_t step = src.bitsPerPixel / 8;
  for (int32_t j = 0; j < src.height; ++j) {
    const uint8_t* px = src.Row(j);
    for (int32_t i = 0; i < src.width; ++i, px += step) {
      uint32_t b = px[0], g = px[1], r = px[2];
      // A 24-bit pixel with a mask starts at alpha 0 so that the next line can decide it; without
      // a mask it is opaque.
      uint32_t a = src.bitsPerPixel == 32 ? px[3] : (src.HasMask() ? 0 : 255);
      // Mask byte 0 means opaque, anything else stays transparent. Once the colour bitmap has
      // alpha, a pixel with alpha 0 stays transparent even where its mask byte is 0.
      if (a == 0 && src.HasMask() && !src.colourHasAlpha) a = src.MaskByte(i, j) == 0 ? 255 : 0;
      if (premultiply) {
        // The division truncates: red 200 at alpha 128 gives 25600 / 255 = 100. Results are
        // compared for exact equality, so a conversion that rounds differently would fail.
        r = r * a / 255;
        g = g * a / 255;
        b = b * a / 255;
      }
      // With height 5, buffer row 0 is plotted on image row 4 and buffer row 4 on image row 0.
      rt::Plot(i, src.height - 1 - j, rt::RGBA(r, g, b, a));
    }
  }
  rt::StopDrawing();
  // The bitmap is detached before the image is freed, so it outlives the image and the caller has
  // to delete it.
  win::HBITMAP bitmap = rt::DetachImageBitmap(image);
  rt::FreeImage(image);
  return bitmap;
}

// Converts the handle both ways, with and without premultiplying, and compares all pixels. Both
// results are deleted here; the handle stays with the caller.
void ExpectSameConversion(win::HANDLE handle, const char* what) {
  for (bool premultiply : {false, true}) {
    win::HBITMAP fast = ConvertTo32BitBitmap(handle, premultiply);
    win::HBITMAP slow = ReferenceConvert(handle, premultiply);
    ASSERT_NE(fast, nullptr) << what;
    ASSERT_NE(slow, nullptr) << what;
    EXPECT_EQ(ReadBitmap(fast).rgba, ReadBitmap(slow).rgba) << what << " premultiply " << premultiply;
    win::DeleteObject(fast);
    win::DeleteObject(slow);
  }
}

TEST(ConvertTest, FastLoopMatchesThePlottedForm) {
  // At 24 bits these widths take 3, 9 and 51 bytes a row, none a multiple of four, so a loop that
  // ignored row padding would drift.
  for (int32_t w : {1, 3, 17}) {
    const TestPicture p = RandomPicture(w, 5, uint64_t(w));
    win::HBITMAP b32 = MakeBitmap(p, 32), b24 = MakeBitmap(p, 24);
    ExpectSameConversion(b32, "32-bit bitmap");
    ExpectSameConversion(b24, "24-bit bitmap");
    win::DeleteObject(b32);
    win::DeleteObject(b24);
  }
}

TEST(ConvertTest, IconsWithMasksMatchThePlottedForm) {
  TempFolder folder;
  TestPicture p = RandomPicture(16, 16, 21);
  std::vector<uint8_t> transparent(256);
  // True where i is a multiple of 5. As 16 leaves remainder 1, the pattern moves one column left
  // per row, so a flipped or shifted mask shows up.
  for (size_t i = 0; i < 256; ++i) transparent[i] = (i * 7) % 5 == 0;
  for (int32_t bits : {24, 32}) {
    for (bool alphaZero : {false, true}) {
      WriteIcon(folder.File("i.ico"), p, bits, transparent, alphaZero);
      // Size 0, 0 without LR_DEFAULTSIZE keeps the icon's stored size, so no scaling alters the
      // pixels.
      auto icon = static_cast<win::HICON>(win::LoadImageA(
          nullptr, folder.File("i.ico").c_str(), win::IMAGE_ICON, 0, 0, win::LR_LOADFROMFILE));
      ASSERT_NE(icon, nullptr);
      ExpectSameConversion(icon, bits == 24 ? "24-bit icon" : "32-bit icon");
      win::DestroyIcon(icon);
    }
  }
}

TEST(ConvertTest, NothingToConvertGivesNone) {
  int local = 0;
  EXPECT_EQ(ConvertTo32BitBitmap(nullptr, true), nullptr);
  EXPECT_EQ(ConvertTo32BitBitmap(&local, true), nullptr);
  win::HBITMAP b = MakeBitmap(MakePicture(2, 2, 0));
  win::DeleteObject(b);
  EXPECT_EQ(ConvertTo32BitBitmap(b, true), nullptr);  // stale handle
}

TEST(ConvertTest, AlphaMaskIsBlackWithTheSourceAlpha) {
  TestPicture p = RandomPicture(7, 6, 22);
  // One pixel with known colour and alpha allows a literal check: the mask must hold 0xC8000000
  // there, alpha 200 with the colour gone.
  p.At(3, 4) = Rgba(10, 20, 30, 200);
  win::HBITMAP bitmap = MakeBitmap(p);
  rt::ImageHandle mask = BitmapToAlphaMask(bitmap);
  ASSERT_NE(mask, 0u);
  ASSERT_TRUE(rt::StartDrawing(mask));
  EXPECT_EQ(rt::Point(3, 4), Rgba(0, 0, 0, 200));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(rt::Point(x, y), p.At(x, y) & 0xFF000000u);
  rt::StopDrawing();
  rt::FreeImage(mask);
  win::DeleteObject(bitmap);
  EXPECT_EQ(BitmapToAlphaMask(nullptr), 0u);
}

class FromObjectTest : public DriverTest {};

TEST_P(FromObjectTest, BitmapsDCsAndRuntimeImagesCopyTheirPixels) {
  const TestPicture p = RandomPicture(11, 9, 23, true);
  win::HBITMAP bitmap = MakeBitmap(p);
  BufferImage* fromBitmap = CreateBufferImageFromBitmap(bitmap);
  ASSERT_NE(fromBitmap, nullptr);
  EXPECT_EQ(ReadImage(fromBitmap).rgba, p.rgba);

  win::HDC dc = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, bitmap);
  BufferImage* fromDC = CreateBufferImageFromDC(dc);
  ASSERT_NE(fromDC, nullptr);
  EXPECT_EQ(ReadImage(fromDC).rgba, p.rgba);
  // A bitmap still selected into a device context can't be deleted, so the old one goes back
  // first.
  win::SelectObject(dc, old);
  win::DeleteDC(dc);

  // A 24-bit image has no alpha channel, so the comparison below relies on p being opaque.
  rt::ImageHandle image = rt::CreateImage(11, 9, 24);
  ASSERT_TRUE(rt::StartDrawing(image));
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 11; ++x) rt::Plot(x, y, p.At(x, y));
  rt::StopDrawing();
  BufferImage* fromImage = CreateBufferImageFromImage(image);
  ASSERT_NE(fromImage, nullptr);
  EXPECT_EQ(ReadImage(fromImage).rgba, p.rgba);
  rt::FreeImage(image);
  win::DeleteObject(bitmap);
}

TEST_P(FromObjectTest, MissingOrStaleObjectsGiveNoneAndNoImage) {
  // The count is compared after the failed calls, so an image registered before its source was
  // rejected would be noticed.
  const size_t images = imageSubSystem.bufferImages.size();
  win::HBITMAP stale = MakeBitmap(MakePicture(3, 3));
  win::DeleteObject(stale);
  EXPECT_EQ(CreateBufferImageFromBitmap(nullptr), nullptr);
  EXPECT_EQ(CreateBufferImageFromBitmap(stale), nullptr);
  EXPECT_EQ(CreateBufferImageFromDC(nullptr), nullptr);
  EXPECT_EQ(CreateBufferImageFromImage(0), nullptr);
  rt::ImageHandle gone = rt::CreateImage(4, 4);
  rt::FreeImage(gone);
  EXPECT_EQ(CreateBufferImageFromImage(gone), nullptr);
  EXPECT_EQ(imageSubSystem.bufferImages.size(), images);
  EXPECT_EQ(CopyBitmapToBufferImage(nullptr, nullptr), nullptr);
  EXPECT_EQ(CopyDCToBufferImage(nullptr, nullptr), nullptr);
}

TEST_P(FromObjectTest, CopyIntoASmallerImageStopsAtItsEdge) {
  BufferImage* left = CreateBufferImage(4, 4);
  BufferImage* target = CreateBufferImage(4, 4);
  BufferImage* right = CreateBufferImage(4, 4);
  // A new image may still hold an earlier one's pixels, so both neighbours are cleared to make any
  // spill from the 20 x 20 copy visible.
  ClearBufferImage(left);
  ClearBufferImage(right);
  win::HBITMAP big = MakeBitmap(RandomPicture(20, 20, 24, true));
  EXPECT_EQ(CopyBitmapToBufferImage(big, target), target->node);
  EXPECT_EQ(ReadImage(left).rgba, MakePicture(4, 4).rgba);
  EXPECT_EQ(ReadImage(right).rgba, MakePicture(4, 4).rgba);
  // Both indices are pixel (1, 1): 1 * 4 + 1 = 5 in the target, 1 * 20 + 1 = 21 in the source. The
  // copy is cropped, not scaled.
  EXPECT_EQ(ReadImage(target).rgba[5], ReadBitmap(big).rgba[21]);
  win::DeleteObject(big);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FromObjectTest, ::testing::Values(DriverGDI, DriverDirect2D),
                         DriverName);

}  // namespace
}  // namespace qv::testing
