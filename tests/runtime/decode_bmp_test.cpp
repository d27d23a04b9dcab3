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
      {"RLE4 at 8 bits per pixel", [&](Bytes& b) { Put32(b, info + 16, 2); }},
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

// ---------------------------------------------------------------------------------------------
// Run-length encoded files (BI_RLE8, BI_RLE4)

constexpr int T = -1;  // a pixel no run reaches: transparent black

// A BMP file of the given run-length stream, with the first `paletteSize` entries of kPalette.
Bytes MakeRleBmp(int32_t width, int32_t height, uint16_t bitCount, const Bytes& stream,
                 bool topDown = false, size_t paletteSize = 16) {
  Bytes b(14 + 40, 0);
  b[0] = 'B', b[1] = 'M';
  const size_t bitsAt = b.size() + paletteSize * 4;
  Put32(b, 2, uint32_t(bitsAt + stream.size()));
  Put32(b, 10, uint32_t(bitsAt));
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(width));
  Put32(b, 22, uint32_t(topDown ? -height : height));
  Put16(b, 26, 1);
  Put16(b, 28, bitCount);
  Put32(b, 30, bitCount == 8 ? 1 : 2);
  Put32(b, 34, uint32_t(stream.size()));
  Put32(b, 46, uint32_t(paletteSize));
  for (size_t i = 0; i < paletteSize; ++i) Append32(b, kPalette[i]);
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// Compares a decoded picture with palette indexes given top-down (T: transparent).
void ExpectIndexes(const rt::Picture& pic, int32_t width, const std::vector<int>& indexes) {
  const int32_t height = int32_t(indexes.size()) / width;
  ASSERT_EQ(pic.width, width);
  ASSERT_EQ(pic.height, height);
  bool anyTransparent = false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int index = indexes[size_t(y) * width + x];
      anyTransparent |= index == T;
      EXPECT_EQ(ArgbAt(pic, x, y), index == T ? 0u : 0xFF000000u | kPalette[size_t(index)]) << x << "," << y;
    }
  EXPECT_EQ(pic.hasAlpha, anyTransparent);
}

struct RleCase {
  const char* name;
  int32_t width;
  uint16_t bitCount;
  Bytes stream;
  std::vector<int> expected;  // top-down
};

std::vector<RleCase> RleCases() {
  return {
      // Rows bottom-up. Row 0: a run of 3, then an absolute run of 3 (padded to 4 bytes) whose
      // last pixel falls past the right edge; row 1: a delta right by 2, a run of 2; row 2: a
      // delta right and down into row 3, one pixel, end of bitmap (what follows is not read).
      {"RLE8 every escape, odd width", 5, 8,
       {3, 1, 0, 3, 2, 3, 4, 0, 0, 0,
        0, 2, 2, 0, 2, 5, 0, 0,
        0, 2, 1, 1, 1, 6, 0, 1, 5, 7},
       {T, 6, T, T, T,
        T, T, T, T, T,
        T, T, 5, 5, T,
        1, 1, 1, 2, 3}},
      // The same walk in nibbles: runs alternate the value's two nibbles; an absolute run of 3
      // nibbles takes 2 bytes (already even), one of 5 takes 3 bytes and a pad byte.
      {"RLE4 every escape, odd width", 5, 4,
       {3, 0x12, 0, 3, 0x34, 0x50, 0, 0,
        0, 2, 2, 0, 2, 0x56, 0, 0,
        0, 2, 1, 1, 0, 5, 0x67, 0x89, 0xA0, 0, 0, 1},
       {T, 6, 7, 8, 9,
        T, T, T, T, T,
        T, T, 5, 6, T,
        1, 2, 1, 3, 4}},
      // Every pixel reached: opaque, like any palette file.
      {"RLE8 covering every pixel", 3, 8,
       {3, 4, 0, 0, 2, 7, 1, 8, 0, 1},
       {7, 7, 8,
        4, 4, 4}},
      // A delta far past the right edge drops the rest of its row; one past the top ends the
      // picture, and nothing after it is drawn.
      {"RLE8 deltas past the edges", 3, 8,
       {1, 1, 0, 2, 255, 0, 2, 2, 0, 0,
        1, 3, 0, 2, 0, 255, 3, 4},
       {T, T, T,
        3, T, T,
        1, T, T}},
      // No end of line: a run that passes the right edge does not wrap to the next row.
      {"RLE4 runs do not wrap", 2, 4,
       {5, 0x12, 0, 0, 1, 0x30},
       {T, T,
        3, T,
        1, 2}},
      // A stream that ends without an end of bitmap: what it reached, the rest transparent.
      {"RLE8 without an end", 4, 8,
       {4, 1, 0, 0, 2, 2},
       {T, T, T, T,
        2, 2, T, T,
        1, 1, 1, 1}},
  };
}

