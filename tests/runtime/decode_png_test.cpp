/*
 * Checks the PNG reader with files from two sources: rt::EncodePng for round trips and damaged
 * files, and the local Encode, which drives libpng directly for palette, grey, 16-bit and
 * interlaced layouts. A RawPng is set up by Raw, given packed rows, turned into bytes by Encode
 * and decoded, and chosen pixels are compared as ARGB words. The last test saves to disk and
 * checks that refused calls leave no file behind.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include "runtime/decode.h"
#include "runtime/png_write.h"
#include "runtime/decode_fixtures.h"

using fixtures::Bytes;

namespace {

// A PNG of any colour type written straight through libpng, for the layouts SavePng never makes.
struct RawPng {
  int width = 0, height = 0, colorType = 0, bitDepth = 8;
  bool interlaced = false;
  std::vector<Bytes> rows;              // packed as the colour type and depth say
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;   // tRNS for palette pictures
};

RawPng Raw(int width, int height, int colorType, int bitDepth, bool interlaced = false) {
  RawPng r;
  r.width = width;
  r.height = height;
  r.colorType = colorType;
  r.bitDepth = bitDepth;
  r.interlaced = interlaced;
  return r;
}

// libpng hands over its output in pieces. The I/O pointer is the Bytes object that Encode
// registered, and the pieces are appended in the order they come.
void Collect(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

Bytes Encode(const RawPng& r) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no handlers given, libpng reports an error by jumping back here, so this has to stand
  // before the calls that set up and write the file. An empty result tells the caller that
  // encoding failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Collect, nullptr);
  png_set_IHDR(png, info, r.width, r.height, r.bitDepth, r.colorType,
               r.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, 0, 0);
  if (!r.palette.empty()) png_set_PLTE(png, info, r.palette.data(), int(r.palette.size()));
  // The alpha list may be shorter than the palette; PNG takes the remaining colours as opaque.
  if (!r.paletteAlpha.empty())
    png_set_tRNS(png, info, r.paletteAlpha.data(), int(r.paletteAlpha.size()), nullptr);
  std::vector<png_bytep> pointers;
  // libpng goes on using these pointers until png_write_png is done, so this list and r.rows must
  // stay in place until then.
  for (const Bytes& row : r.rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_set_rows(png, info, pointers.data());
  // The identity transform writes the rows just as the test packed them. For an interlaced file
  // libpng picks the pixels of each pass from the full rows itself.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

uint32_t ArgbAt(const rt::Picture& p, int x, int y) {
  const uint8_t* px = p.pixels.data() + (size_t(y) * p.width + x) * 4;
  return fixtures::Argb(px[3], px[2], px[1], px[0]);
}

// RGBA bytes of a 7 x 5 picture with every alpha level in use.
Bytes SampleRgba() {
  Bytes px;
  // The channels peak at 216, 240, 255 and 244, so nothing wraps; pixel (2, 4) has R 72, G 240, B
  // 215 and alpha 84.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      for (uint8_t v : {uint8_t(x * 36), uint8_t(y * 60), uint8_t(255 - x * 20), uint8_t(x * 40 + y)}) px.push_back(v);
  return px;
}

TEST(DecodePng, RgbaRoundTripThroughEncodePngIsExact) {
  Bytes rgba = SampleRgba();
  for (rt::PixelOrder order : {rt::PixelOrder::RGBA, rt::PixelOrder::BGRA}) {
    Bytes file;
    ASSERT_TRUE(rt::EncodePng(7, 5, rgba.data(), file, order));
    rt::Picture pic;
    ASSERT_TRUE(rt::DecodePng(file.data(), file.size(), pic));
    ASSERT_EQ(pic.width, 7);
    ASSERT_EQ(pic.height, 5);
    EXPECT_TRUE(pic.hasAlpha);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const uint8_t* s = rgba.data() + (y * 7 + x) * 4;
        // The same bytes are encoded under both orders. Under BGRA the first byte is blue, so the
        // expected red and blue change places.
        uint32_t want = order == rt::PixelOrder::RGBA ? fixtures::Argb(s[3], s[0], s[1], s[2])
                                                      : fixtures::Argb(s[3], s[2], s[1], s[0]);
        EXPECT_EQ(ArgbAt(pic, x, y), want) << x << "," << y;
      }
  }
}

TEST(DecodePng, EncodePngWalksBottomUpRowsWithNegativeStride) {
  Bytes rgba = SampleRgba();  // read as bottom-up: the last stored row is the top of the picture
  Bytes file;
  // Points at stored row 4, 112 bytes in, and steps back 28 bytes a row. The picture's top row is
  // therefore stored row 4, where pixel 2 has green 240 and alpha 84, and its bottom row is stored
  // row 0 with green 0 and alpha 80.
  ASSERT_TRUE(rt::EncodePng(7, 5, rgba.data() + 4 * 7 * 4, file, rt::PixelOrder::RGBA, -7 * 4));
  rt::Picture pic;
  ASSERT_TRUE(rt::DecodePng(file.data(), file.size(), pic));
  EXPECT_EQ(ArgbAt(pic, 2, 0), fixtures::Argb(2 * 40 + 4, 72, 240, 215));
  EXPECT_EQ(ArgbAt(pic, 2, 4), fixtures::Argb(2 * 40, 72, 0, 215));
}

TEST(DecodePng, PaletteGreyDeepAndInterlacedLayouts) {
  // Two 4-bit indexes share a byte, the left pixel in the high half, so three pixels take two
  // bytes and the last half byte is padding.
  RawPng pal = Raw(3, 2, PNG_COLOR_TYPE_PALETTE, 4);
  pal.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  pal.paletteAlpha = {255, 128, 0};
  pal.rows = {{0x01, 0x20}, {0x21, 0x00}};  // indexes 0 1 2 / 2 1 0
  // 16-bit samples are stored high byte first, and 0x8000 has to come out as 0x80.
  RawPng grey16 = Raw(2, 2, PNG_COLOR_TYPE_GRAY, 16);
  grey16.rows = {{0x00, 0x00, 0xFF, 0xFF}, {0x80, 0x00, 0x40, 0x00}};
  // Nine 1-bit pixels spill into a second byte, of which only the top bit counts.
  RawPng grey1 = Raw(9, 1, PNG_COLOR_TYPE_GRAY, 1);
  grey1.rows = {{0xA5, 0x80}};  // 1 0 1 0 0 1 0 1 1
  // Adam7 repeats every 8 pixels, so 9 x 9 reaches into a second tile at (8, 8). The samples (3,
  // 5) and (7, 1) lie on odd rows, which arrive in the last pass.
  RawPng rgbInterlaced = Raw(9, 9, PNG_COLOR_TYPE_RGB, 8, true);
  for (int y = 0; y < 9; ++y) {
    Bytes row;
    for (int x = 0; x < 9; ++x) row.insert(row.end(), {uint8_t(x * 28), uint8_t(y * 28), uint8_t(x ^ y)});
    rgbInterlaced.rows.push_back(row);
  }

  struct Case {
    const char* name;
    RawPng png;
    bool hasAlpha;
    std::vector<std::tuple<int, int, uint32_t>> samples;
  } cases[] = {
      {"palette+tRNS", pal, true,
       {{0, 0, 0xFFFF0000u}, {1, 0, 0x8000FF00u}, {2, 0, 0x000000FFu}, {0, 1, 0x000000FFu}}},
      {"grey 16-bit", grey16, false, {{0, 0, 0xFF000000u}, {1, 0, 0xFFFFFFFFu}, {0, 1, 0xFF808080u}}},
      {"grey 1-bit", grey1, false, {{0, 0, 0xFFFFFFFFu}, {1, 0, 0xFF000000u}, {8, 0, 0xFFFFFFFFu}}},
      {"rgb interlaced", rgbInterlaced, false,
       {{0, 0, 0xFF000000u}, {8, 8, 0xFFE0E000u}, {3, 5, fixtures::Argb(255, 84, 140, 6)}, {7, 1, fixtures::Argb(255, 196, 28, 6)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Encode(c.png);
    ASSERT_FALSE(file.empty());
    rt::Picture pic;
    ASSERT_TRUE(rt::DecodePng(file.data(), file.size(), pic));
    EXPECT_EQ(pic.width, c.png.width);
    EXPECT_EQ(pic.height, c.png.height);
    EXPECT_EQ(pic.hasAlpha, c.hasAlpha);
    for (auto [x, y, want] : c.samples) EXPECT_EQ(ArgbAt(pic, x, y), want) << x << "," << y;
  }
}

// Finds the first chunk of a type; its length field is at the returned offset.
size_t FindChunk(const Bytes& file, const char* type) {
  // Skips the 8-byte signature. A chunk is length, type, data and CRC, so 12 + length leads to the
  // next one: IHDR has 13 data bytes, and the chunk after it starts at 8 + 25 = 33. A result of 0
  // means not found and cannot be confused with an offset, since the search starts at 8.
  for (size_t at = 8; at + 8 <= file.size();) {
    uint32_t length = uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (std::memcmp(&file[at + 4], type, 4) == 0) return at;
    at += 12 + length;
  }
  return 0;
}

TEST(DecodePng, MalformedFilesGiveNone) {
  Bytes pixels(64 * 64 * 4);
  // The uneven pattern keeps the pixels from shrinking to almost nothing; the corruption case
  // below needs the file to reach past idat + 60.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 13);
  Bytes good;
  ASSERT_TRUE(rt::EncodePng(64, 64, pixels.data(), good));
  size_t idat = FindChunk(good, "IDAT");
  ASSERT_GT(idat, 0u);
  // Rewrites IHDR's size and fixes its CRC, so only the size lies.
  auto setSize = [](Bytes& b, uint32_t w, uint32_t h) {
    fixtures::Bytes be = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                          uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
    // IHDR's data starts at 16, after the signature, length and type. The CRC covers the type and
    // the 13 data bytes, which makes 17 from offset 12, and is stored at 29, high byte first.
    std::copy(be.begin(), be.end(), b.begin() + 16);
    uint32_t crc = uint32_t(crc32(0, &b[12], 17));
    for (int i = 0; i < 4; ++i) b[29 + i] = uint8_t(crc >> (24 - 8 * i));
  };
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"signature only", [](Bytes& b) { b.resize(8); }},
      {"cut inside IHDR", [](Bytes& b) { b.resize(20); }},
      {"cut half-way through the pixels", [&](Bytes& b) { b.resize(idat + 8 + (b.size() - idat) / 2); }},
      {"no IEND", [](Bytes& b) { b.erase(b.end() - 12, b.end()); }},
      {"corrupt pixel data", [&](Bytes& b) { for (size_t i = idat + 20; i < idat + 60; ++i) b[i] ^= 0x5A; }},
      {"claims 100000 x 100000", [&](Bytes& b) { setSize(b, 100000, 100000); }},
      {"claims 16384 x 16384 from a small file", [&](Bytes& b) { setSize(b, 16384, 16384); }},
      {"claims 0 x 0", [&](Bytes& b) { setSize(b, 0, 0); }},
      {"IHDR CRC broken", [](Bytes& b) { b[29] ^= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    c.spoil(bad);
    rt::Picture pic;
    EXPECT_FALSE(rt::DecodePng(bad.data(), bad.size(), pic));
    EXPECT_TRUE(pic.Empty());
    EXPECT_TRUE(pic.pixels.empty());
  }
  // The limit is the caller's to lower.
  rt::Picture pic;
  // The limit is inclusive: 4095 pixels refuse the 64 x 64 picture and 4096 let it through.
  EXPECT_FALSE(rt::DecodePng(good.data(), good.size(), pic, rt::DecodeLimits{64 * 64 - 1}));
  EXPECT_TRUE(rt::DecodePng(good.data(), good.size(), pic, rt::DecodeLimits{64 * 64}));
}

TEST(SavePng, WritesAReadableFileAndLeavesNothingOnFailure) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("qv_savepng_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Bytes rgba = SampleRgba();
  std::string path = (dir / "out.png").string();
  ASSERT_TRUE(rt::SavePng(path.c_str(), 7, 5, rgba.data()));
  rt::Picture pic;
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes file(size_t(fs::file_size(path)));
  ASSERT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
  std::fclose(f);
  ASSERT_TRUE(rt::DecodePng(file.data(), file.size(), pic));
  EXPECT_EQ(ArgbAt(pic, 6, 4), fixtures::Argb(6 * 40 + 4, 216, 240, 135));

  std::string missingFolder = (dir / "no" / "such.png").string();
  EXPECT_FALSE(rt::SavePng(missingFolder.c_str(), 7, 5, rgba.data()));
  std::string badSize = (dir / "zero.png").string();
  // This call and the next two are refused for zero width, missing pixels and a stride of 8 where
  // a row takes 28 bytes. They share one path, so a single check afterwards covers them.
  EXPECT_FALSE(rt::SavePng(badSize.c_str(), 0, 5, rgba.data()));
  EXPECT_FALSE(rt::SavePng(badSize.c_str(), 7, 5, nullptr));
  EXPECT_FALSE(rt::SavePng(badSize.c_str(), 7, 5, rgba.data(), rt::PixelOrder::RGBA, 8));  // stride < row
  EXPECT_FALSE(fs::exists(badSize));
  fs::remove_all(dir);
}

}  // namespace
