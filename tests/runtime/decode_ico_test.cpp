/*
 * Builds small icon files in memory from hand-made DIBs and an encoded PNG, decodes them and
 * checks pixels, masks and flags. DibEntry and PngEntry make single images and MakeIcon packs them
 * into a file, which then goes through DecodeIconImages for the separate images or DecodePicture
 * for the largest one. The failure tests damage a file of the same make, and it has to be refused
 * or lose just the broken image.
 */
#include <gtest/gtest.h>

#include "runtime/decode.h"
#include "runtime/png_write.h"
#include "runtime/decode_fixtures.h"

using namespace fixtures;

namespace {

// Picture rows run top-down without padding, four bytes a pixel in the order B, G, R, A, so the
// bytes are handed over in reverse.
uint32_t ArgbAt(const rt::Picture& p, int x, int y) {
  const uint8_t* px = p.pixels.data() + (size_t(y) * p.width + x) * 4;
  return Argb(px[3], px[2], px[1], px[0]);
}

// A 4 x 3 mask with a transparent diagonal.
const std::vector<uint8_t> kMask = {1, 0, 0, 0,
                                    0, 1, 0, 0,
                                    0, 0, 1, 1};

IconEntrySpec DibEntry(uint16_t bitCount, std::function<uint32_t(int, int)> value,
                       std::vector<uint32_t> palette = {}) {
  DibSpec s;
  s.width = 4;
  s.height = 3;
  s.bitCount = bitCount;
  // The header of an icon DIB counts colour rows and mask rows together, so these 3 rows are
  // declared as 6.
  s.heightFactor = 2;
  s.andMask = &kMask;
  s.palette = std::move(palette);
  s.value = std::move(value);
  return {MakeDib(s), 4, 3, bitCount};
}

IconEntrySpec PngEntry(int side) {
  Bytes rgba;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) rgba.insert(rgba.end(), {uint8_t(x * 10), uint8_t(y * 10), 77, uint8_t(x == 0 ? 0 : 200)});
  Bytes png;
  EXPECT_TRUE(rt::EncodePng(side, side, rgba.data(), png));
  return {png, uint8_t(side), uint8_t(side), 32};
}

// Numbers the pixels 0 to 11 in reading order, one for each colour of Grey12; pixel (3, 1) has
// index 7 and so the grey 0x939393.
uint32_t Palette8(int x, int y) { return uint32_t(x + y * 4); }
std::vector<uint32_t> Grey12() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 12; ++i) p.push_back(i * 0x151515);
  return p;
}

