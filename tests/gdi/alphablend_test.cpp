// GdiAlphaBlend: premultiplied and constant-alpha blending, nearest-neighbour stretching,
// clipping, overlap and refusals, against pixels computed by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "gdi/gdi.h"
#include "gdi_fixture.h"

namespace {

using namespace win;
using gditest::Surface;

constexpr BLENDFUNCTION kOver255{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// Channels may differ by one from the exact value: pixman rounds each product.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
    if (std::abs(a - e) > 1)
      return ::testing::AssertionFailure() << std::hex << actual << " vs " << expected;
  }
  return ::testing::AssertionSuccess();
}

TEST(AlphaBlend, BlendWordMatchesTheStruct) {
  const BLENDFUNCTION b = BlendFunctionFromDword((128u << 16) | 0x01000000u);
  EXPECT_EQ(b.BlendOp, AC_SRC_OVER);
  EXPECT_EQ(b.BlendFlags, 0);
  EXPECT_EQ(b.SourceConstantAlpha, 128);
  EXPECT_EQ(b.AlphaFormat, AC_SRC_ALPHA);
}

struct BlendRow {
  uint32_t src, dst;
  BYTE alpha, format;
  uint32_t expected;  // worked out from result = s * a + d * (1 - sA * a), or the lerp
};

class Blend : public ::testing::TestWithParam<BlendRow> {};

TEST_P(Blend, OnePixel) {
  const BlendRow& r = GetParam();
  Surface src(1, 1), dst(1, 1);
  src.Set(0, 0, r.src);
  dst.Set(0, 0, r.dst);
  // Fetched by name, as the program does.
  HMODULE gdi32 = LoadLibraryA("gdi32.dll");
  auto blend = ProcAs<GdiAlphaBlendProc>(GetProcAddress(gdi32, "GdiAlphaBlend"));
  ASSERT_NE(blend, nullptr);
  ASSERT_TRUE(blend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1,
                    BLENDFUNCTION{AC_SRC_OVER, 0, r.alpha, r.format}));
  EXPECT_TRUE(Near(dst.Get(0, 0), r.expected));
  FreeLibrary(gdi32);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Blend,
    ::testing::Values(
        // Premultiplied half-transparent source over opaque white: d * 127/255 = 127 added.
        BlendRow{0x80102040, 0xFFFFFFFF, 255, AC_SRC_ALPHA, 0xFF8F9FBF},
        // Same with constant alpha 128: s * 0.502 + 255 * (1 - 0.502 * 0.502).
        BlendRow{0x80102040, 0xFFFFFFFF, 128, AC_SRC_ALPHA, 0xFFC7CFDF},
        // Opaque source replaces; transparent source leaves the destination.
        BlendRow{0xFF336699, 0x12345678, 255, AC_SRC_ALPHA, 0xFF336699},
        BlendRow{0x00000000, 0x12345678, 255, AC_SRC_ALPHA, 0x12345678},
        // Over a transparent destination the alpha channel blends too.
        BlendRow{0x80402010, 0x00000000, 64, AC_SRC_ALPHA, 0x20100804},
        // Constant alpha alone: every channel, alpha included, is a lerp.
        BlendRow{0x80102040, 0x00FFFFFF, 128, 0, 0x40878F9F},
        BlendRow{0x80102040, 0x00FFFFFF, 255, 0, 0x80102040}));

TEST(AlphaBlend, MagnifiesByRepeatingPixels) {
  Surface src(2, 2), dst(4, 4);
  const uint32_t c[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};
  for (int i = 0; i < 4; ++i) src.Set(i % 2, i / 2, c[i]);
  ASSERT_TRUE(GdiAlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, kOver255));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, y), c[(y / 2) * 2 + x / 2]) << x << "," << y;
}

TEST(AlphaBlend, ShrinksBySamplingPixelCentres) {
  Surface src(6, 6), dst(2, 2);
  src.FillPattern();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) src.Set(x, y, src.Get(x, y) | 0xFF000000);
  ASSERT_TRUE(GdiAlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 6, 6, kOver255));
  // Destination centre (i + 0.5) maps to source 3i + 1.5: pixel 3i + 1.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(dst.Get(x, y), src.Get(3 * x + 1, 3 * y + 1));
}

TEST(AlphaBlend, NeverSamplesOutsideTheSourceRectangle) {
  Surface src(6, 6), dst(7, 5);
  src.Fill(0xFFFF00FF);  // a colour that must never show
  const std::set<uint32_t> inside = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  src.Set(2, 2, 0xFF000001);
  src.Set(3, 2, 0xFF000002);
  src.Set(2, 3, 0xFF000003);
  src.Set(3, 3, 0xFF000004);
  ASSERT_TRUE(GdiAlphaBlend(dst.dc, 0, 0, 7, 5, src.dc, 2, 2, 2, 2, kOver255));
  std::set<uint32_t> seen;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) seen.insert(dst.Get(x, y));
  EXPECT_EQ(seen, inside);
}

