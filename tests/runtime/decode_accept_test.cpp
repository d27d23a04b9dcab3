// The size question of DecodeLimits: asked once with the declared size, before the picture is
// decoded, by every format; a refusal gives no picture. And the sinks that receive rows.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/decode.h"
#include "runtime/png_write.h"
#include "runtime/decode_fixtures.h"

using namespace fixtures;

namespace {

// Records what a decoder does with a sink, into memory of its own.
struct RecordingSink final : rt::PictureSink {
  int32_t width = 0, height = 0;
  bool hasAlpha = false;
  std::vector<uint8_t> pixels;
  std::vector<int32_t> done;
  // Must run before Row, which takes its stride from width and its memory from pixels. Only this
  // call resizes the buffer, so row pointers stay valid until the next Start.
  bool Start(int32_t w, int32_t h, bool alpha) override {
    width = w, height = h, hasAlpha = alpha;
    pixels.assign(size_t(w) * size_t(h) * 4, 0);
    return true;
  }
  uint8_t* Row(int32_t y) override { return pixels.data() + size_t(y) * size_t(width) * 4; }
  void RowDone(int32_t y) override { done.push_back(y); }
};

Bytes Png(int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  // The byte values wrap modulo 256 and fill alpha too: the first pixel is 0, 37, 74, 111, so the
  // picture is partly transparent.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37);
  Bytes out;
  rt::EncodePng(w, h, rgba.data(), out);
  return out;
}

Bytes Bmp(int w, int h) {
  DibSpec s;
  s.width = w;
  s.height = h;
  // DibSpec defaults apply: 24 bits per pixel, stored bottom-up. At width 9 a row has 27 bytes of
  // pixels and one of padding.
  s.value = [](int x, int y) { return uint32_t(x * 40 + y); };
  return MakeBmp(s);
}

TEST(DecodeAccept, EveryFormatAsksOnceWithTheDeclaredSizeAndARefusalGivesNothing) {
  std::vector<uint8_t> mask(size_t(6) * 6, 0);
  DibSpec icon;
  icon.width = icon.height = 6;
  icon.bitCount = 32;
  // The DIB header then says 12 rows for colour and mask together, yet the size asked about must
  // be 6 x 6.
  icon.heightFactor = 2;
  icon.andMask = &mask;
  icon.value = [](int x, int y) { return Argb(200, uint8_t(x), uint8_t(y), 1); };
  // Two images of different sizes: the single question expected below is for the 6 x 6 one, so the
  // 3 x 2 PNG must not be asked about.
  const Bytes ico = MakeIcon({{Png(3, 2), 3, 2, 32}, {MakeDib(icon), 6, 6, 32}});
  struct Case {
    const char* what;
    Bytes bytes;
    int w, h;
  };
  const Case cases[] = {{"png", Png(7, 5), 7, 5}, {"bmp", Bmp(9, 4), 9, 4}, {"ico", ico, 6, 6}};
  for (const Case& c : cases) {
    for (bool answer : {true, false}) {
      fixtures::AskedSizes asked;
      asked.answer = answer;
      rt::Picture picture;
      EXPECT_EQ(rt::DecodePicture(c.bytes.data(), c.bytes.size(), picture, asked.Limits()), answer) << c.what;
      // Comparing the whole list checks the size and the number of calls together, for a refusal
      // as well as for an acceptance.
      EXPECT_EQ(asked.sizes, (std::vector<std::pair<int, int>>{{c.w, c.h}})) << c.what;
      EXPECT_EQ(picture.width, answer ? c.w : 0) << c.what;
      EXPECT_EQ(picture.pixels.empty(), !answer) << c.what;
    }
  }
}

TEST(DecodeAccept, SinksGetEveryRowInOrderAndTheSamePixelsAsAPicture) {
  for (const Bytes& bytes : {Png(7, 5), Bmp(9, 4)}) {
    rt::Picture picture;
    ASSERT_TRUE(rt::DecodePicture(bytes.data(), bytes.size(), picture));
    RecordingSink sink;
    ASSERT_TRUE(rt::DecodePicture(bytes.data(), bytes.size(), sink));
    EXPECT_EQ(sink.width, picture.width);
    EXPECT_EQ(sink.hasAlpha, picture.hasAlpha);
    EXPECT_EQ(sink.pixels, picture.pixels);
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < picture.height; ++y) rows.push_back(y);
    // Rows must be reported from the top down, once each, even for the BMP, whose file holds the
    // bottom row first.
    EXPECT_EQ(sink.done, rows);
  }
}

}  // namespace