TEST(DecodeIcon, EveryImageWithItsMaskOrAlpha) {
  Bytes file = MakeIcon({
      DibEntry(1, [](int x, int) { return uint32_t(x % 2); }, {0x000000, 0xFFFFFF}),
      DibEntry(8, Palette8, Grey12()),
      DibEntry(24, [](int x, int y) { return uint32_t(0x102030 + x * 0x10000 + y); }),
      DibEntry(32, [](int x, int y) { return Argb(uint8_t(60 * x + 10), 1, 2, uint8_t(y)); }),
      PngEntry(6),
  });
  EXPECT_EQ(rt::DetectPictureFormat(file.data(), file.size()), rt::PictureFormat::Icon);
  std::vector<rt::IconImage> images;
  ASSERT_TRUE(rt::DecodeIconImages(file.data(), file.size(), images));
  ASSERT_EQ(images.size(), 5u);

  // The images without alpha of their own are opaque exactly where the AND mask is clear.
  const uint32_t colourless[3][2] = {{1, 0}, {8, 0}, {24, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(colourless[i][0]);
    const rt::IconImage& im = images[i];
    EXPECT_EQ(im.bitCount, colourless[i][0]);
    EXPECT_TRUE(im.alphaFromMask);
    EXPECT_FALSE(im.isPng);
    ASSERT_EQ(im.picture.width, 4);
    ASSERT_EQ(im.picture.height, 3);
    EXPECT_EQ(im.mask, kMask);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(ArgbAt(im.picture, x, y) >> 24, kMask[y * 4 + x] ? 0u : 255u);
  }
  EXPECT_EQ(ArgbAt(images[0].picture, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ArgbAt(images[0].picture, 2, 1), 0xFF000000u);
  EXPECT_EQ(ArgbAt(images[1].picture, 3, 1) & 0xFFFFFF, 7 * 0x151515u);
  EXPECT_EQ(ArgbAt(images[2].picture, 3, 1), 0xFF000000u | (0x102030 + 3 * 0x10000 + 1));

  // A 32-bit image keeps its own alpha; its mask is still read.
  const rt::IconImage& deep = images[3];
  EXPECT_FALSE(deep.alphaFromMask);
  EXPECT_EQ(deep.mask, kMask);
  // This pixel and (3, 2) are both set in the mask, yet they keep their stored alpha of 10 and
  // 190.
  EXPECT_EQ(ArgbAt(deep.picture, 0, 0), Argb(10, 1, 2, 0));
  EXPECT_EQ(ArgbAt(deep.picture, 3, 2), Argb(190, 1, 2, 2));

  // A PNG image: its mask is where alpha is 0.
  const rt::IconImage& png = images[4];
  EXPECT_TRUE(png.isPng);
  EXPECT_EQ(png.picture.width, 6);
  EXPECT_EQ(ArgbAt(png.picture, 2, 3), Argb(200, 20, 30, 77));
  EXPECT_EQ(png.mask[3 * 6 + 0], 1);
  EXPECT_EQ(png.mask[3 * 6 + 1], 0);

  // The whole-file decoder gives the largest image.
  rt::Picture largest;
  ASSERT_TRUE(rt::DecodePicture(file.data(), file.size(), largest));
  EXPECT_EQ(largest.width, 6);
  EXPECT_TRUE(largest.hasAlpha);
}

// When alpha is 0 in every pixel the mask decides instead: (0, 0) is masked and stays transparent,
// (1, 0) becomes opaque.
TEST(DecodeIcon, ThirtyTwoBitImageWithZeroAlphaTakesTheMask) {
  Bytes file = MakeIcon({DibEntry(32, [](int x, int) { return uint32_t(0x00336699 + x); })});
  std::vector<rt::IconImage> images;
  ASSERT_TRUE(rt::DecodeIconImages(file.data(), file.size(), images));
  EXPECT_TRUE(images[0].alphaFromMask);
  EXPECT_EQ(ArgbAt(images[0].picture, 0, 0), 0x00336699u);
  EXPECT_EQ(ArgbAt(images[0].picture, 1, 0), 0xFF33669Au);
}

TEST(DecodeIcon, MalformedFilesGiveNone) {
  const Bytes good = MakeIcon({DibEntry(8, Palette8, Grey12())});
  std::vector<rt::IconImage> check;
  ASSERT_TRUE(rt::DecodeIconImages(good.data(), good.size(), check));
  // The directory header takes 6 bytes and an entry 16, so the only DIB starts at 22. In the
  // entry, +8 holds the image's size in bytes and +12 its offset; in the DIB header, +4 is the
  // width, +8 the doubled height and +32 the number of palette colours.
  const size_t entry = 6, dib = 6 + 16;
  // The wrapping case adds 0xFFFFFFF0 and 0x20, which is just 0x10 in 32 bits and would pass a
  // 32-bit bounds check. The palette case declares 3 colours while the indexes run up to 11.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"directory only", [](Bytes& b) { b.resize(6); }},
      {"no images", [](Bytes& b) { Put16(b, 4, 0); }},
      {"directory claims more entries than the file holds", [](Bytes& b) { Put16(b, 4, 500); }},
      {"image offset past the end", [&](Bytes& b) { Put32(b, entry + 12, 0xFFFFFF00u); }},
      {"image size past the end", [&](Bytes& b) { Put32(b, entry + 8, uint32_t(b.size())); }},
      {"offset plus size wraps around", [&](Bytes& b) { Put32(b, entry + 8, 0xFFFFFFF0u), Put32(b, entry + 12, 0x20); }},
      {"AND mask cut off", [](Bytes& b) { b.erase(b.end() - 4, b.end()); }},
      {"colour rows cut off", [&](Bytes& b) { b.resize(dib + 40 + 12 * 4 + 6); }},
      {"claims 100000 x 100000", [&](Bytes& b) { Put32(b, dib + 4, 100000), Put32(b, dib + 8, 200000); }},
      {"top-down icon image", [&](Bytes& b) { Put32(b, dib + 8, uint32_t(-6)); }},
      {"palette index out of range", [&](Bytes& b) { Put32(b, dib + 32, 3); }},
      {"cursor file", [](Bytes& b) { Put16(b, 2, 2); }},
      {"PNG image cut half-way", [](Bytes& b) {
         b = MakeIcon({PngEntry(40)});
         // Halves only the size in the directory entry. The PNG bytes stay in the file, so the
         // decoder has to stop at the declared size.
         Put32(b, 6 + 8, uint32_t(b.size() - 22) / 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    c.spoil(bad);
    std::vector<rt::IconImage> images;
    EXPECT_FALSE(rt::DecodeIconImages(bad.data(), bad.size(), images));
    EXPECT_TRUE(images.empty());
    rt::Picture pic;
    EXPECT_FALSE(rt::DecodePicture(bad.data(), bad.size(), pic));
    EXPECT_TRUE(pic.Empty());
  }
}

// A bad directory entry costs only its own image, whereas a file left with no image fails as a
// whole. The PNG has 6 x 6 = 36 pixels, so the limit of 35 in the last call leaves nothing to
// return.
TEST(DecodeIcon, BrokenImagesAreLeftOutAndTheRestKept) {
  Bytes file = MakeIcon({DibEntry(8, Palette8, Grey12()), PngEntry(6)});
  Put32(file, 6 + 12, 0xFFFFFF00u);  // the first image points past the end
  std::vector<rt::IconImage> images;
  ASSERT_TRUE(rt::DecodeIconImages(file.data(), file.size(), images));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].isPng);
  // Images share one pixel budget.
  EXPECT_FALSE(rt::DecodeIconImages(file.data(), file.size(), images, rt::DecodeLimits{35}));
}

}  // namespace
