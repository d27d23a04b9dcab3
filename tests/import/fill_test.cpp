// Rectangle fills: exact areas, clipping at the image's edge, blending by the colour's alpha, the
// scratch image that only grows, and the same pixels under both drivers.
#include "import/import_internal.h"
#include "import_fixture.h"

namespace qv::testing {
namespace {

// Fills run inside a drawing batch, as Direct2D needs.
struct Batch {
  // Tying the batch to a scope guarantees that it ends before the pixels are read; the tests close
  // the inner block first and call ReadImage or Covered afterwards.
  Batch() { BeginBufferDraw(); }
  ~Batch() { EndBufferDraw(); }
};

BufferImage* FilledImage(int32_t w, int32_t h, uint32_t colour) {
  BufferImage* image = CreateBufferImage(w, h);
  if (!image) return nullptr;
  Batch batch;
  // The fill blends, so it needs a known background. With colour 0 it changes nothing at all, and
  // the transparent pixels come from this clear.
  ClearBufferImage(image);
  // A negative width and height stand for the image's own size, here measured from (0, 0).
  FillBufferImageRect(image, 0, 0, -1, -1, colour);
  return image;
}

// Which pixels of the image hold `colour`: a picture of 1s and 0s.
std::vector<int> Covered(BufferImage* image, uint32_t colour) {
  std::vector<int> out;
  const TestPicture p = ReadImage(image);
  for (uint32_t c : p.rgba) out.push_back(c == colour);
  return out;
}

std::vector<int> Expected(int32_t w, int32_t h, int32_t l, int32_t t, int32_t r, int32_t b) {
  // The area is half open, with r and b just outside it, so 0, 0, 0, 0 describes an empty one.
  std::vector<int> out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) out.push_back(x >= l && x < r && y >= t && y < b);
  return out;
}

class FillTest : public DriverTest {};

TEST_P(FillTest, OpaqueFillsCoverExactlyTheirArea) {
  const uint32_t red = Rgba(200, 10, 20, 255);
  struct Case {
    int32_t x, y, w, h;
    int32_t l, t, r, b;  // expected area
  } cases[] = {
      {5, 5, 10, 10, 5, 5, 15, 15},
      {0, 0, -1, -1, 0, 0, 20, 16},       // negative size: the whole image
      {-1, 2, -5, -5, 0, 2, 19, 16},      // ... measured from the given position
      {-3, 12, 10, 100, 0, 12, 7, 16},    // cut at the left and bottom edges
      {18, -5, 50, 7, 18, 0, 20, 2},      // cut at the right and top edges
      {25, 2, 4, 4, 0, 0, 0, 0},          // wholly outside
      {INT32_MAX - 1, 0, 100, 5, 0, 0, 0, 0},
  };
  // Negative sizes are replaced before clipping: {-1, 2, -5, -5} on 20 x 16 becomes 20 x 16 from
  // (-1, 2), reaching x = 19 and y = 18, which is cut to 16. In {18, -5, 50, 7} the rows run from
  // -5 to 1, so bottom is 2. INT32_MAX - 1 plus 100 does not fit in 32 bits and must still cover
  // nothing.
  for (const Case& c : cases) {
    BufferImage* image = FilledImage(20, 16, 0);
    {
      Batch batch;
      EXPECT_EQ(FillBufferImageRect(image, c.x, c.y, c.w, c.h, red), 0);
    }
    EXPECT_EQ(Covered(image, red), Expected(20, 16, c.l, c.t, c.r, c.b)) << c.x << "," << c.y;
  }
  BufferImage* image = FilledImage(6, 8, 0);
  {
    Batch batch;
    // The bounds form takes edges instead of a size: columns 2 and 3, rows 3 to 5.
    EXPECT_EQ(FillBufferImageBounds(image, win::RECT{2, 3, 4, 6}, red), 0);
  }
  EXPECT_EQ(Covered(image, red), Expected(6, 8, 2, 3, 4, 6));
}

TEST_P(FillTest, NeighboursInTheSameBufferAreNeverTouched) {
  BufferImage* a = FilledImage(8, 8, Rgba(1, 2, 3, 255));
  BufferImage* b = FilledImage(8, 8, Rgba(4, 5, 6, 255));
  BufferImage* c = FilledImage(8, 8, Rgba(7, 8, 9, 255));
  // The test proves something only while all three images share one buffer; in separate buffers an
  // overhanging fill could not reach a neighbour.
  ASSERT_EQ(a->node->buffer, b->node->buffer);
  const TestPicture before_a = ReadImage(a), before_c = ReadImage(c);
  {
    Batch batch;
    // Each fill sticks out of the 8 x 8 image on all four sides. Opaque and translucent colours
    // are both used, so clipping is checked for either kind.
    FillBufferImageRect(b, -20, -20, 100, 100, Rgba(255, 0, 0, 255));
    FillBufferImageRect(b, -20, -20, 100, 100, Rgba(0, 255, 0, 100));
    FillBufferImageBounds(b, win::RECT{-50, -50, 50, 50}, Rgba(0, 0, 255, 60));
  }
  EXPECT_EQ(ReadImage(a).rgba, before_a.rgba);
  EXPECT_EQ(ReadImage(c).rgba, before_c.rgba);
}

TEST_P(FillTest, AlphaZeroChangesNothing) {
  // The random picture mixes alphas of 0, 255 and values between, so a fill that touched any of
  // these kinds would be noticed.
  const TestPicture p = RandomPicture(9, 9, 41);
  win::HBITMAP bitmap = MakeBitmap(p);
  BufferImage* image = CreateBufferImageFromBitmap(bitmap);
  win::DeleteObject(bitmap);
  const TestPicture before = ReadImage(image);
  {
    Batch batch;
    EXPECT_EQ(FillBufferImageRect(image, -1, -1, -1, -1, Rgba(255, 255, 255, 0)), 0);
    FillBufferImageBounds(image, win::RECT{0, 0, 9, 9}, Rgba(9, 9, 9, 0));
  }
  EXPECT_EQ(ReadImage(image).rgba, before.rgba);
}

TEST_P(FillTest, TranslucentFillsBlendOverEveryChannel) {
  // Premultiplied source-over: out = colour * a + old * (1 - a), alpha channel included.
  const uint32_t old = Rgba(40, 80, 120, 160);
  BufferImage* image = CreateBufferImage(4, 4);
  // A premultiplied starting pixel, written as a bitmap copy.
  win::HBITMAP start = MakeBitmap(MakePicture(4, 4, old));
  CopyBitmapToBufferImage(start, image);
  win::DeleteObject(start);
  {
    Batch batch;
    FillBufferImageRect(image, 1, 1, 2, 2, Rgba(255, 255, 255, 128));
  }
  const uint32_t got = GetBufferImagePixel(image, 1, 1);
  // For red this gives 128 + 40 * (1 - 128 / 255) = 147.9, for alpha 128 + 160 * (1 - 128 / 255) =
  // 207.7. A tolerance of 1 leaves room for rounding to whole bytes.
  const double a = 128 / 255.0;
  const double want[4] = {255 * a + 40 * (1 - a), 255 * a + 80 * (1 - a), 255 * a + 120 * (1 - a),
                          255 * a + 160 * (1 - a)};
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_NEAR(double((got >> (8 * ch)) & 0xFF), want[ch], 1.0) << "channel " << ch;
  }
  // The fill covers only columns and rows 1 and 2, so the corners must keep the starting pixel
  // unchanged.
  EXPECT_EQ(GetBufferImagePixel(image, 0, 0), old);
  EXPECT_EQ(GetBufferImagePixel(image, 3, 3), old);
}

