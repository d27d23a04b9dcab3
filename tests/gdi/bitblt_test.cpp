// BitBlt: clipping against both bitmaps, overlap within one bitmap, format conversions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gdi/dib.h"
#include "gdi/gdi.h"
#include "gdi_fixture.h"

namespace {

using namespace win;
using gditest::Surface;

// Destinations are filled with this before a blit, so a pixel the call has to leave alone can be
// told from one it wrote.
constexpr uint32_t kMarker = 0x5A5A5A5A;

// Reference: what a copy of (sx, sy, w, h) to (dx, dy) does, clipped to both bitmaps, computed
// pixel by pixel from the source as it was before the copy.
std::vector<uint32_t> Expected(const Surface& dst, const std::vector<uint32_t>& dstBefore,
                               const std::vector<uint32_t>& src, int srcW, int srcH, int dx, int dy,
                               int w, int h, int sx, int sy) {
  // Starting from the old destination means every pixel skipped below is expected to keep its
  // value.
  std::vector<uint32_t> out = dstBefore;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int tx = dx + x, ty = dy + y, fx = sx + x, fy = sy + y;
      // Clipping drops pixels but never shifts the rest. For the row {1, 1, 4, 4, -2, -3} source
      // pixel (0, 0) is reached at x = 2, y = 3, so it lands on (3, 4), not on (1, 1).
      if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
      if (fx < 0 || fy < 0 || fx >= srcW || fy >= srcH) continue;
      out[size_t(ty * dst.width + tx)] = src[size_t(fy * srcW + fx)];
    }
  return out;
}

std::vector<uint32_t> Pixels(const Surface& s) {
  std::vector<uint32_t> v;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) v.push_back(s.Get(x, y));
  return v;
}

struct BlitRow {
  int dx, dy, w, h, sx, sy;
};

class BitBltClip : public ::testing::TestWithParam<BlitRow> {};

TEST_P(BitBltClip, CopiesOnlyWhatLiesInsideBoth) {
  const BlitRow& r = GetParam();
  // The sizes differ on both axes, so a full copy is limited by the destination in width (6 of 7)
  // and by the source in height (5 of 6).
  Surface src(7, 5), dst(6, 6, 32, true);
  src.FillPattern();
  dst.Fill(kMarker);
  // Must be worked out before the blit, since it reads the destination as it then stands.
  const auto expected = Expected(dst, Pixels(dst), Pixels(src), 7, 5, r.dx, r.dy, r.w, r.h, r.sx, r.sy);
  // Success is required for the empty and the wholly outside rows too: having nothing to copy is
  // not a failure.
  ASSERT_TRUE(BitBlt(dst.dc, r.dx, r.dy, r.w, r.h, src.dc, r.sx, r.sy, SRCCOPY));
  EXPECT_EQ(Pixels(dst), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BitBltClip,
                         ::testing::Values(BlitRow{0, 0, 6, 5, 0, 0},       // whole
                                           BlitRow{-2, -1, 4, 4, 0, 0},     // off the top-left
                                           BlitRow{4, 3, 10, 10, 1, 1},     // past right/bottom
                                           BlitRow{1, 1, 4, 4, -2, -3},     // source off top-left
                                           BlitRow{0, 0, 5, 5, 5, 3},       // source past its edge
                                           BlitRow{7, 0, 3, 3, 0, 0},       // wholly outside
                                           BlitRow{2, 2, 0, 3, 0, 0},       // empty
                                           BlitRow{-100000, 0, 200000, 2, -100000, 0}));

class BitBltOverlap : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

// A 5 x 4 block at (2, 2) moves by up to one column and two rows, which stays inside the 9 x 8
// bitmap, so only overlap is at stake. Moving down by 2 with rows taken from the top would
// overwrite rows 4 and 5 before they are read; moving up needs the opposite order. The row layout
// flag is varied as well, because it reverses which way that is in memory.
TEST_P(BitBltOverlap, SameBitmapReadsBeforeWriting) {
  const auto [ox, oy, topDown] = GetParam();
  Surface s(9, 8, 32, topDown);
  s.FillPattern();
  const auto before = Pixels(s);
  const auto expected = Expected(s, before, before, 9, 8, 2 + ox, 2 + oy, 5, 4, 2, 2);
  ASSERT_TRUE(BitBlt(s.dc, 2 + ox, 2 + oy, 5, 4, s.dc, 2, 2, SRCCOPY));
  EXPECT_EQ(Pixels(s), expected);
}

INSTANTIATE_TEST_SUITE_P(Shifts, BitBltOverlap,
                         ::testing::Combine(::testing::Values(-1, 0, 1), ::testing::Values(-1, 0, 2),
                                            ::testing::Bool()));

TEST(BitBlt, ConvertsBetween24And32Bits) {
  Surface s32(2, 1), s24(2, 1, 24), back(2, 1);
  s32.Set(0, 0, 0x40302010);
  s32.Set(1, 0, 0x00A0B0C0);
  ASSERT_TRUE(BitBlt(s24.dc, 0, 0, 2, 1, s32.dc, 0, 0, SRCCOPY));
  // Blue comes first in memory and the top byte is dropped: 0x40302010 becomes 10 20 30. Two
  // pixels take 6 bytes, so the row's padding is not compared.
  const uint8_t expected24[] = {0x10, 0x20, 0x30, 0xC0, 0xB0, 0xA0};
  EXPECT_EQ(std::memcmp(s24.bits, expected24, 6), 0);
  ASSERT_TRUE(BitBlt(back.dc, 0, 0, 2, 1, s24.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(back.Get(0, 0), 0xFF302010u);  // colour kept, no alpha to bring: opaque
  EXPECT_EQ(back.Get(1, 0), 0xFFA0B0C0u);
}

TEST(BitBlt, MonoBitmapUsesTextAndBackgroundColours) {
  // CreateBitmap takes rows padded to 16 bits, so the second byte is only padding.
  const uint8_t rows[] = {0x80, 0x00};  // one row: pixel 0 set (white), pixel 1 clear
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, rows);
  HDC monoDC = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(monoDC, mono);
  Surface dst(2, 1);
  SetTextColor(dst.dc, RGB(1, 2, 3));
  SetBkColor(dst.dc, RGB(200, 100, 50));
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 1, monoDC, 0, 0, SRCCOPY));
  // Set bits take the background colour and clear bits the text colour, both from the destination
  // DC. RGB(200, 100, 50) is C8 64 32 in hex, and the pixel comes out opaque.
  EXPECT_EQ(dst.Get(0, 0), 0xFFC86432u);
  EXPECT_EQ(dst.Get(1, 0), 0xFF010203u);
  // The bitmap has to leave the DC before it can be deleted, hence this order.
  SelectObject(monoDC, old);
  DeleteDC(monoDC);
  DeleteObject(mono);
}