TEST(DecodeBmpRle, EscapesRunsAndDeltasGiveExactPixels) {
  for (const RleCase& c : RleCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeRleBmp(c.width, int32_t(c.expected.size()) / c.width, c.bitCount, c.stream);
    rt::Picture pic;
    ASSERT_TRUE(rt::DecodeBmp(file.data(), file.size(), pic));
    ExpectIndexes(pic, c.width, c.expected);
  }
}

// Cut at every byte, a stream gives a part of what the whole one gives (the rest transparent) and
// never reads past its end (the file's buffer ends with the stream, so the sanitizer build sees
// any such read).
TEST(DecodeBmpRle, StreamCutAnywhereGivesWhatItReached) {
  for (const RleCase& c : RleCases()) {
    const int32_t height = int32_t(c.expected.size()) / c.width;
    const Bytes whole = MakeRleBmp(c.width, height, c.bitCount, c.stream);
    rt::Picture full;
    ASSERT_TRUE(rt::DecodeBmp(whole.data(), whole.size(), full));
    std::vector<uint8_t> previous(full.pixels.size(), 0);
    for (size_t cut = 1; cut < c.stream.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut after " + std::to_string(cut) + " bytes");
      // A buffer exactly as long as the cut file.
      const Bytes file(whole.begin(), whole.end() - std::ptrdiff_t(c.stream.size() - cut));
      rt::Picture pic;
      ASSERT_TRUE(rt::DecodeBmp(file.data(), file.size(), pic));
      ASSERT_EQ(pic.pixels.size(), full.pixels.size());
      for (size_t i = 0; i < pic.pixels.size(); i += 4) {
        const bool reached = pic.pixels[i + 3] != 0;
        // A pixel reached by a cut stream is the full stream's; one reached before stays reached.
        const uint8_t* expected = reached ? &full.pixels[i] : reinterpret_cast<const uint8_t*>("\0\0\0\0");
        EXPECT_EQ(std::memcmp(&pic.pixels[i], expected, 4), 0) << i / 4;
        if (previous[i + 3]) {
          EXPECT_TRUE(reached) << i / 4;
        }
      }
      previous = pic.pixels;
    }
  }
  // Cut inside an absolute run: the indexes it holds are drawn.
  const Bytes file = MakeRleBmp(4, 1, 8, {0, 4, 3, 5});
  rt::Picture pic;
  ASSERT_TRUE(rt::DecodeBmp(file.data(), file.size(), pic));
  ExpectIndexes(pic, 4, {3, 5, T, T});
}

TEST(DecodeBmpRle, RefusedAsWindowsRefusesThem) {
  const Bytes good = {2, 1, 0, 0, 2, 1, 0, 1};
  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes rle8At4 = MakeRleBmp(2, 2, 8, good);
  Put16(rle8At4, 28, 4);
  Bytes rle4At8 = MakeRleBmp(2, 2, 4, good);
  Put16(rle4At8, 28, 8);
  const std::vector<Case> cases = {
      {"top-down RLE8", MakeRleBmp(2, 2, 8, good, true)},
      {"top-down RLE4", MakeRleBmp(2, 2, 4, good, true)},
      {"RLE8 at 4 bits per pixel", rle8At4},
      {"RLE4 at 8 bits per pixel", rle4At8},
      {"run index past the palette", MakeRleBmp(2, 2, 8, {2, 1, 0, 0, 2, 2, 0, 1}, false, 2)},
      {"absolute index past the palette", MakeRleBmp(4, 1, 8, {0, 3, 0, 1, 9, 0}, false, 2)},
      {"no stream at all", MakeRleBmp(2, 2, 8, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::Picture pic;
    EXPECT_FALSE(rt::DecodeBmp(c.file.data(), c.file.size(), pic));
    EXPECT_TRUE(pic.Empty());
    EXPECT_TRUE(pic.pixels.empty());
  }
  // A tiny stream may declare a large picture; the limit is checked before any pixel is made.
  const Bytes huge = MakeRleBmp(16384, 16384, 8, {0, 1});
  rt::Picture pic;
  EXPECT_FALSE(rt::DecodeBmp(huge.data(), huge.size(), pic, rt::DecodeLimits{uint64_t{1} << 20}));
  EXPECT_TRUE(pic.pixels.empty());
}

}  // namespace
