/*
 * Encodes small pictures in memory with libjpeg, decodes them with rt::DecodeJpeg and checks the
 * result in two ways. Flat colours are compared with their known values within a small tolerance,
 * and rows of colour and grey files are compared byte for byte with libjpeg-turbo's own output for
 * the same file. The longer EncodeJpeg does the encoding, while the short one and RgbQuadrants fix
 * the settings of the 16 x 16 pictures. Damaged copies of those must fail and leave the picture
 * empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <string>

#include "runtime/decode.h"
#include "runtime/decode_fixtures.h"

using fixtures::Bytes;

namespace {

// A 16 x 16 picture of four flat 8 x 8 blocks, so JPEG's block transform reproduces it closely.
const uint8_t kQuadrants[4][3] = {{230, 20, 20}, {20, 200, 40}, {30, 40, 220}, {240, 240, 240}};

// Valid for coordinates 0 to 15 only; (12, 3) gives 0 * 2 + 1, the second colour.
const uint8_t* QuadrantAt(int x, int y) { return kQuadrants[(y / 8) * 2 + x / 8]; }

// Encodes a w x h picture whose pixel (x, y) has `components` samples from `sample`, every
// component sampled 1 x 1 unless `subsampled` keeps the encoder's default (2 x 2 colour).
Bytes EncodeJpeg(int w, int h, J_COLOR_SPACE space, int components, bool progressive, int quality,
                 bool subsampled, const std::function<void(int, int, uint8_t*)>& sample) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error handler has to be in place before jpeg_create_compress, which already reports
  // through it. The standard one ends the process on a fatal error, so an encoding failure stops
  // the whole test program.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = space;
  // Relies on the input colour space set above and resets the other settings, so quality, sampling
  // and progression have to come after it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // With 1 x 1 sampling each pixel keeps its own colour samples; the default would mix colours
  // where two flat areas meet.
  if (!subsampled)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * components);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) sample(x, int(c.next_scanline), &row[size_t(x) * components]);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The buffer and its size are final only after jpeg_finish_compress. libjpeg allocates it with
  // malloc and jpeg_destroy_compress does not release it, so it is copied here and then freed.
  Bytes file(out, out + size);
  std::free(out);
  return file;
}

// The 16 x 16 pictures of the first tests, at full quality.
Bytes EncodeJpeg(J_COLOR_SPACE space, int components, bool progressive,
                 const std::function<void(int, int, uint8_t*)>& sample) {
  return EncodeJpeg(16, 16, space, components, progressive, 100, false, sample);
}

Bytes RgbQuadrants(bool progressive = false) {
  return EncodeJpeg(JCS_RGB, 3, progressive, [](int x, int y, uint8_t* s) {
    const uint8_t* q = QuadrantAt(x, y);
    s[0] = q[0], s[1] = q[1], s[2] = q[2];
  });
}

// The expected colour comes as R, G, B while the picture holds B, G, R, A, hence the crossed
// indexes. Alpha gets no tolerance, because a JPEG has to come out fully opaque.
void ExpectNear(const rt::Picture& pic, int x, int y, const uint8_t rgb[3], int tolerance) {
  const uint8_t* px = pic.pixels.data() + (size_t(y) * pic.width + x) * 4;
  EXPECT_NEAR(px[2], rgb[0], tolerance) << x << "," << y;
  EXPECT_NEAR(px[1], rgb[1], tolerance) << x << "," << y;
  EXPECT_NEAR(px[0], rgb[2], tolerance) << x << "," << y;
  EXPECT_EQ(px[3], 255) << x << "," << y;
}

TEST(DecodeJpeg, ColourGreyAndCmykDecodeWithinTolerance) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    Bytes file = RgbQuadrants(progressive);
    EXPECT_EQ(rt::DetectPictureFormat(file.data(), file.size()), rt::PictureFormat::Jpeg);
    rt::Picture pic;
    ASSERT_TRUE(rt::DecodeJpeg(file.data(), file.size(), pic));
    ASSERT_EQ(pic.width, 16);
    ASSERT_EQ(pic.height, 16);
    EXPECT_FALSE(pic.hasAlpha);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ExpectNear(pic, x, y, QuadrantAt(x, y), 4);
  }

  Bytes grey = EncodeJpeg(JCS_GRAYSCALE, 1, false, [](int x, int, uint8_t* s) { *s = x < 8 ? 30 : 200; });
  rt::Picture pic;
  ASSERT_TRUE(rt::DecodeJpeg(grey.data(), grey.size(), pic));
  const uint8_t dark[3] = {30, 30, 30}, light[3] = {200, 200, 200};
  ExpectNear(pic, 3, 3, dark, 2);
  ExpectNear(pic, 12, 12, light, 2);

  // libjpeg marks CMYK files as Adobe's, whose samples are inverted: 255 is no ink.
  Bytes cmyk = EncodeJpeg(JCS_CMYK, 4, false, [](int x, int, uint8_t* s) {
    // The left half has full magenta ink (sample 0) and no other, which takes away green and
    // leaves 255, 0, 255; the right half has no ink and stays white.
    s[0] = 255, s[1] = x < 8 ? 0 : 255, s[2] = 255, s[3] = 255;
  });
  ASSERT_TRUE(rt::DecodeJpeg(cmyk.data(), cmyk.size(), pic));
  const uint8_t magenta[3] = {255, 0, 255}, white[3] = {255, 255, 255};
  ExpectNear(pic, 2, 2, magenta, 3);
  ExpectNear(pic, 13, 13, white, 3);
}

// libjpeg-turbo's own decode of a colour or grey file to BGRA, one row at a time.
std::vector<uint8_t> LibjpegBgra(const Bytes& file, int& w, int& h) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  // Must stand between jpeg_read_header, which chooses a default, and jpeg_start_decompress, which
  // fixes the output format. libjpeg-turbo fills the fourth byte with 255, so alpha can be
  // compared too.
  d.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  w = int(d.output_width);
  h = int(d.output_height);
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pixels.data() + size_t(d.output_scanline) * size_t(w) * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

// The decoder's rows are libjpeg-turbo's own decode to BGRA, byte for byte, each in its place,
// however the picture's height falls against the rows read at once and the colour sampling's
// row groups.
TEST(DecodeJpeg, EveryRowIsTheLibrarysOwnAtAnyHeight) {
  // With 2 x 2 colour sampling libjpeg works in groups of 16 rows, otherwise of 8. Heights such as
  // 33 = 2 * 16 + 1 and 129 = 8 * 16 + 1 leave a last group of one row, 31 falls one row short,
  // and height 1 does not fill even the first group.
  struct Case {
    int width, height, components;
    bool fullColour, progressive;
  } cases[] = {
      {5, 1, 3, false, false},   {33, 31, 3, false, false}, {20, 33, 3, false, false},
      {17, 70, 3, false, true},  {9, 65, 3, true, false},   {12, 47, 1, false, false},
      {64, 129, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                 std::to_string(c.components) + " components" + (c.fullColour ? ", 1 x 1" : "") +
                 (c.progressive ? ", progressive" : ""));
    const Bytes file = EncodeJpeg(c.width, c.height, c.components == 1 ? JCS_GRAYSCALE : JCS_RGB, c.components,
                                  c.progressive, 85, !c.fullColour, [&c](int x, int y, uint8_t* s) {
                                    // From row to row the components grow by different steps (3, 4
                                    // and 5) and wrap at 256, so a shifted row or a swapped
                                    // channel shows up. For x = 2, y = 4, k = 1 the sample is 14 +
                                    // 16 + 50 = 80.
                                    for (int k = 0; k < c.components; ++k) s[k] = uint8_t(x * 7 + y * (k + 3) + k * 50);
                                  });
    int w = 0, h = 0;
    const std::vector<uint8_t> expected = LibjpegBgra(file, w, h);
    rt::Picture pic;
    ASSERT_TRUE(rt::DecodeJpeg(file.data(), file.size(), pic));
    ASSERT_EQ(pic.width, w);
    ASSERT_EQ(pic.height, h);
    for (int y = 0; y < h; ++y) {
      const size_t at = size_t(y) * size_t(w) * 4;
      ASSERT_TRUE(std::equal(expected.begin() + std::ptrdiff_t(at), expected.begin() + std::ptrdiff_t(at + size_t(w) * 4),
                             pic.pixels.begin() + std::ptrdiff_t(at)))
          << "row " << y;
    }
  }

  // CMYK rows go through rows of their own before they are converted: a tall picture whose ink
  // changes with every block row keeps its bands in order (Adobe's inverted samples, as above).
  const int kTall = 75;
  // 75 rows are nine full block rows and three rows more, so y / 8 runs from 0 to 9 and the
  // magenta sample falls from 255 to 30.
  const Bytes cmyk = EncodeJpeg(8, kTall, JCS_CMYK, 4, false, 100, false, [](int, int y, uint8_t* s) {
    s[0] = 255, s[1] = uint8_t(255 - (y / 8) * 25), s[2] = 255, s[3] = 255;
  });
  rt::Picture pic;
  ASSERT_TRUE(rt::DecodeJpeg(cmyk.data(), cmyk.size(), pic));
  ASSERT_EQ(pic.height, kTall);
  for (int y = 0; y < kTall; ++y) {
    const uint8_t ink[3] = {255, uint8_t(255 - (y / 8) * 25), 255};
    ExpectNear(pic, 4, y, ink, 3);
  }
}

// Offset of the frame header's height field (after FF C0/C2, length and precision).
size_t FrameSizeAt(const Bytes& file) {
  // Starts after the two-byte start marker. The marker takes 2 bytes, the length 2 and the
  // precision 1, hence i + 5; the bound keeps the four size bytes inside the file. A result of 0
  // means not found.
  for (size_t i = 2; i + 9 < file.size(); ++i)
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) return i + 5;
  return 0;
}

TEST(DecodeJpeg, MalformedFilesGiveNone) {
  for (bool progressive : {false, true}) {
    const Bytes good = RgbQuadrants(progressive);
    size_t frame = FrameSizeAt(good);
    ASSERT_GT(frame, 0u);
    // The size is big-endian with the height before the width; 16000 is 0x3E80 and is stored as 3E
    // 80.
    auto setSize = [frame](Bytes& b, uint16_t w, uint16_t h) {
      b[frame] = uint8_t(h >> 8), b[frame + 1] = uint8_t(h), b[frame + 2] = uint8_t(w >> 8), b[frame + 3] = uint8_t(w);
    };
    // Cutting at frame + 2 keeps the height but loses the width. The garbled case starts at frame
    // - 3, the segment's length field, and leaves the marker itself intact.
    struct Case {
      const char* name;
      std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"start marker only", [](Bytes& b) { b.resize(3); }},
        {"cut inside the headers", [frame](Bytes& b) { b.resize(frame + 2); }},
        {"cut half-way through the scan", [](Bytes& b) { b.resize(b.size() * 3 / 4); }},
        {"claims 65535 x 65535", [&](Bytes& b) { setSize(b, 65535, 65535); }},
        {"claims 16000 x 16000 from a tiny file", [&](Bytes& b) { setSize(b, 16000, 16000); }},
        {"zero width", [&](Bytes& b) { setSize(b, 0, 16); }},
        {"frame header garbled", [frame](Bytes& b) { for (size_t i = frame - 3; i < frame + 12; ++i) b[i] = 0xFF; }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (progressive ? " (progressive)" : ""));
      Bytes bad = good;
      c.spoil(bad);
      rt::Picture pic;
      EXPECT_FALSE(rt::DecodeJpeg(bad.data(), bad.size(), pic));
      EXPECT_TRUE(pic.Empty());
      EXPECT_TRUE(pic.pixels.empty());
    }
  }
  rt::Picture pic;
  Bytes good = RgbQuadrants();
  // The picture has 16 * 16 = 256 pixels, one more than this limit.
  EXPECT_FALSE(rt::DecodeJpeg(good.data(), good.size(), pic, rt::DecodeLimits{255}));
}

}  // namespace
