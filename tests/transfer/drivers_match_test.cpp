// The same sequence of operations under GDI and under Direct2D must leave the same pixels: create,
// clear, fills, an unscaled copy, stretched blends at several alphas (with a relocation under
// Direct2D, since source and destination start in one buffer), pixel reads, the exported bitmap
// and the presented colours. Only 1:1 and whole-number enlargements are compared here: they
// sample no pixel on a boundary between two source pixels (offsets stay even, so clipping a
// doubled drawing keeps whole source pixels).
#include <vector>

#include "imagecore/support.h"
#include "import/import.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

using test::Rgba;

struct Stretch {
  const char* what;
  int sourceX, sourceY, sourceWidth, sourceHeight, destX, destY, destWidth, destHeight;
};

const Stretch kStretches[] = {
    {"whole source 1:1 (sizes -1)", 0, 0, -1, -1, 5, 6, -1, -1},
    {"part 1:1", 3, 2, 20, 10, 40, 30, 20, 10},
    {"doubled", 0, 0, 20, 15, 10, 5, 40, 30},
    {"tripled across, doubled down", 2, 3, 10, 8, 4, 4, 30, 16},
    {"doubled from a negative offset", 0, 0, 20, 20, -10, -8, 40, 40},
    {"doubled past the right and bottom edges", 4, 4, 20, 20, 70, 60, 40, 40},
    {"1:1 past every edge", 0, 0, 40, 30, -10, 60, 120, 30},
    {"quadrupled single pixel column", 7, 0, 1, 30, 50, 0, 4, 120},
};

// Premultiplied, alpha from 0 to 255 across the image, colours never above alpha.
std::uint32_t SourcePixel(int x, int y) {
  const std::uint32_t a = std::uint32_t((x * 7 + y * 11) % 256);
  return Rgba((x * 13) % (a + 1), (y * 29) % (a + 1), ((x + y) * 5) % (a + 1), a);
}

std::uint32_t NeighbourPixel(int x, int y) { return Rgba(x, y, 200, 255); }

// What one run leaves behind under one driver.
struct Outcome {
  std::vector<std::uint32_t> pixels;     // GetBufferImagePixel over the destination
  std::vector<std::uint32_t> neighbour;  // the image beside it in the same buffer
  std::vector<std::uint32_t> exported;   // BufferImageToBitmap of the destination
  std::vector<std::uint32_t> presented;  // DrawBufferImageToDC: colour channels
  bool relocated = false;
};

constexpr int kW = 96, kH = 80;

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

Outcome RunSequence(std::int32_t driver, const Stretch& c) {
  Outcome out;
  win::ResetReportedVersion();
  if (StartImageSubSystem(driver) != driver) return out;
  BufferImage* dst = CreateBufferImage(kW, kH);
  BufferImage* neighbour = CreateBufferImage(32, kH);
  BufferImage* src = CreateBufferImage(40, 30);
  if (!dst || !neighbour || !src) return out;
  SuperBuffer* const shared = dst->node->buffer;
  test::PaintImage(src, SourcePixel);
  test::PaintImage(neighbour, NeighbourPixel);
  test::PaintImage(dst, [](int x, int y) { return Rgba(x, y, 1, 255); });

  ClearBufferImage(dst);
  BeginBufferDraw();
  FillBufferImageRect(dst, 4, 4, 50, 40, 0xFF3366CCu);            // opaque: replaces
  FillBufferImageRect(dst, 30, 20, 60, 50, 0x64FF8000u);          // alpha 100: blends
  FillBufferImageRect(dst, -20, 70, 500, 500, 0x00FFFFFFu);       // alpha 0: keeps
  DrawBufferImage(src, 5, 5, 20, 20, dst, 60, 50);                // unscaled, cut at the edges
  const int alphas[] = {255, 200, 128, 37, 0x1FF};
  for (int k = 0; k < 5; ++k) {
    DrawBufferImageStretched(src, c.sourceX, c.sourceY, c.sourceWidth, c.sourceHeight, dst, c.destX + 2 * k,
                             c.destY + 2 * k, c.destWidth, c.destHeight, alphas[k]);
  }
  EndBufferDraw();
  out.relocated = src->node->buffer != shared;

  out.pixels = ImagePixels(dst);
  out.neighbour = ImagePixels(neighbour);
  win::HBITMAP exported = BufferImageToBitmap(dst);
  out.exported = BitmapPixels(exported, kW, kH);
  win::DeleteObject(exported);

  win::HBITMAP screen = test::MakeDib(kW, kH, std::vector<std::uint32_t>(std::size_t(kW) * kH, 0x5A5A5A5Au));
  win::HDC dc = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, screen);
  DrawBufferImageToDC(dst, dc);
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  // GDI hands the stored alpha on, Direct2D draws over opaque black: only colours compare.
  for (std::uint32_t p : BitmapPixels(screen, kW, kH)) out.presented.push_back(p & 0x00FFFFFFu);
  win::DeleteObject(screen);
  return out;
}

// Reports the first few differing pixels of two images of kW columns.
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

TEST(DriversMatch, SameSequenceSamePixels) {
  for (const Stretch& c : kStretches) {
    SCOPED_TRACE(c.what);
    const Outcome gdi = RunSequence(DriverGDI, c);
    const Outcome d2d = RunSequence(DriverDirect2D, c);
    ASSERT_EQ(gdi.pixels.size(), std::size_t(kW) * kH);
    ASSERT_EQ(d2d.pixels.size(), std::size_t(kW) * kH);
    EXPECT_FALSE(gdi.relocated);
    EXPECT_TRUE(d2d.relocated);
    EXPECT_EQ(CompareImages("read", gdi.pixels, d2d.pixels, kW), 0);
    EXPECT_EQ(CompareImages("neighbour", gdi.neighbour, d2d.neighbour, 32), 0);
    EXPECT_EQ(CompareImages("exported", gdi.exported, d2d.exported, kW), 0);
    EXPECT_EQ(CompareImages("presented", gdi.presented, d2d.presented, kW), 0);
    // Reads, export and presentation agree with each other too.
    EXPECT_EQ(gdi.exported, gdi.pixels);
    for (std::size_t i = 0; i < gdi.pixels.size() && i < d2d.presented.size(); ++i) {
      if (d2d.presented[i] != (gdi.pixels[i] & 0x00FFFFFFu)) {
        ADD_FAILURE() << "presented pixel " << i << " is not the stored colour";
        break;
      }
    }
  }
  // The neighbour was never drawn on: it holds what was painted.
  const Outcome last = RunSequence(DriverDirect2D, kStretches[0]);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(last.neighbour[std::size_t(y) * 32 + x], NeighbourPixel(x, y));
}

}  // namespace
}  // namespace qv
