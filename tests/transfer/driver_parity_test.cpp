// One table of operations played through the public operations under GDI and under Direct2D, in
// one scene, must leave the same pixels: fills, unscaled copies (one between images of one buffer,
// which Direct2D relocates), stretched draws at 1:1, whole-number and non-integer scales, boxes
// hanging off every edge of a full 1024 x 1024 buffer, constant alphas from 0 to 256, and the wide
// shrink far into a buffer that once fell out of the Direct2D stand-in's fixed-point range. After
// every operation the destination around its box is compared; at the end the scene image is read,
// exported and presented under both drivers, and its neighbour in the buffer must be untouched.
#include <algorithm>
#include <array>
#include <vector>

#include "imagecore/support.h"
#include "import/import.h"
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

std::uint32_t NeighbourPattern(int x, int y) { return Rgba(x, y, 200, 255); }

// kScene, kNeighbour and kPicture are made one after the other into one buffer.
enum Image { kWide, kThin, kShrinkMe, kGrowMe, kFull, kScene, kNeighbour, kPicture, kImageCount };
constexpr int kSceneW = 96, kSceneH = 80, kNeighbourW = 32;

enum Op { kStretch, kCopy, kFill };

struct Case {
  const char* what;
  Op op;
  Image source;
  int sx, sy, sw, sh;
  Image destination;
  int dx, dy, dw, dh;
  std::uint32_t alphaOrColour;  // kStretch: constant alpha; kFill: RGBA colour
};

const Case kCases[] = {
    // Fills and unscaled copies into the scene.
    {"opaque fill replaces", kFill, kScene, 0, 0, 0, 0, kScene, 4, 4, 50, 40, 0xFF3366CCu},
    {"alpha 100 fill blends", kFill, kScene, 0, 0, 0, 0, kScene, 30, 20, 60, 50, 0x64FF8000u},
    {"alpha 0 fill keeps", kFill, kScene, 0, 0, 0, 0, kScene, -20, 70, 500, 500, 0x00FFFFFFu},
    {"copy within one buffer, cut at the edges", kCopy, kPicture, 5, 5, 20, 20, kScene, 60, 50, 0, 0, 0},
    {"copy to the source's far edges", kCopy, kShrinkMe, 3, 1, 0, 0, kFull, 80, 70, 0, 0, 0},
    {"copy from and to negative offsets", kCopy, kShrinkMe, -5, -5, 50, 50, kFull, -7, -9, 0, 0, 0},
    // Whole-number scales into the scene, from the picture that shared its buffer.
    {"whole source 1:1 (sizes -1)", kStretch, kPicture, 0, 0, -1, -1, kScene, 5, 6, -1, -1, 255},
    {"part 1:1", kStretch, kPicture, 3, 2, 20, 10, kScene, 42, 32, 20, 10, 200},
    {"doubled", kStretch, kPicture, 0, 0, 20, 15, kScene, 14, 9, 40, 30, 128},
    {"tripled across, doubled down", kStretch, kPicture, 2, 3, 10, 8, kScene, 10, 10, 30, 16, 37},
    {"doubled from a negative offset", kStretch, kPicture, 0, 0, 20, 20, kScene, -10, -8, 40, 40, 0x1FF},
    {"doubled past the right and bottom edges", kStretch, kPicture, 4, 4, 20, 20, kScene, 70, 60, 40, 40, 255},
    {"1:1 past every edge", kStretch, kPicture, 0, 0, 40, 30, kScene, -10, 60, 120, 30, 200},
    {"quadrupled single pixel column", kStretch, kPicture, 7, 0, 1, 30, kScene, 50, 0, 4, 120, 128},
    // Non-integer scales over the full buffer.
    {"shrink 70x30 into 30x13", kStretch, kShrinkMe, 0, 0, -1, -1, kFull, 5, 5, 30, 13, 128},
    {"enlarge 40x20 into 60x30 off the top left", kStretch, kGrowMe, 0, 0, -1, -1, kFull, -9, -7, 60, 30, 255},
    {"shrink off the bottom right", kStretch, kShrinkMe, 0, 0, -1, -1, kFull, 1010, 1012, 23, 17, 127},
    {"enlarge off the right edge and the top", kStretch, kGrowMe, 0, 0, -1, -1, kFull, 990, -5, 97, 41, 1},
    {"tiny shrink at the far corner", kStretch, kShrinkMe, 0, 0, -1, -1, kFull, 1020, 1021, 7, 3, 200},
    {"whole source into the last pixel", kStretch, kShrinkMe, 0, 0, -1, -1, kFull, 1023, 1023, 1, 1, 255},
    {"part of the source, enlarged oddly", kStretch, kShrinkMe, 3, 2, 50, 20, kFull, 400, 600, 123, 57, 255},
    {"enlargement across the whole buffer", kStretch, kGrowMe, 1, 1, 37, 17, kFull, -3, 30, 1030, 990, 64},
    {"unscaled at the far edges", kStretch, kShrinkMe, 0, 0, -1, -1, kFull, 1000, 1000, -1, -1, 255},
    {"alpha 256 is alpha 0", kStretch, kGrowMe, 0, 0, -1, -1, kFull, 100, 100, 80, 80, 256},
    {"alpha 0", kStretch, kGrowMe, 0, 0, -1, -1, kFull, 200, 100, 80, 80, 0},
    {"41x3 into 1x16 at x = 942", kStretch, kThin, 0, 0, -1, -1, kWide, 942, 0, 1, 16, 255},
    {"41x3 into 1x16 at x = 300", kStretch, kThin, 0, 0, -1, -1, kWide, 300, 0, 1, 16, 255},
    {"41x3 into 97x16 near the end of the wide image", kStretch, kThin, 0, 0, -1, -1, kWide, 950, 0, 97, 16, 255},
};

