// Drawing with the work of a batch split between two threads must leave exactly the pixels of
// drawing on one. One seeded scene, played inside one outermost batch with one and with two
// threads under each driver: copies, scaled and unscaled draws between images of one buffer and
// of several, an image drawn into itself, fills of every alpha, clears, draws whose source was
// just drawn on and draws onto what was just read, nested batches, pixel reads in the middle, and
// images made in the middle. Every pixel of every image and every read in the middle must match.
// A second, small scene grows a buffer while draws on it are pending.
#include <random>
#include <vector>

#include "imagecore/deferred.h"
#include "imagecore/support.h"
#include "import/import.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

using test::Rgba;

std::uint32_t Pattern(int x, int y, std::uint32_t seed) {
  const std::uint32_t v = (std::uint32_t(x) * 73u + std::uint32_t(y) * 151u + seed) * 2654435761u;
  const std::uint32_t a = (x + y) % 9 == 0 ? 0 : (x * 3 + y) % 4 == 0 ? 255 : (v >> 24);
  return Rgba((v & 0xFF) % (a + 1), ((v >> 8) & 0xFF) % (a + 1), ((v >> 16) & 0xFF) % (a + 1), a);
}

enum Image { kBack, kBall, kPicture, kBig, kFar, kHuge, kImageCount };

struct Outcome {
  std::vector<std::uint32_t> pixels;  // every image, then every read made inside the batch
  std::size_t mostPending = 0;        // the most operations seen waiting at once
  std::size_t sharedFlushes = 0;      // flushes that other threads took part in
};

enum class Bands { kConcurrent, kReversed };

Outcome PlayScene(std::int32_t driver, int threads, Bands bands = Bands::kConcurrent) {
  Outcome out;
  win::ResetReportedVersion();
  EXPECT_EQ(StartImageSubSystem(driver), driver);
  SetDrawingThreads(threads);
  RunBandsInReverseForTests(bands == Bands::kReversed);
  // The first four share a buffer; kFar and kHuge, too large for it, get their own. kHuge takes
  // enough pixels that a flush is shared between threads rather than left to the drawing one.
  const int sizes[kImageCount][2] = {{400, 300}, {32, 32}, {64, 48}, {256, 200}, {700, 600}, {1500, 1500}};
  std::vector<BufferImage*> images;
  for (const auto& s : sizes) {
    images.push_back(CreateBufferImage(s[0], s[1]));
    if (!images.back()) {
      ADD_FAILURE() << "image not made";
      return out;
    }
  }
  for (int i = 0; i < kImageCount; ++i)
    test::PaintImage(images[std::size_t(i)], [i](int x, int y) { return Pattern(x, y, std::uint32_t(i) * 977u); });

  std::mt19937 random(20);
  const auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
  const auto note = [&] { out.mostPending = std::max(out.mostPending, PendingDeferredDraws()); };

  BeginBufferDraw();
  // A large copy first, so that the work is worth splitting.
  DrawBufferImage(images[kFar], 10, 10, 400, 300, images[kBack], 0, 0);
  DrawBufferImageStretched(images[kBig], 0, 0, -1, -1, images[kFar], 0, 0, 700, 600, 200);
  const std::size_t sharedBefore = SharedFlushes();
  note();
  for (int step = 0; step < 400; ++step) {
    if (step == 150 || step == 300) {  // made in the batch, drawn from and onto from then on
      images.push_back(CreateBufferImage(step == 150 ? 300 : 90, step == 150 ? 200 : 70));
      if (!images.back()) {
        ADD_FAILURE() << "image not made in the batch";
        return out;
      }
      test::PaintImage(images.back(), [step](int x, int y) { return Pattern(x, y, std::uint32_t(step)); });
    }
    const int count = int(images.size());
    BufferImage* source = images[std::size_t(pick(count))];
    BufferImage* target = images[std::size_t(pick(3) == 0 ? kFar : pick(2) == 0 ? kBack : pick(count))];
    const int sw = 1 + pick(source->width), sh = 1 + pick(source->height);
    const int sx = pick(source->width - sw + 1), sy = pick(source->height - sh + 1);
    const int dx = pick(target->width + 40) - 20, dy = pick(target->height + 40) - 20;
    switch (pick(9)) {
      case 0:
      case 1:  // scaled, the box often off the edges
        DrawBufferImageStretched(source, sx, sy, sw, sh, target, dx, dy, 1 + pick(300), 1 + pick(250), pick(257));
        break;
      case 2:
      case 3:  // 1:1 at constant alpha
        DrawBufferImageStretched(source, sx, sy, sw, sh, target, dx, dy, sw, sh, pick(2) ? 255 : pick(256));
        break;
      case 4:
        DrawBufferImage(source, sx, sy, sw, sh, target, dx, dy);
        break;
      case 5: {
        const std::uint32_t alphas[] = {0, 255, 1, 128, 254};
        const std::uint32_t colour = (random() & 0xFFFFFFu) | (alphas[pick(5)] << 24);
        FillBufferImageRect(target, dx, dy, 1 + pick(250), 1 + pick(200), colour);
        break;
      }
      case 6:
        if (pick(4) == 0) {
          ClearBufferImage(images[std::size_t(pick(count))]);
        } else {  // into itself
          DrawBufferImageStretched(target, sx % target->width, sy % target->height, 20, 20, target, dx, dy, 30, 25, 180);
        }
        break;
      case 7:  // reads in the middle of the batch
        out.pixels.push_back(GetBufferImagePixel(target, pick(target->width), pick(target->height)));
        break;
      case 8:  // an inner batch only counts; the huge image gets the scene scaled over it
        BeginBufferDraw();
        if (pick(3) == 0)
          DrawBufferImageStretched(images[kFar], sx % 600, sy % 500, 100, 100, images[kHuge], dx - 700, dy - 300,
                                   1700, 1600, 1 + pick(255));
        DrawBufferImageStretched(images[kBall], 0, 0, -1, -1, target, dx, dy, -1, -1, 255);
        EndBufferDraw();
        break;
    }
    note();
  }
  EndBufferDraw();
  EXPECT_EQ(PendingDeferredDraws(), 0u);
  out.sharedFlushes = SharedFlushes() - sharedBefore;

  std::vector<std::uint32_t> all;
  for (BufferImage* image : images)
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) all.push_back(GetBufferImagePixel(image, x, y));
  all.insert(all.end(), out.pixels.begin(), out.pixels.end());
  out.pixels = std::move(all);
  RunBandsInReverseForTests(false);
  SetDrawingThreads(0);
  return out;
}

