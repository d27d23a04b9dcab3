#include <gtest/gtest.h>

#include <climits>

#include "runtime/decode.h"
#include "runtime/decode_fixtures.h"

using namespace fixtures;

namespace {

// The pixel at (x, y) as 0xAARRGGBB.
uint32_t ArgbAt(const rt::Picture& p, int x, int y) {
  const uint8_t* px = p.pixels.data() + (size_t(y) * p.width + x) * 4;
  return Argb(px[3], px[2], px[1], px[0]);
}

const std::vector<uint32_t> kPalette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080,
                                        0x123456, 0xFEDCBA, 0x0F0F0F, 0xF0F0F0, 0x00FFFF, 0xFF00FF,
                                        0xFFFF00, 0x7F0000, 0x007F00, 0x00007F};

struct BmpCase {
  const char* name;
  uint16_t bitCount;
  uint32_t compression;
  std::vector<uint32_t> masks;
  std::function<uint32_t(int, int)> value;     // stored value at (x, y)
  std::function<uint32_t(int, int)> expected;  // 0xAARRGGBB at (x, y)
  bool hasAlpha;
};

uint32_t Gradient(int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | uint32_t(200 - x * 10); }

std::vector<BmpCase> Cases() {
  auto indexOf = [](int entries) { return [entries](int x, int y) { return uint32_t(x * 3 + y) % entries; }; };
  auto paletteColour = [indexOf](int entries) {
    return [f = indexOf(entries)](int x, int y) { return 0xFF000000u | kPalette[f(x, y)]; };
  };
  return {
      {"1bpp", 1, 0, {}, indexOf(2), paletteColour(2), false},
      {"4bpp", 4, 0, {}, indexOf(16), paletteColour(16), false},
      {"8bpp", 8, 0, {}, indexOf(16), paletteColour(16), false},
      {"24bpp", 24, 0, {}, Gradient, [](int x, int y) { return 0xFF000000u | Gradient(x, y); }, false},
      // The fourth byte of a 32-bit BI_RGB file is 0 in most files and does not mean transparent.
      {"32bpp_no_alpha", 32, 0, {}, Gradient, [](int x, int y) { return 0xFF000000u | Gradient(x, y); }, false},
      {"32bpp_alpha", 32, 0, {},
       [](int x, int y) { return uint32_t(x * 50) << 24 | Gradient(x, y); },
       [](int x, int y) { return uint32_t(x * 50) << 24 | Gradient(x, y); }, true},
      {"16bpp_555", 16, 0, {}, [](int x, int y) { return uint32_t(31 << 10 | x << 5 | y); },
       [](int x, int y) {
         auto s = [](int v) { return uint32_t((v * 255 + 15) / 31); };
         return 0xFF000000u | s(31) << 16 | s(x) << 8 | s(y);
       }, false},
      {"16bpp_565_bitfields", 16, 3, {0xF800, 0x07E0, 0x001F},
       [](int x, int y) { return uint32_t(x << 11 | (63 - y) << 5 | 31); },
       [](int x, int y) {
         return 0xFF000000u | uint32_t((x * 255 + 15) / 31) << 16 | uint32_t(((63 - y) * 255 + 31) / 63) << 8 | 255u;
       }, false},
      // Red in the low byte: the masks, not the usual byte order, decide.
      {"32bpp_bitfields_rgbx", 32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000},
       [](int x, int y) { return uint32_t(x * 40) | uint32_t(y * 60) << 8 | 0x330000u; },
       [](int x, int y) { return 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | 0x33u; }, false},
  };
}

TEST(DecodeBmp, EveryDepthAndOrientationGivesExactPixels) {
  for (const BmpCase& c : Cases()) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (topDown ? " top-down" : " bottom-up"));
      DibSpec layout;
      layout.width = 5;  // odd, so every depth below 32 pads its rows
      layout.height = 4;
      layout.bitCount = c.bitCount;
      layout.topDown = topDown;
      layout.compression = c.compression;
      layout.masks = c.masks;
      if (c.bitCount <= 8) layout.palette.assign(kPalette.begin(), kPalette.begin() + (c.bitCount == 1 ? 2 : 16));
      layout.value = c.value;
      Bytes file = MakeBmp(layout);
      rt::Picture pic;
      ASSERT_TRUE(rt::DecodeBmp(file.data(), file.size(), pic));
      ASSERT_EQ(pic.width, 5);
      ASSERT_EQ(pic.height, 4);
      EXPECT_EQ(pic.hasAlpha, c.hasAlpha);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(ArgbAt(pic, x, y), c.expected(x, y)) << x << "," << y;
      EXPECT_EQ(rt::DetectPictureFormat(file.data(), file.size()), rt::PictureFormat::Bmp);
    }
  }
}

