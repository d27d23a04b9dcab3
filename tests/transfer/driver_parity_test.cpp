// Scaled and unscaled draws through the public operations under both drivers leave the same
// pixels: shrinks and enlargements by non-integer factors, boxes hanging off every edge of a
// full 1024 x 1024 buffer, constant alphas from 0 to 256, and the wide shrink far into a buffer
// that once fell out of the Direct2D stand-in's fixed-point range.
#include <algorithm>
#include <array>
#include <vector>

#include "imagecore/support.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

using test::Rgba;

// Source pixels with every kind of alpha, colours at most their alpha (premultiplied).
std::uint32_t SourcePattern(int x, int y) {
  const std::uint32_t v = std::uint32_t(x * 73 + y * 151) * 2654435761u;
  const std::uint32_t a = (x + y) % 7 == 0 ? 0 : (x * 3 + y) % 5 == 0 ? 255 : (v >> 24);
  return Rgba((v & 0xFF) % (a + 1), ((v >> 8) & 0xFF) % (a + 1), ((v >> 16) & 0xFF) % (a + 1), a);
}

std::uint32_t DestinationPattern(int x, int y) {
  return Rgba(std::uint32_t(x) & 0xFF, std::uint32_t(y) & 0xFF, std::uint32_t(x ^ y) & 0x7F, 0xC0 | (x & 0x3F));
}

enum Image { kFull, kWide, kThin, kShrinkMe, kGrowMe, kImageCount };

struct Draw {
  const char* what;
  Image source;
  int sx, sy, sw, sh;
  Image destination;
  int dx, dy, dw, dh, alpha;
};

const Draw kDraws[] = {
    {"shrink 70x30 into 30x13", kShrinkMe, 0, 0, -1, -1, kFull, 5, 5, 30, 13, 128},
    {"enlarge 40x20 into 60x30 off the top left", kGrowMe, 0, 0, -1, -1, kFull, -9, -7, 60, 30, 255},
    {"shrink off the bottom right", kShrinkMe, 0, 0, -1, -1, kFull, 1010, 1012, 23, 17, 127},
    {"enlarge off the right edge and the top", kGrowMe, 0, 0, -1, -1, kFull, 990, -5, 97, 41, 1},
    {"tiny shrink at the far corner", kShrinkMe, 0, 0, -1, -1, kFull, 1020, 1021, 7, 3, 200},
    {"whole source into the last pixel", kShrinkMe, 0, 0, -1, -1, kFull, 1023, 1023, 1, 1, 255},
    {"part of the source, enlarged oddly", kShrinkMe, 3, 2, 50, 20, kFull, 400, 600, 123, 57, 255},
    {"enlargement across the whole buffer", kGrowMe, 1, 1, 37, 17, kFull, -3, 30, 1030, 990, 64},
    {"unscaled at the far edges", kShrinkMe, 0, 0, -1, -1, kFull, 1000, 1000, -1, -1, 255},
    {"alpha 256 is alpha 0", kGrowMe, 0, 0, -1, -1, kFull, 100, 100, 80, 80, 256},
    {"alpha 0", kGrowMe, 0, 0, -1, -1, kFull, 200, 100, 80, 80, 0},
    {"41x3 into 1x16 at x = 942", kThin, 0, 0, -1, -1, kWide, 942, 0, 1, 16, 255},
    {"41x3 into 1x16 at x = 300", kThin, 0, 0, -1, -1, kWide, 300, 0, 1, 16, 255},
    {"41x3 into 97x16 near the end of the wide image", kThin, 0, 0, -1, -1, kWide, 950, 0, 97, 16, 255},
};

struct Window {
  int left, top, right, bottom;
};

Window WindowOf(const Draw& d, const std::array<BufferImage*, kImageCount>& images) {
  const BufferImage* source = images[d.source];
  const BufferImage* target = images[d.destination];
  const int w = d.dw < 0 ? source->width : d.dw, h = d.dh < 0 ? source->height : d.dh;
  return {std::max(d.dx - 1, 0), std::max(d.dy - 1, 0), std::min(d.dx + w + 1, target->width),
          std::min(d.dy + h + 1, target->height)};
}