TEST_P(FillTest, MissingImageIsRefused) {
  // 0 is also the result of a fill that was carried out, so a caller cannot tell a refusal by the
  // value.
  EXPECT_EQ(FillBufferImageRect(nullptr, 0, 0, 1, 1, 0xFFFFFFFFu), 0);
  EXPECT_EQ(FillBufferImageBounds(nullptr, win::RECT{0, 0, 1, 1}, 0xFFFFFFFFu), 0);
  int local = 0;
  EXPECT_EQ(FillBufferImageRect(reinterpret_cast<BufferImage*>(&local), 0, 0, 1, 1, ~0u), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FillTest, ::testing::Values(DriverGDI, DriverDirect2D),
                         DriverName);

TEST(FillScratchTest, GrowsOnlyAndIsReused) {
  ASSERT_EQ(StartImageSubSystem(DriverGDI), DriverGDI);
  // Freeing the image and zeroing the handle together make the next translucent fill create a
  // scratch image from nothing, so the sizes below do not depend on earlier tests.
  rt::FreeImage(imageSubSystem.fillScratch);  // left by earlier tests
  imageSubSystem.fillScratch = 0;
  BufferImage* image = FilledImage(64, 64, 0);
  // Alpha 99 matters: the colour has to be translucent for the blending that uses the scratch
  // image.
  auto fill = [&](int32_t w, int32_t h) { FillBufferImageRect(image, 0, 0, w, h, Rgba(1, 2, 3, 99)); };
  fill(30, 5);
  const rt::ImageHandle first = imageSubSystem.fillScratch;
  ASSERT_NE(first, 0u);
  EXPECT_GE(rt::ImageWidth(first), 30);
  // 20 x 4 fits inside what the 30 x 5 fill needed, so the handle must stay the same.
  fill(20, 4);
  EXPECT_EQ(imageSubSystem.fillScratch, first);
  // Only the height is too small now. The replacement must keep the old width too, so it is at
  // least 30 x 40 and not 5 x 40, and the old image must be gone.
  fill(5, 40);
  EXPECT_GE(rt::ImageWidth(imageSubSystem.fillScratch), 30);
  EXPECT_GE(rt::ImageHeight(imageSubSystem.fillScratch), 40);
  EXPECT_FALSE(rt::IsImage(first));
}

// The same sequence of fills under both drivers leaves the same pixels.
TEST(FillDriversTest, BothDriversGiveTheSamePixels) {
  std::vector<TestPicture> results;
  for (int32_t driver : {DriverGDI, DriverDirect2D}) {
    // The start call returns the driver that is really running, so a different answer means there
    // is nothing to compare.
    if (StartImageSubSystem(driver) != driver) GTEST_SKIP() << "Direct2D not available";
    BufferImage* image = FilledImage(16, 12, Rgba(10, 20, 30, 255));
    ASSERT_NE(image, nullptr) << "driver " << driver;
    {
      Batch batch;
      FillBufferImageRect(image, 2, 2, 9, 5, Rgba(250, 0, 0, 255));
      // This one is clipped to columns 4 to 15 and rows 0 to 5, so it blends partly over the red
      // area and partly over the background.
      FillBufferImageRect(image, 4, -3, 20, 9, Rgba(0, 250, 0, 77));
      FillBufferImageBounds(image, win::RECT{-2, 6, 7, 30}, Rgba(0, 0, 250, 200));
      FillBufferImageRect(image, 0, 0, -1, -1, Rgba(255, 255, 255, 0));
    }
    results.push_back(ReadImage(image));
  }
  ASSERT_EQ(results.size(), 2u);
  for (size_t i = 0; i < results[0].rgba.size(); ++i) {
    for (int ch = 0; ch < 4; ++ch) {
      const int a = int((results[0].rgba[i] >> (8 * ch)) & 0xFF);
      const int b = int((results[1].rgba[i] >> (8 * ch)) & 0xFF);
      // Each driver may round a blended channel its own way, hence a difference of 1 is accepted.
      EXPECT_LE(std::abs(a - b), 1) << "pixel " << i << " channel " << ch;
    }
  }
}

}  // namespace
}  // namespace qv::testing