TEST(AlphaBlend, ClippedDestinationKeepsTheMapping) {
  // A 10 x 10 source drawn 20 x 20 at (-10, 0) into a 12 x 12 bitmap: columns 0..9 show source
  // columns 5..9 doubled, and rows stop at the bitmap's bottom.
  Surface src(10, 10), dst(12, 12);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) src.Set(x, y, 0xFF000000u | uint32_t(y) << 8 | uint32_t(x));
  dst.Fill(0x11111111);
  ASSERT_TRUE(GdiAlphaBlend(dst.dc, -10, 0, 20, 20, src.dc, 0, 0, 10, 10, kOver255));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(dst.Get(x, y), 0xFF000000u | uint32_t(y / 2) << 8 | uint32_t(5 + x / 2)) << x << "," << y;
    EXPECT_EQ(dst.Get(10, y), 0x11111111u);
  }
}

TEST(AlphaBlend, OverlappingCallOnOneBitmapReadsTheSourceFirst) {
  for (bool scaled : {false, true}) {
    Surface s(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) s.Set(x, y, 0xFF000000u | uint32_t(y) << 8 | uint32_t(x));
    std::vector<uint32_t> before;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) before.push_back(s.Get(x, y));
    const int size = scaled ? 6 : 4;  // 4 x 4 source shown 1:1 or at 1.5 times
    ASSERT_TRUE(GdiAlphaBlend(s.dc, 1, 1, size, size, s.dc, 0, 0, 4, 4, kOver255));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const int fx = scaled ? (2 * x + 1) / 3 : x, fy = scaled ? (2 * y + 1) / 3 : y;
        EXPECT_EQ(s.Get(1 + x, 1 + y), before[size_t(fy * 8 + fx)]) << scaled << " " << x << "," << y;
      }
  }
}

TEST(AlphaBlend, RefusalsLeaveTheDestinationAlone) {
  Surface src(4, 4), dst(4, 4);
  src.Fill(0xFFFFFFFF);
  dst.Fill(0x01020304);
  EXPECT_FALSE(GdiAlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 1, 0, 4, 4, kOver255));  // past the source
  EXPECT_FALSE(GdiAlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, -1, 0, 2, 2, kOver255));
  EXPECT_FALSE(GdiAlphaBlend(dst.dc, 0, 0, -4, 4, src.dc, 0, 0, 4, 4, kOver255));
  EXPECT_FALSE(GdiAlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, BLENDFUNCTION{1, 0, 255, 1}));
  EXPECT_FALSE(GdiAlphaBlend(dst.dc, 0, 0, 4, 4, nullptr, 0, 0, 4, 4, kOver255));
  EXPECT_TRUE(GdiAlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, BLENDFUNCTION{0, 0, 0, 1}));
  EXPECT_TRUE(GdiAlphaBlend(dst.dc, 50, 50, 4, 4, src.dc, 0, 0, 4, 4, kOver255));  // off the bitmap
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, y), 0x01020304u);
}

// Every path of GdiAlphaBlend scales alike: constant alpha alone and a 24 bpp source (both
// through pixman) pick the same source pixels as the premultiplied 32 bpp path (the kernels).
TEST(AlphaBlend, EveryFormatSamplesTheSamePixels) {
  struct Case {
    int x, y, w, h;  // destination box; the source is 7 x 5
  } cases[] = {{0, 0, 3, 4}, {-1, -2, 11, 9}, {2, 1, 5, 3}, {-3, 0, 13, 2}};
  for (const Case& c : cases) {
    Surface src32(7, 5), src24(7, 5, 24), viaKernel(9, 9), viaConstant(9, 9), via24(9, 9);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const uint32_t v = 0xFF000000u | uint32_t(y * 7 + x) * 0x030507u;
        src32.Set(x, y, v);
        std::memcpy(src24.Row(y) + x * 3, &v, 3);
      }
    for (Surface* d : {&viaKernel, &viaConstant, &via24}) d->Fill(0xFF000000u);
    ASSERT_TRUE(GdiAlphaBlend(viaKernel.dc, c.x, c.y, c.w, c.h, src32.dc, 0, 0, 7, 5, kOver255));
    ASSERT_TRUE(GdiAlphaBlend(viaConstant.dc, c.x, c.y, c.w, c.h, src32.dc, 0, 0, 7, 5,
                              BLENDFUNCTION{AC_SRC_OVER, 0, 255, 0}));
    ASSERT_TRUE(GdiAlphaBlend(via24.dc, c.x, c.y, c.w, c.h, src24.dc, 0, 0, 7, 5, kOver255));
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(viaConstant.Get(x, y), viaKernel.Get(x, y)) << c.w << "x" << c.h << " " << x << "," << y;
        EXPECT_EQ(via24.Get(x, y), viaKernel.Get(x, y)) << c.w << "x" << c.h << " " << x << "," << y;
      }
  }
}

}  // namespace
