// Pixels in and out in the caller's memory, and images saved as PNG files, under both drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "import/import_fixture.h"

namespace qv::testing {
namespace {

// Top-down BGRA rows `stride` bytes apart, the padding after each row filled with `pad`.
std::vector<uint8_t> ToBgra(const TestPicture& p, int32_t stride, uint8_t pad = 0xA5) {
  // The whole buffer starts as padding and the pixels are written over it. With 37 pixels and a
  // stride of 160, each row has 148 pixel bytes followed by 12 bytes of pad. The stride must be at
  // least four times the width.
  std::vector<uint8_t> out(size_t(stride) * p.height, pad);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const uint32_t c = p.At(x, y);
      uint8_t* px = &out[size_t(y) * stride + size_t(x) * 4];
      // A TestPicture value keeps red in its lowest byte and alpha in its highest, while the
      // memory layout starts with blue, so red and blue trade places: Rgba(10, 20, 30, 255)
      // becomes the bytes 30, 20, 10, 255.
      px[0] = uint8_t(c >> 16);
      px[1] = uint8_t(c >> 8);
      px[2] = uint8_t(c);
      px[3] = uint8_t(c >> 24);
    }
  return out;
}

// Gives the values a surface is expected to store for a straight-alpha picture, so tests can
// compare without asking the code under test.
TestPicture PremultipliedPicture(const TestPicture& p) {
  TestPicture out = p;
  for (uint32_t& c : out.rgba) c = Premultiplied(c);
  return out;
}

class PixelsIOTest : public DriverTest {};

TEST_P(PixelsIOTest, PremultipliedPixelsMakeTheRoundTripUnchanged) {
  // With flags 0 the pixels are taken as already premultiplied. A raw random picture could have
  // colours above their alpha, which no premultiplied pixel may have, so it is converted first.
  const TestPicture stored = PremultipliedPicture(RandomPicture(37, 23, 7));
  const int32_t inStride = 37 * 4 + 12;
  const std::vector<uint8_t> in = ToBgra(stored, inStride);
  BufferImage* image = CreateBufferImageFromPixels(37, 23, in.data(), inStride, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(BufferImageWidth(image), 37);
  EXPECT_EQ(BufferImageHeight(image), 23);
  // The image holds the pixels as given, row 0 at the top.
  EXPECT_EQ(ReadImage(image).rgba, stored.rgba);

  // The output stride of 156 differs from the input stride of 160, so code that mixed the two up
  // would shift the rows.
  const int32_t outStride = 37 * 4 + 8;
  // The filler differs from the 0xA5 padding of the input, so padding carried over from the source
  // would show as well.
  std::vector<uint8_t> out(size_t(outStride) * 23, 0x5A);
  ASSERT_EQ(ReadBufferImagePixels(image, out.data(), outStride, 0), 1);
  EXPECT_EQ(out, ToBgra(stored, outStride, 0x5A));  // padding between rows left alone
}

TEST_P(PixelsIOTest, StraightAlphaIsPremultipliedAsTheLoaderDoes) {
  TempFolder folder;
  const TestPicture straight = RandomPicture(19, 11, 3);
  const std::vector<uint8_t> in = ToBgra(straight, 19 * 4);
  // Here the flag describes the input: the pixels arrive straight and are stored premultiplied.
  // For the file loader the same flag has the opposite effect, keeping straight alpha in the
  // image, which is why the load below passes 0.
  BufferImage* fromPixels = CreateBufferImageFromPixels(19, 11, in.data(), 19 * 4, LoadStraightAlpha);
  ASSERT_NE(fromPixels, nullptr);
  WritePng(folder.File("p.png"), straight);
  BufferImage* loaded = LoadBufferImage(folder.File("p.png"), 0, 0, 0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(ReadImage(fromPixels).rgba, ReadImage(loaded).rgba);
  // Agreement between the two paths alone could hide an error they share, so the result is also
  // checked against the fixture's own formula.
  EXPECT_EQ(ReadImage(fromPixels).rgba, PremultipliedPicture(straight).rgba);

  // Read back straight: opaque pixels come back exactly, transparent ones as 0, and every pixel
  // premultiplies again to what is stored.
  std::vector<uint8_t> out(size_t(19) * 11 * 4);
  // On reading, the flag asks for the stored colours to be divided by alpha again.
  ASSERT_EQ(ReadBufferImagePixels(fromPixels, out.data(), 19 * 4, LoadStraightAlpha), 1);
  const TestPicture stored = ReadImage(fromPixels);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 19; ++x) {
      const uint8_t* px = &out[(size_t(y) * 19 + x) * 4];
      const uint32_t back = Rgba(px[2], px[1], px[0], px[3]);
      const uint32_t source = straight.At(x, y);
      if ((source >> 24) == 255) {
        EXPECT_EQ(back, source) << x << "," << y;
      } else if ((source >> 24) == 0) {
        EXPECT_EQ(back, 0u) << x << "," << y;
      }
      // Partly transparent pixels cannot be compared with the source, because premultiplying loses
      // detail: at alpha 1 a stored channel can only be 0 or 1, so many source colours share one
      // stored value. Premultiplying the returned pixel again has to reach that same value.
      EXPECT_EQ(Premultiplied(back), stored.At(x, y)) << x << "," << y;
    }
}

TEST_P(PixelsIOTest, BadInputMakesNoImageAndTouchesNothing) {
  // The 256 bytes are plenty for 4x4 pixels at stride 16. The two oversized cases would read far
  // past them, so they have to be refused before any pixel is touched.
  std::vector<uint8_t> pixels(64 * 4, 0xFF);
  struct Case {
    const char* what;
    int32_t width, height;
    const void* pixels;
    // Each row breaks one rule. A 4-pixel row needs 16 bytes, so 15 is one short. For width 2^30
    // the row size is 2^32, which wraps to 0 in 32 bits and would then seem to fit a stride of 16.
    // The last case has exactly the right stride, 4 * 2^20, so only the total of 2^40 pixels can
    // give it away.
    int32_t stride;
  } cases[] = {
      {"null pixels", 4, 4, nullptr, 16},
      {"zero width", 0, 4, pixels.data(), 16},
      {"negative height", 4, -1, pixels.data(), 16},
      {"stride below a row", 4, 4, pixels.data(), 15},
      {"negative stride", 4, 4, pixels.data(), -16},
      {"row overflowing 32 bits", 1 << 30, 1, pixels.data(), 16},
      {"too many pixels", 1 << 20, 1 << 20, pixels.data(), 1 << 22},
  };
  const BufferSnapshot before = SnapshotBuffers();
  for (const Case& c : cases)
    EXPECT_EQ(CreateBufferImageFromPixels(c.width, c.height, c.pixels, c.stride, 0), nullptr) << c.what;
  EXPECT_TRUE(SnapshotBuffers() == before);
}

TEST_P(PixelsIOTest, ReadRefusesBadHandlesPointersAndStridesWritingNothing) {
  const TestPicture p = MakePicture(5, 3, Rgba(10, 20, 30, 255));
  // Five pixels of 4 bytes make 20, the smallest stride allowed, so the 19 used further down is
  // one byte too few.
  const std::vector<uint8_t> in = ToBgra(p, 20);
  BufferImage* image = CreateBufferImageFromPixels(5, 3, in.data(), 20, 0);
  // A second image that is freed before use, to get a pointer that was once a valid handle.
  BufferImage* freed = CreateBufferImageFromPixels(5, 3, in.data(), 20, 0);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(freed, nullptr);
  ASSERT_NE(FreeBufferImage(freed), 0);

  // Three rows of 20 bytes need 60, so a read that wrongly went ahead would stay inside the buffer
  // and show up as changed filler.
  std::vector<uint8_t> out(64, 0x77);
  // An address that never was an image. It points to only four bytes, so it has to be rejected
  // without reading image fields through it.
  int32_t notAnImage = 1337;
  EXPECT_EQ(ReadBufferImagePixels(nullptr, out.data(), 20, 0), 0);
  EXPECT_EQ(ReadBufferImagePixels(freed, out.data(), 20, 0), 0);
  EXPECT_EQ(ReadBufferImagePixels(reinterpret_cast<BufferImage*>(&notAnImage), out.data(), 20, 0), 0);
  EXPECT_EQ(ReadBufferImagePixels(image, nullptr, 20, 0), 0);
  EXPECT_EQ(ReadBufferImagePixels(image, out.data(), 19, 0), 0);
  EXPECT_EQ(ReadBufferImagePixels(image, out.data(), -20, 0), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0x77));
}

TEST_P(PixelsIOTest, SavedFileLoadsBackAsTheSameImage) {
  TempFolder folder;
  const TestPicture stored = PremultipliedPicture(RandomPicture(29, 17, 11));
  const std::vector<uint8_t> in = ToBgra(stored, 29 * 4);
  BufferImage* image = CreateBufferImageFromPixels(29, 17, in.data(), 29 * 4, 0);
  ASSERT_NE(image, nullptr);
  const std::string name = folder.File("saved.png");
  ASSERT_EQ(SaveBufferImage(image, name), 1);

  std::ifstream file(name, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  // Guards the indexing below. The PNG signature takes 8 bytes and the header chunk 25, which
  // makes 33; bit depth and colour type follow the two 4-byte dimensions, at offsets 24 and 25.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes[24], 8);  // bit depth
  EXPECT_EQ(bytes[25], 6);  // colour type: RGBA

  BufferImage* loaded = LoadBufferImage(name, 0, 0, 0);
  ASSERT_NE(loaded, nullptr);
  // PNG files hold straight alpha, so saving divides by alpha and loading multiplies again. The
  // stored values must come through both roundings unchanged.
  EXPECT_EQ(ReadImage(loaded).rgba, stored.rgba);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_P(PixelsIOTest, FailedSaveLeavesNoFileAndKeepsWhatWasThere) {
  TempFolder folder;
  const TestPicture p = MakePicture(4, 4, Rgba(1, 2, 3, 255));
  const std::vector<uint8_t> in = ToBgra(p, 16);
  BufferImage* image = CreateBufferImageFromPixels(4, 4, in.data(), 16, 0);
  ASSERT_NE(image, nullptr);
  // Three bytes that are no picture, so any rewrite of the file by a failed save would be noticed.
  WriteBytes(folder.File("old.png"), {1, 2, 3});

  // The target exists here, so the image has to be checked before the file is opened for writing,
  // or the old content would be lost.
  EXPECT_EQ(SaveBufferImage(nullptr, folder.File("old.png")), 0);
  EXPECT_EQ(SaveBufferImage(image, folder.File("missing/new.png")), 0);
  EXPECT_EQ(SaveBufferImage(image, ""), 0);
  std::filesystem::create_directory(folder.Path() / "taken");
  EXPECT_EQ(SaveBufferImage(image, folder.File("taken")), 0);  // a folder is never replaced

  std::ifstream file(folder.File("old.png"), std::ios::binary);
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ((std::vector<uint8_t>{std::istreambuf_iterator<char>(file), {}}), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "taken"));
  // Two entries, old.png and taken: no partial output is left over, and the folder "missing" was
  // not created on the way.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST_P(PixelsIOTest, SuperBuffersAreReportedAndSavedWhole) {
  TempFolder folder;
  const TestPicture stored = PremultipliedPicture(RandomPicture(10, 6, 5));
  const std::vector<uint8_t> in = ToBgra(stored, 40);
  BufferImage* image = CreateBufferImageFromPixels(10, 6, in.data(), 40, 0);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(GetSuperBufferCount(), int32_t(imageSubSystem.superBuffers.size()));
  const SuperBuffer& buffer = *image->node->buffer;
  // The index is found by comparing addresses, because the image knows its buffer only through the
  // node's pointer while the functions below take a position.
  const int32_t index = int32_t(std::distance(
      imageSubSystem.superBuffers.begin(),
      std::find_if(imageSubSystem.superBuffers.begin(), imageSubSystem.superBuffers.end(),
                   [&](const SuperBuffer& b) { return &b == &buffer; })));

  SuperBufferInfo info;
  ASSERT_EQ(GetSuperBufferInfo(index, &info), 1);
  EXPECT_EQ(info.width, buffer.width);
  EXPECT_EQ(info.height, buffer.height);
  EXPECT_EQ(info.images, 1);
  EXPECT_FLOAT_EQ(info.percentUsed, buffer.percentUsed);
  // The count is one past the last valid index, so together with -1 this tests both ends of the
  // range.
  EXPECT_EQ(GetSuperBufferInfo(GetSuperBufferCount(), &info), 0);
  EXPECT_EQ(GetSuperBufferInfo(-1, &info), 0);
  EXPECT_EQ(GetSuperBufferInfo(index, nullptr), 0);

  const int32_t savedWidth = buffer.width, savedHeight = buffer.height;  // loading may grow it
  ASSERT_EQ(SaveSuperBuffer(index, folder.File("buffer.png")), 1);
  EXPECT_EQ(SaveSuperBuffer(GetSuperBufferCount(), folder.File("none.png")), 0);
  // The saved buffer is itself loaded as an image and so takes up room in the super buffers, which
  // is why its size was copied beforehand.
  BufferImage* whole = LoadBufferImage(folder.File("buffer.png"), 0, 0, 0);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(BufferImageWidth(whole), savedWidth);
  ASSERT_EQ(BufferImageHeight(whole), savedHeight);
  // The file holds the entire buffer, so pixel (x, y) of the image is found at (r.left + x, r.top
  // + y) in it.
  const win::RECT r = image->node->rect;
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(GetBufferImagePixel(whole, r.left + x, r.top + y), stored.At(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Drivers, PixelsIOTest, ::testing::Values(DriverGDI, DriverDirect2D),
                         DriverName);

}  // namespace
}  // namespace qv::testing