class DrawingThreadsTest : public ::testing::TestWithParam<std::int32_t> {};

void ExpectSamePixels(const Outcome& one, const Outcome& two) {
  ASSERT_FALSE(one.pixels.empty());
  ASSERT_EQ(one.pixels.size(), two.pixels.size());
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < one.pixels.size(); ++i)
    if (one.pixels[i] != two.pixels[i] && differing++ == 0) first = i;
  EXPECT_EQ(differing, 0u) << "first at " << first << ": " << std::hex << one.pixels[first] << " vs "
                           << two.pixels[first];
}

TEST_P(DrawingThreadsTest, TwoThreadsLeaveTheSamePixelsAsOne) {
  const Outcome one = PlayScene(GetParam(), 1);
  const Outcome two = PlayScene(GetParam(), 2);
  ExpectSamePixels(one, two);
  // One thread records nothing; under either driver two threads did defer and a worker did take
  // part (the comparison is not idle).
  EXPECT_EQ(one.mostPending, 0u);
  EXPECT_GT(two.mostPending, 1u);
  EXPECT_GT(two.sharedFlushes, 0u);
}

// A fresh subsystem's first buffer holds two small images; draws between them are pending when an
// image made in the batch grows that buffer (its surface, and under Direct2D its mapped memory,
// replaced), and draws go on in the grown one.
Outcome PlayGrowth(std::int32_t driver, int threads, Bands bands) {
  Outcome out;
  win::ResetReportedVersion();
  EXPECT_EQ(StartImageSubSystem(driver), driver);
  SetDrawingThreads(threads);
  RunBandsInReverseForTests(bands == Bands::kReversed);
  BufferImage* picture = CreateBufferImage(100, 90);
  BufferImage* ball = CreateBufferImage(20, 20);
  if (!picture || !ball) {
    ADD_FAILURE() << "images not made";
    return out;
  }
  test::PaintImage(picture, [](int x, int y) { return Pattern(x, y, 1); });
  test::PaintImage(ball, [](int x, int y) { return Pattern(x, y, 2); });
  const std::int32_t widthBefore = imageSubSystem.superBuffers.front().width;
  BeginBufferDraw();
  for (int i = 0; i < 12; ++i)
    DrawBufferImageStretched(ball, 0, 0, -1, -1, picture, i * 8 - 4, i * 7, 30 + i, -1, 40 + i * 17);
  FillBufferImageRect(picture, 10, 50, 60, 30, 0xFF3366CCu);
  out.mostPending = PendingDeferredDraws();
  BufferImage* grown = CreateBufferImage(300, 300);
  if (!grown) {
    ADD_FAILURE() << "image not made in the batch";
    return out;
  }
  EXPECT_NE(imageSubSystem.superBuffers.front().width, widthBefore) << "the buffer did not grow";
  DrawBufferImageStretched(picture, 0, 0, -1, -1, grown, -10, 5, 320, 280, 255);
  DrawBufferImageStretched(ball, 0, 0, -1, -1, picture, 70, 60, -1, -1, 200);
  DrawBufferImageStretched(grown, 100, 100, 100, 90, picture, 0, 0, -1, -1, 150);
  EndBufferDraw();
  for (BufferImage* image : {picture, ball, grown})
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) out.pixels.push_back(GetBufferImagePixel(image, x, y));
  RunBandsInReverseForTests(false);
  SetDrawingThreads(0);
  return out;
}

TEST_P(DrawingThreadsTest, ABufferGrownUnderPendingDrawsKeepsThePixels) {
  const Outcome one = PlayGrowth(GetParam(), 1, Bands::kConcurrent);
  for (Bands bands : {Bands::kConcurrent, Bands::kReversed}) {
    const Outcome two = PlayGrowth(GetParam(), 2, bands);
    EXPECT_GT(two.mostPending, 0u) << "nothing was pending when the buffer grew";
    ExpectSamePixels(one, two);
  }
}

// Bands run one after the other, the lower first: every flush splits its work, and a band that
// depended on another's writes (or overwrote what another still had to read) differs every time.
TEST_P(DrawingThreadsTest, BandsInAnyOrderLeaveTheSamePixels) {
  const Outcome one = PlayScene(GetParam(), 1);
  for (int threads : {2, 3}) {
    SCOPED_TRACE(threads);
    ExpectSamePixels(one, PlayScene(GetParam(), threads, Bands::kReversed));
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, DrawingThreadsTest, ::testing::Values(DriverGDI, DriverDirect2D),
                         test::DriverName);

}  // namespace
}  // namespace qv