TEST(DecodeBmp, CoreHeaderWithThreeBytePalette) {
  // BITMAPCOREHEADER: 16-bit sizes, RGBTRIPLE palette entries.
  Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 6, 0, 0, 0};
  Bytes core(12, 0);
  Put32(core, 0, 12), Put16(core, 4, 2), Put16(core, 6, 1), Put16(core, 8, 1), Put16(core, 10, 1);
  b.insert(b.end(), core.begin(), core.end());
  for (uint8_t v : {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0}) b.push_back(v);  // two BGR entries
  for (uint8_t v : {0x40, 0, 0, 0}) b.push_back(v);                     // pixels 0, 1
  rt::Picture pic;
  ASSERT_TRUE(rt::DecodeBmp(b.data(), b.size(), pic));
  EXPECT_EQ(ArgbAt(pic, 0, 0), 0xFF302010u);
  EXPECT_EQ(ArgbAt(pic, 1, 0), 0xFFC0B0A0u);
}

TEST(DecodeBmp, MalformedFilesGiveNone) {
  DibSpec base;
  base.bitCount = 8;
  base.palette = {0x000000, 0xFFFFFF};
  base.value = [](int x, int) { return uint32_t(x % 2); };
  const Bytes good = MakeBmp(base);
  rt::Picture check;
  ASSERT_TRUE(rt::DecodeBmp(good.data(), good.size(), check));

  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
  };
  const size_t info = 14;
  std::vector<Case> cases = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"signature only", [](Bytes& b) { b.resize(2); }},
      {"truncated header", [](Bytes& b) { b.resize(30); }},
      {"truncated rows", [](Bytes& b) { b.erase(b.end() - 3, b.end()); }},
      {"claims 100000 x 100000", [&](Bytes& b) { Put32(b, info + 4, 100000), Put32(b, info + 8, 100000); }},
      {"claims 16384 x 16384 from a tiny file", [&](Bytes& b) { Put32(b, info + 4, 16384), Put32(b, info + 8, 16384); }},
      {"width overflows a row", [&](Bytes& b) { Put32(b, info + 4, 0x7FFFFFFF); }},
      {"negative width", [&](Bytes& b) { Put32(b, info + 4, uint32_t(-4)); }},
      {"height INT_MIN", [&](Bytes& b) { Put32(b, info + 8, uint32_t(INT_MIN)); }},
      {"zero height", [&](Bytes& b) { Put32(b, info + 8, 0); }},
      {"palette index out of range", [&](Bytes& b) { b[b.size() - 4] = 7; }},
      {"palette past the end", [&](Bytes& b) { Put32(b, info + 32, 256); b.resize(info + 40 + 100); }},
      {"pixel offset past the end", [](Bytes& b) { Put32(b, 10, 0x7FFFFFF0); }},
      {"RLE8", [&](Bytes& b) { Put32(b, info + 16, 1); }},
      {"bit count 7", [&](Bytes& b) { Put16(b, info + 14, 7); }},
      {"header size past the end", [&](Bytes& b) { Put32(b, info, 0x10000); }},
      {"bitfields without room for masks", [&](Bytes& b) {
         Put16(b, info + 14, 32), Put32(b, info + 16, 3), b.resize(info + 44);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    c.spoil(bad);
    rt::Picture pic;
    pic.width = 9;  // a failed decode leaves the picture empty, not as it was
    EXPECT_FALSE(rt::DecodeBmp(bad.data(), bad.size(), pic));
    EXPECT_TRUE(pic.Empty());
    EXPECT_TRUE(pic.pixels.empty());
  }
  rt::Picture pic;
  EXPECT_FALSE(rt::DecodeBmp(nullptr, 100, pic));
}

}  // namespace