TEST(BitBlt, BlacknessAndUnknownRop) {
  Surface s(3, 3);
  s.Fill(kMarker);
  // BLACKNESS needs no source, so a null DC is accepted. The 5 x 5 box at (1, 1) is clipped to the
  // 3 x 3 bitmap, and black is written as zero in all four bytes.
  EXPECT_TRUE(BitBlt(s.dc, 1, 1, 5, 5, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(s.Get(0, 0), kMarker);
  EXPECT_EQ(s.Get(1, 1), 0u);
  EXPECT_EQ(s.Get(2, 2), 0u);
  EXPECT_FALSE(BitBlt(s.dc, 0, 0, 3, 3, s.dc, 0, 0, 0x12345678));
  EXPECT_EQ(s.Get(0, 0), kMarker);
}

// A copy between bitmaps that nothing has written may be skipped; every way of writing a bitmap
// must be seen, or a copy of it would come out blank. Bitmaps made without handing out their
// bits, one writer applied to the source (or the destination), then a whole copy compared with
// the source as GetDIBits reads it.
class Fresh {
 public:
  Fresh(int w, int h, int bpp) : w_(w), h_(h), bpp_(bpp) {
    BITMAPINFO info = DIBInfo(w, h, WORD(bpp), false);
    // The null bits argument matters: asking for the pointer would already count as a write, and
    // the bitmap would no longer be untouched.
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc, bitmap);
  }
  ~Fresh() {
    SelectObject(dc, old_);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // A copy would share the handles and delete them twice.
  Fresh(const Fresh&) = delete;
  Fresh& operator=(const Fresh&) = delete;
  // Every pixel as 32-bit BGRA through GetDIBits, which hands out no pointer.
  std::vector<uint32_t> Read() const {
    BITMAPINFO info = DIBInfo(w_, h_, 32, true);
    std::vector<uint32_t> v(size_t(w_) * size_t(h_));
    // The return value is the number of rows read. EXPECT is used because ASSERT cannot return
    // from a function that has a result.
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, UINT(h_), v.data(), &info, DIB_RGB_COLORS), h_);
    return v;
  }
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;

 private:
  int w_, h_, bpp_;
  HGDIOBJ old_ = nullptr;
};

struct Writer {
  std::string name;
  std::function<void(Fresh&)> write;
};

