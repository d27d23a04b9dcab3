// DIB sections in both orientations, GetObjectA, CreateCompatibleBitmap and GetDIBits layouts.
#include <gtest/gtest.h>

#include <vector>

#include "gdi/dib.h"
#include "gdi/gdi.h"
#include "gdi_fixture.h"

namespace {

using namespace win;
using gditest::Surface;

// Checks how bitmap memory is laid out, by creating DIB sections and plain bitmaps, querying them
// through GetObjectA or GetDIBits, and comparing raw bytes. Section rows are padded to 4 bytes and
// run bottom-up, unless a negative height asks for top-down rows, and Header lets such a height
// through. Several tests take their bitmap from a Surface, which keeps it selected in a DC and
// releases both at scope end. Tests that call a create function directly delete the result
// themselves. Buffers are filled with a marker value first, so a byte that was not written can be
// told from a written zero.
BITMAPINFO Header(int w, int h, int bpp) { return DIBInfo(w, h, WORD(bpp), false); }

struct LayoutRow {
  int width, height, bpp;
  bool topDown;
  // Expected bytes per row: width * bpp bits rounded up to whole 32-bit words. 33 pixels at 1 bpp
  // need 33 bits, so two words, 8 bytes.
  int stride;
};

class DibLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(DibLayout, GetObjectDescribesZeroedPaddedMemory) {
  const LayoutRow& r = GetParam();
  Surface s(r.width, r.height, r.bpp, r.topDown);
  ASSERT_NE(s.bitmap, nullptr);
  BITMAP bm{};
  // On success the return value is the number of bytes written, so anything but the full structure
  // size counts as failure.
  ASSERT_EQ(GetObjectA(s.bitmap, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, r.width);
  EXPECT_EQ(bm.bmHeight, r.height);  // positive for top-down sections too
  EXPECT_EQ(bm.bmWidthBytes, r.stride);
  EXPECT_EQ(bm.bmBitsPixel, r.bpp);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmBits, s.bits);
  // stride * height takes in the padding at the end of each row, so the padding must start as zero
  // too. ASSERT stops at the first bad byte instead of reporting thousands.
  for (int i = 0; i < r.stride * r.height; ++i) ASSERT_EQ(s.bits[i], 0) << "byte " << i;
  // With no buffer the call returns the size it needs; with a buffer one byte too small it returns
  // 0 instead of a partial structure.
  EXPECT_EQ(GetObjectA(s.bitmap, 0, nullptr), int(sizeof bm));
  EXPECT_EQ(GetObjectA(s.bitmap, sizeof bm - 1, &bm), 0);
}

// The 24 bpp rows show the padding: 3 pixels are 72 bits, rounded up to 96 (12 bytes), and 5
// pixels are 120 bits, rounded up to 128 (16 bytes).
INSTANTIATE_TEST_SUITE_P(Formats, DibLayout,
                         ::testing::Values(LayoutRow{3, 2, 32, false, 12}, LayoutRow{3, 2, 32, true, 12},
                                           LayoutRow{3, 5, 24, false, 12}, LayoutRow{5, 1, 24, true, 16},
                                           LayoutRow{10, 3, 1, false, 4}, LayoutRow{33, 2, 1, true, 8}));

TEST(Dib, BadRequestsGiveNothing) {
  // 40000 x 4 needs only 640000 bytes, so it is the width itself that is refused. 20000 x 20000 x
  // 4 bytes still fits a signed 32-bit int, so an overflow check alone would let it through.
  // INT32_MIN is here because a negative height is otherwise legal, but this one has no positive
  // counterpart in 32 bits.
  struct Bad {
    int w, h, bpp;
    DWORD compression;
  } cases[] = {{0, 4, 32, BI_RGB},  {4, 0, 32, BI_RGB},     {-4, 4, 32, BI_RGB},
               {4, 4, 8, BI_RGB},   {4, 4, 16, BI_RGB},     {40000, 4, 32, BI_RGB},
               {20000, 20000, 32, BI_RGB},  // 1.6 GB: refused, not allocated
               {4, 4, 32, 1 /* RLE */}, {4, INT32_MIN, 32, BI_RGB}};
  for (const Bad& c : cases) {
    BITMAPINFO info = Header(c.w, c.h, c.bpp);
    info.bmiHeader.biCompression = c.compression;
    // Starts as a non-null value, so the check below proves that a failed call writes null to the
    // output pointer and does not just leave it alone.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
        << c.w << "x" << c.h << "x" << c.bpp;
    EXPECT_EQ(bits, nullptr);
  }
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(Dib, BitfieldsOnlyWithTheStandardMasks) {
  BITMAPINFO info = Header(2, 2, 32);
  info.bmiHeader.biCompression = BI_BITFIELDS;
  const DWORD standard[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  // With BI_BITFIELDS the colour table holds three DWORD masks for red, green and blue in place of
  // palette entries, hence the raw copy.
  std::memcpy(info.bmiColors, standard, sizeof standard);
  HBITMAP ok = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  EXPECT_NE(ok, nullptr);
  EXPECT_TRUE(DeleteObject(ok));
  // Red and blue trade places. The masks cover the same bits, but the pixels would no longer be
  // stored as B, G, R, A, so the section is refused.
  const DWORD swapped[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  std::memcpy(info.bmiColors, swapped, sizeof swapped);
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(Dib, OrientationDecidesWhereImageRowsLive) {
  // The same picture written into a top-down section comes out of a bottom-up copy with its
  // top row stored last.
  Surface top(3, 4, 32, true), bottom(3, 4, 32, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t v = Surface::Pattern(x, y);
      // A row is 3 pixels of 4 bytes, 12 in all with no padding, and a top-down section keeps
      // image row y at offset y * 12.
      std::memcpy(top.bits + y * 12 + x * 4, &v, 4);
    }
  // BitBlt works in image coordinates on both sides, so it has to turn the rows over in memory to
  // keep the picture upright.
  ASSERT_TRUE(BitBlt(bottom.dc, 0, 0, 3, 4, top.dc, 0, 0, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) {
      uint32_t v;
      // Image row 0 is expected at (3 - 0) * 12 = 36, the last of the four stored rows.
      std::memcpy(&v, bottom.bits + (3 - y) * 12 + x * 4, 4);
      EXPECT_EQ(v, Surface::Pattern(x, y)) << x << "," << y;
    }
}

TEST(Dib, CompatibleBitmapTakesTheSelectedFormat) {
  Surface s24(2, 2, 24);
  HBITMAP b = CreateCompatibleBitmap(s24.dc, 5, 3);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(b, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  // The new bitmap has memory that can be addressed, unlike the one CreateBitmap makes in the mono
  // test below.
  EXPECT_NE(bm.bmBits, nullptr);
  EXPECT_TRUE(DeleteObject(b));

  HDC plain = CreateCompatibleDC(nullptr);  // holds the stock bitmap: colour, not mono
  b = CreateCompatibleBitmap(plain, 4, 4);
  ASSERT_EQ(GetObjectA(b, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(CreateCompatibleBitmap(plain, 0, 4), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
  DeleteDC(plain);
}

// ---------------------------------------------------------------------------------------------
// GetDIBits

class GetDIBitsTest : public ::testing::Test {
 protected:
  // 3 x 2, top-down, every pixel distinct, alpha included.
  Surface src{3, 2, 32, true};
  // Green gives the column, red the row, and the top four bits number the pixels 1 to 6, so any
  // swap of pixels or channels shows. Pixel (2, 1) becomes 0x60312211.
  void SetUp() override {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        src.Set(x, y, 0x10000000u * uint32_t(x + 3 * y + 1) | uint32_t(0x30 + y) << 16 |
                          uint32_t(0x20 + x) << 8 | 0x11);
  }
  // The buffer has room for exactly two rows whatever lines says, so a larger count relies on
  // GetDIBits stopping at the end of the bitmap. A negative height asks for top-down output.
  std::vector<uint8_t> Read(int bpp, int height, UINT start = 0, UINT lines = 2, int* copied = nullptr) {
    BITMAPINFO info = Header(3, height, bpp);
    // Both depths in use give 12: (72 + 31) / 32 = 3 words at 24 bpp, and (96 + 31) / 32 = 3 words
    // at 32 bpp.
    const int stride = ((3 * bpp + 31) / 32) * 4;
    std::vector<uint8_t> out(size_t(stride) * 2, 0xEE);
    const int n = GetDIBits(src.dc, src.bitmap, start, lines, out.data(), &info, DIB_RGB_COLORS);
    if (copied) *copied = n;
    return out;
  }
};

TEST_F(GetDIBitsTest, To24BitsBottomUpWithZeroPadding) {
  int n = 0;
  const auto out = Read(24, 2, 0, 2, &n);
  EXPECT_EQ(n, 2);
  // Stored row 0 is the bottom image row (y = 1); rows are 12 bytes: 9 of pixels, 3 of padding.
  for (int stored = 0; stored < 2; ++stored) {
    const int y = 1 - stored;
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = &out[size_t(stored * 12 + x * 3)];
      EXPECT_EQ(p[0], 0x11);
      EXPECT_EQ(p[1], 0x20 + x);
      EXPECT_EQ(p[2], 0x30 + y);
    }
    // The buffer held 0xEE before, so zeros here mean that GetDIBits wrote the padding itself.
    for (int pad = 9; pad < 12; ++pad) EXPECT_EQ(out[size_t(stored * 12 + pad)], 0);
  }
}

TEST_F(GetDIBitsTest, To32BitsKeepsAlphaInBothOrientations) {
  const auto up = Read(32, 2);
  const auto down = Read(32, -2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint32_t u, d;
      // The bottom-up copy holds image row y at stored row 1 - y, the top-down copy below at row
      // y. Both must give back the source pixel with its alpha.
      std::memcpy(&u, &up[size_t((1 - y) * 12 + x * 4)], 4);
      std::memcpy(&d, &down[size_t(y * 12 + x * 4)], 4);
      EXPECT_EQ(u, src.Get(x, y));
      EXPECT_EQ(d, src.Get(x, y));
    }
}

TEST_F(GetDIBitsTest, StartCountsScanLinesFromTheBottom) {
  int n = 0;
  const auto out = Read(32, 2, 1, 5, &n);  // more lines asked than remain
  EXPECT_EQ(n, 1);
  uint32_t v;
  // The one line copied lands at the start of the buffer, not at the offset it would have in a
  // full copy.
  std::memcpy(&v, out.data(), 4);
  EXPECT_EQ(v, src.Get(0, 0));  // scan line 1 of 2 is the top image row
  EXPECT_EQ(out[12], 0xEE);     // the second buffer row was not written
}

TEST_F(GetDIBitsTest, QueryFormFillsTheHeader) {
  BITMAPINFO info{};
  // A zero biBitCount together with a null buffer asks for the bitmap's own format; biSize must be
  // set first so that the structure can be recognised.
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_EQ(GetDIBits(nullptr, src.bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.bmiHeader.biWidth, 3);
  // Positive, although the source section is top-down.
  EXPECT_EQ(info.bmiHeader.biHeight, 2);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  EXPECT_EQ(info.bmiHeader.biCompression, BI_RGB);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);
  // With a bit count filled in, the null buffer asks for the image size in that format instead.
  info.bmiHeader.biBitCount = 24;
  GetDIBits(nullptr, src.bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);  // 9 bytes padded to 12, two rows
}

TEST_F(GetDIBitsTest, BadArgumentsGiveZero) {
  BITMAPINFO info = Header(3, 2, 32);
  std::vector<uint8_t> out(64, 0xEE);
  EXPECT_EQ(GetDIBits(nullptr, src.bitmap, 0, 2, out.data(), nullptr, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(nullptr, reinterpret_cast<HBITMAP>(src.dc), 0, 2, out.data(), &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(nullptr, src.bitmap, 2, 1, out.data(), &info, DIB_RGB_COLORS), 0);
  info.bmiHeader.biBitCount = 16;
  EXPECT_EQ(GetDIBits(nullptr, src.bitmap, 0, 2, out.data(), &info, DIB_RGB_COLORS), 0);
  // The failed calls share this buffer, so its first byte still holding the marker covers them
  // together.
  EXPECT_EQ(out[0], 0xEE);
}

TEST(GetDIBitsMono, MaskReadsAsBlackAndWhite32BitPixels) {
  // 1 bpp rows padded to 2 bytes: row 0 = 1010..., row 1 = 0101...
  const uint8_t rows[] = {0xA0, 0x00, 0x50, 0x00};
  HBITMAP mask = CreateBitmap(4, 2, 1, 1, rows);
  ASSERT_NE(mask, nullptr);
  BITMAPINFO info = Header(4, 2, 32);
  std::vector<uint32_t> out(8, 0xDEADBEEF);
  ASSERT_EQ(GetDIBits(nullptr, mask, 0, 2, out.data(), &info, DIB_RGB_COLORS), 2);
  // Bottom-up: out[0..3] is image row 1.
  const uint32_t w = 0xFFFFFFFF, b = 0xFF000000;
  // Set bits become white and clear bits black, both with full alpha. 0x50 starts 0101 and gives
  // b, w, b, w; 0xA0 starts 1010 and gives w, b, w, b.
  EXPECT_EQ(out, (std::vector<uint32_t>{b, w, b, w, w, b, w, b}));
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(mask, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBits, nullptr);
  // Plain bitmaps report rows padded to 16 bits: 4 pixels take 2 bytes here, where a DIB section
  // would use 4.
  EXPECT_EQ(bm.bmWidthBytes, 2);
  EXPECT_TRUE(DeleteObject(mask));
}

}  // namespace