struct Window {
  int left, top, right, bottom;
};

// The destination box of a case and one pixel around it, inside the destination image; an
// unscaled copy may reach to the source's edges, so its window runs to the destination's.
Window WindowOf(const Case& c, const std::array<BufferImage*, kImageCount>& images) {
  const BufferImage* source = images[c.source];
  const BufferImage* target = images[c.destination];
  if (c.op == kCopy) return {std::max(c.dx - 1, 0), std::max(c.dy - 1, 0), target->width, target->height};
  const int w = c.dw < 0 ? (c.op == kFill ? target : source)->width : c.dw;
  const int h = c.dh < 0 ? (c.op == kFill ? target : source)->height : c.dh;
  return {std::max(c.dx - 1, 0), std::max(c.dy - 1, 0), std::min(c.dx + w + 1, target->width),
          std::min(c.dy + h + 1, target->height)};
}

std::vector<std::uint32_t> BitmapPixels(win::HBITMAP bitmap, int w, int h) {
  win::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<std::uint8_t> bits(std::size_t(w) * h * 4);
  std::vector<std::uint32_t> out;
  if (!bitmap || win::GetDIBits(nullptr, bitmap, 0, h, bits.data(), &info, win::DIB_RGB_COLORS) == 0) return out;
  for (std::size_t i = 0; i < bits.size(); i += 4) out.push_back(Rgba(bits[i + 2], bits[i + 1], bits[i], bits[i + 3]));
  return out;
}

std::vector<std::uint32_t> ImagePixels(BufferImage* image) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) out.push_back(GetBufferImagePixel(image, x, y));
  return out;
}

// What one run of the table leaves behind under one driver.
struct Outcome {
  std::vector<std::vector<std::uint32_t>> windows;  // after each case, around its box
  std::vector<std::uint32_t> scene;      // GetBufferImagePixel over the scene image
  std::vector<std::uint32_t> neighbour;  // the image beside it in the same buffer
  std::vector<std::uint32_t> exported;   // BufferImageToBitmap of the scene
  std::vector<std::uint32_t> presented;  // DrawBufferImageToDC of the scene: colour channels
  bool relocated = false;                // the picture left the scene's buffer
};

Outcome PlayTable(std::int32_t driver) {
  Outcome out;
  win::ResetReportedVersion();
  EXPECT_EQ(StartImageSubSystem(driver), driver);
  std::array<BufferImage*, kImageCount> images{};
  // The order of the wide-shrink reproducer: the wide image, then the thin one, in one buffer.
  const int sizes[kImageCount][2] = {{1000, 16}, {41, 3}, {70, 30},         {40, 20},
                                     {1024, 1024}, {kSceneW, kSceneH}, {kNeighbourW, kSceneH}, {40, 30}};
  for (int i = 0; i < kImageCount; ++i) {
    images[i] = CreateBufferImage(sizes[i][0], sizes[i][1]);
    if (!images[i]) {
      ADD_FAILURE() << "image " << i << " not made";
      return out;
    }
  }
  EXPECT_EQ(images[kFull]->node->buffer->width, 1024);
  EXPECT_NE(images[kFull]->node->buffer, images[kShrinkMe]->node->buffer);
  SuperBuffer* const shared = images[kScene]->node->buffer;
  EXPECT_EQ(images[kPicture]->node->buffer, shared);
  EXPECT_EQ(images[kNeighbour]->node->buffer, shared);
  for (Image i : {kWide, kFull, kScene}) test::PaintImage(images[i], DestinationPattern);
  for (Image i : {kThin, kShrinkMe, kGrowMe, kPicture}) test::PaintImage(images[i], SourcePattern);
  test::PaintImage(images[kNeighbour], NeighbourPattern);

  for (const Case& c : kCases) {
    BeginBufferDraw();
    switch (c.op) {
      case kStretch:
        DrawBufferImageStretched(images[c.source], c.sx, c.sy, c.sw, c.sh, images[c.destination], c.dx, c.dy,
                                 c.dw, c.dh, std::int32_t(c.alphaOrColour));
        break;
      case kCopy:
        DrawBufferImage(images[c.source], c.sx, c.sy, c.sw, c.sh, images[c.destination], c.dx, c.dy);
        break;
      case kFill:
        FillBufferImageRect(images[c.destination], c.dx, c.dy, c.dw, c.dh, c.alphaOrColour);
        break;
    }
    EndBufferDraw();
    const Window w = WindowOf(c, images);
    std::vector<std::uint32_t> pixels;
    for (int y = w.top; y < w.bottom; ++y)
      for (int x = w.left; x < w.right; ++x) pixels.push_back(GetBufferImagePixel(images[c.destination], x, y));
    out.windows.push_back(std::move(pixels));
  }
  out.relocated = images[kPicture]->node->buffer != shared;

  BufferImage* scene = images[kScene];
  out.scene = ImagePixels(scene);
  out.neighbour = ImagePixels(images[kNeighbour]);
  win::HBITMAP exported = BufferImageToBitmap(scene);
  out.exported = BitmapPixels(exported, kSceneW, kSceneH);
  win::DeleteObject(exported);
  win::HBITMAP screen =
      test::MakeDib(kSceneW, kSceneH, std::vector<std::uint32_t>(std::size_t(kSceneW) * kSceneH, 0x5A5A5A5Au));
  win::HDC dc = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, screen);
  DrawBufferImageToDC(scene, dc);
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  // GDI hands the stored alpha on, Direct2D draws over opaque black: only colours compare.
  for (std::uint32_t p : BitmapPixels(screen, kSceneW, kSceneH)) out.presented.push_back(p & 0x00FFFFFFu);
  win::DeleteObject(screen);
  return out;
}