// Each writer must leave a 9 x 7 bitmap visibly different from blank at both 32 and 24 bpp; the
// tests assert this. An entry added here is picked up by the instantiation through size().
std::vector<Writer> Writers() {
  constexpr int kW = 9, kH = 7;
  return {
      {"FillRect", [](Fresh& f) {
         const RECT r{1, 2, 5, 6};
         HBRUSH b = CreateSolidBrush(RGB(10, 200, 30));
         FillRect(f.dc, &r, b);
         DeleteObject(b);
       }},
      {"FillRgn", [](Fresh& f) {
         HRGN rgn = CreateRectRgn(3, 0, 8, 4);
         HBRUSH b = CreateSolidBrush(RGB(90, 1, 250));
         FillRgn(f.dc, rgn, b);
         DeleteObject(b);
         DeleteObject(rgn);
       }},
      {"Whiteness", [](Fresh& f) { BitBlt(f.dc, 2, 2, 3, 3, nullptr, 0, 0, WHITENESS); }},
      {"TextOut", [](Fresh& f) {
         SetTextColor(f.dc, RGB(255, 255, 0));
         SetBkMode(f.dc, TRANSPARENT);
         TextOutA(f.dc, 0, 0, "AB", 2);
       }},
      {"BitBltFromWritten", [](Fresh& f) {
         Surface src(kW, kH);
         src.FillPattern();
         BitBlt(f.dc, 1, 1, 4, 4, src.dc, 2, 1, SRCCOPY);
       }},
      {"AlphaBlendFromWritten", [](Fresh& f) {
         Surface src(kW, kH);
         src.Fill(0x80402010);
         GdiAlphaBlend(f.dc, 0, 0, 6, 5, src.dc, 0, 0, 3, 5, BLENDFUNCTION{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA});
       }},
      {"BitsFromGetObject", [](Fresh& f) {
         BITMAP bm{};
         ASSERT_EQ(GetObjectA(f.bitmap, sizeof bm, &bm), int(sizeof bm));
         ASSERT_NE(bm.bmBits, nullptr);
         // The write goes through a raw pointer that no GDI call sees, so handing the pointer out
         // has to count as writing. Byte 5 of the second row in memory belongs to pixel 1 at
         // either depth: its green at 32 bpp, its red at 24 bpp.
         static_cast<uint8_t*>(bm.bmBits)[bm.bmWidthBytes + 5] = 0x77;
       }},
      {"SameBitmapMove", [](Fresh& f) {
         BitBlt(f.dc, 0, 0, 2, 2, nullptr, 0, 0, WHITENESS);
         // The 3 x 3 source block holds the 2 x 2 white square and untouched pixels around it.
         BitBlt(f.dc, 4, 3, 3, 3, f.dc, 0, 0, SRCCOPY);
       }},
  };
}

class UntouchedCopy : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(UntouchedCopy, WrittenSourceArrivesWhole) {
  const auto [writer, bpp] = GetParam();
  // Copied, not bound by reference to the element, because the vector is a temporary that dies at
  // the end of this line.
  const Writer w = Writers()[size_t(writer)];
  SCOPED_TRACE(w.name);
  Fresh src(9, 7, bpp), dst(9, 7, bpp);
  w.write(src);
  const auto expected = src.Read();
  // Guards against a writer that did nothing, as blank compared with blank would pass. A blank 24
  // bpp bitmap reads as opaque black, since it has no alpha to bring.
  ASSERT_NE(expected, std::vector<uint32_t>(expected.size(), bpp == 24 ? 0xFF000000u : 0u));
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 9, 7, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.Read(), expected);
  // And on through a third bitmap that nothing else has touched.
  Fresh third(9, 7, bpp);
  // Fails if the first copy filled dst without marking it as written, since this one could then be
  // skipped.
  ASSERT_TRUE(BitBlt(third.dc, 0, 0, 9, 7, dst.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(third.Read(), expected);
}

TEST_P(UntouchedCopy, UntouchedSourceBlanksAWrittenDestination) {
  const auto [writer, bpp] = GetParam();
  const Writer w = Writers()[size_t(writer)];
  SCOPED_TRACE(w.name);
  Fresh src(9, 7, bpp), dst(9, 7, bpp);
  const auto blank = src.Read();
  w.write(dst);
  ASSERT_NE(dst.Read(), blank);
  // An untouched source alone does not allow a skip: the destination has been written, so the
  // blanks must really be copied over it.
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 9, 7, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.Read(), blank);
}

INSTANTIATE_TEST_SUITE_P(Writers, UntouchedCopy,
                         ::testing::Combine(::testing::Range(0, int(Writers().size())),
                                            ::testing::Values(32, 24)));

TEST(UntouchedCopy, BitsHandedOutAtCreationCount) {
  Surface src(4, 3);  // made with a bits pointer, written through it
  src.FillPattern();
  Fresh dst(4, 3, 32);
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 3, src.dc, 0, 0, SRCCOPY));
  const auto got = dst.Read();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(got[size_t(y * 4 + x)], Surface::Pattern(x, y));
}

TEST(UntouchedCopy, CreateBitmapWithBitsCounts) {
  const uint32_t pixels[] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
  HBITMAP b = CreateBitmap(2, 2, 1, 32, pixels);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  Fresh dst(2, 2, 32);
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, dc, 0, 0, SRCCOPY));
  // At 32 bpp on both sides the top byte travels as it is, so even 0x11223344 must arrive
  // unchanged.
  EXPECT_EQ(dst.Read(), std::vector<uint32_t>(std::begin(pixels), std::end(pixels)));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(b);
}

}  // namespace