// The pixels around each draw's destination box right after it, under one driver. (RGBA) after every draw, under one driver.
std::vector<std::vector<std::uint32_t>> RunDraws(std::int32_t driver) {
  win::ResetReportedVersion();
  EXPECT_EQ(StartImageSubSystem(driver), driver);
  std::array<BufferImage*, kImageCount> images{};
  // The order of the reproducer: the wide image, then the thin one, in one buffer.
  images[kWide] = CreateBufferImage(1000, 16);
  images[kThin] = CreateBufferImage(41, 3);
  images[kShrinkMe] = CreateBufferImage(70, 30);
  images[kGrowMe] = CreateBufferImage(40, 20);
  images[kFull] = CreateBufferImage(1024, 1024);
  for (BufferImage* image : images) EXPECT_NE(image, nullptr);
  EXPECT_EQ(images[kFull]->node->buffer->width, 1024);
  EXPECT_NE(images[kFull]->node->buffer, images[kShrinkMe]->node->buffer);
  test::PaintImage(images[kWide], DestinationPattern);
  test::PaintImage(images[kFull], DestinationPattern);
  test::PaintImage(images[kThin], SourcePattern);
  test::PaintImage(images[kShrinkMe], SourcePattern);
  test::PaintImage(images[kGrowMe], SourcePattern);

  std::vector<std::vector<std::uint32_t>> snapshots;
  for (const Draw& d : kDraws) {
    BeginBufferDraw();
    DrawBufferImageStretched(images[d.source], d.sx, d.sy, d.sw, d.sh, images[d.destination], d.dx,
                             d.dy, d.dw, d.dh, d.alpha);
    EndBufferDraw();
    // What the draw may have touched, and a pixel around it.
    const Window w = WindowOf(d, images);
    std::vector<std::uint32_t> pixels;
    for (int y = w.top; y < w.bottom; ++y)
      for (int x = w.left; x < w.right; ++x)
        pixels.push_back(GetBufferImagePixel(images[d.destination], x, y));
    snapshots.push_back(std::move(pixels));
  }
  return snapshots;
}

TEST(DriverParity, ScaledDrawsLeaveTheSamePixelsUnderBothDrivers) {
  const auto gdi = RunDraws(DriverGDI);
  const auto d2d = RunDraws(DriverDirect2D);
  ASSERT_EQ(gdi.size(), std::size(kDraws));
  ASSERT_EQ(d2d.size(), std::size(kDraws));
  for (std::size_t i = 0; i < std::size(kDraws); ++i) {
    const Draw& d = kDraws[i];
    ASSERT_EQ(gdi[i].size(), d2d[i].size()) << d.what;
    int differing = 0, first = -1;
    for (std::size_t p = 0; p < gdi[i].size(); ++p)
      if (gdi[i][p] != d2d[i][p]) {
        if (first < 0) first = int(p);
        ++differing;
      }
    EXPECT_EQ(differing, 0) << d.what << ": first difference at pixel " << first;
  }

  // The reproducer: both drivers write column 942 (a window of columns 941 to 943) and
  // only that column; "the same" must not mean "nothing" for either.
  const std::size_t at942 = 11;
  ASSERT_STREQ(kDraws[at942].what, "41x3 into 1x16 at x = 942");
  for (const auto* run : {&gdi, &d2d}) {
    const std::vector<std::uint32_t>& window = (*run)[at942];
    ASSERT_EQ(window.size(), 3u * 16u);
    int changed = 0, neighbours = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 941; x <= 943; ++x) {
        const bool differs = window[std::size_t(y) * 3 + std::size_t(x - 941)] != DestinationPattern(x, y);
        (x == 942 ? changed : neighbours) += differs;
      }
    EXPECT_GE(changed, 8) << (run == &gdi ? "GDI" : "Direct2D");
    EXPECT_EQ(neighbours, 0) << (run == &gdi ? "GDI" : "Direct2D");
  }
}

}  // namespace
}  // namespace qv