// Reports the first few differing pixels of two images `width` pixels wide.
int CompareImages(const char* what, const std::vector<std::uint32_t>& gdi, const std::vector<std::uint32_t>& d2d,
                  int width) {
  EXPECT_EQ(gdi.size(), d2d.size()) << what;
  int differing = 0;
  for (std::size_t i = 0; i < gdi.size() && i < d2d.size(); ++i) {
    if (gdi[i] == d2d[i]) continue;
    if (++differing <= 3) {
      ADD_FAILURE() << what << " pixel (" << i % width << ", " << i / width << "): GDI " << std::hex << gdi[i]
                    << ", Direct2D " << d2d[i];
    }
  }
  return differing;
}

TEST(DriverParity, EveryCaseLeavesTheSamePixelsUnderBothDrivers) {
  const Outcome gdi = PlayTable(DriverGDI);
  const Outcome d2d = PlayTable(DriverDirect2D);
  ASSERT_EQ(gdi.windows.size(), std::size(kCases));
  ASSERT_EQ(d2d.windows.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    int differing = 0, first = -1;
    ASSERT_EQ(gdi.windows[i].size(), d2d.windows[i].size()) << c.what;
    for (std::size_t p = 0; p < gdi.windows[i].size(); ++p)
      if (gdi.windows[i][p] != d2d.windows[i][p]) {
        if (first < 0) first = int(p);
        ++differing;
      }
    EXPECT_EQ(differing, 0) << c.what << ": first difference at pixel " << first;
  }

  EXPECT_FALSE(gdi.relocated);
  EXPECT_TRUE(d2d.relocated);
  ASSERT_EQ(gdi.scene.size(), std::size_t(kSceneW) * kSceneH);
  EXPECT_EQ(CompareImages("scene", gdi.scene, d2d.scene, kSceneW), 0);
  EXPECT_EQ(CompareImages("exported", gdi.exported, d2d.exported, kSceneW), 0);
  EXPECT_EQ(CompareImages("presented", gdi.presented, d2d.presented, kSceneW), 0);
  // Reads, export and presentation agree with each other too.
  EXPECT_EQ(gdi.exported, gdi.scene);
  for (std::size_t i = 0; i < gdi.scene.size() && i < d2d.presented.size(); ++i) {
    if (d2d.presented[i] != (gdi.scene[i] & 0x00FFFFFFu)) {
      ADD_FAILURE() << "presented pixel " << i << " is not the stored colour";
      break;
    }
  }
  // The neighbour was never drawn on: it holds what was painted, under both drivers.
  for (const Outcome* run : {&gdi, &d2d}) {
    ASSERT_EQ(run->neighbour.size(), std::size_t(kNeighbourW) * kSceneH);
    for (int y = 0; y < kSceneH; ++y)
      for (int x = 0; x < kNeighbourW; ++x)
        ASSERT_EQ(run->neighbour[std::size_t(y) * kNeighbourW + x], NeighbourPattern(x, y));
  }

  // The wide-shrink reproducer: both drivers write column 942 (a window of columns 941 to 943)
  // and only that column; "the same" must not mean "nothing" for either.
  const std::size_t at942 = std::size(kCases) - 3;
  ASSERT_STREQ(kCases[at942].what, "41x3 into 1x16 at x = 942");
  for (const Outcome* run : {&gdi, &d2d}) {
    const std::vector<std::uint32_t>& window = run->windows[at942];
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
