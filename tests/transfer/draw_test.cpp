// Drawing between images under both drivers. The destination is a 64 x 64 image walled in on all
// eight sides by other images of one 192 x 192 SuperBuffer; after every drawing each pixel of that
// buffer outside the destination must be as it was, and each pixel inside must match a model.
#include <algorithm>
#include <functional>
#include <vector>

#include "imagecore/imagecore_internal.h"
#include "imagecore/support.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

using test::BufferAt;
using test::Rgba;

// Draws into the middle cell of a 3 x 3 grid of images and compares pixels with a model worked out
// in the test. SetUp builds the grid, paints it and records it in before_; the table tests then
// repaint the grid, draw, and let ExpectDestination read the whole buffer back. The pattern here
// depends on the position, so a block taken from the wrong offset shows up. Other tests set layer
// fields, share a buffer between source and destination, or draw an image into itself. The last
// test needs no grid and makes the relocation fail under Direct2D.
std::uint32_t SourcePixel(int x, int y) { return Rgba(x * 3 + 1, y * 5 + 2, (x + y) & 0xFF, 255); }

class Drawing : public test::DriverTest {
 protected:
  void SetUp() override {
    test::DriverTest::SetUp();
    SuperBuffer* first = BufferAt(0);
    // With the first buffer disabled, the nine cells below have to go into wall_.
    first->enabled = 0;
    {
      // The lock covers the making and enabling of the buffer and is released before any image is
      // created.
      SuperBufferLock lock;
      wall_ = CreateSuperBuffer(192, 192);
      ASSERT_NE(wall_, nullptr);
      wall_->enabled = 1;
    }
    // Nine 64 x 64 cells fill 192 x 192 exactly. The one at (64, 64) has a neighbour on each side
    // and corner; the rest are kept in creation order.
    for (int i = 0; i < 9; ++i) {
      BufferImage* cell = CreateBufferImage(64, 64);
      ASSERT_EQ(cell->node->buffer, wall_);
      if (cell->node->rect.left == 64 && cell->node->rect.top == 64) dst_ = cell;
      else neighbours_.push_back(cell);
    }
    ASSERT_NE(dst_, nullptr);
    first->enabled = 1;
    wall_->enabled = 0;  // sources go elsewhere
    src_ = CreateBufferImage(64, 48);
    wall_->enabled = 1;
    ASSERT_NE(src_->node->buffer, wall_);
    test::PaintImage(src_, SourcePixel);
    // Painted after the images are placed, then recorded as the baseline. Tests that repaint must
    // pass the same 17, or before_ no longer describes the buffer.
    test::PaintBuffer(*wall_, 17);
    before_ = test::ReadBuffer(*wall_);
  }

  // Takes coordinates of dst_, not of the buffer: Before(0, 0) reads index 64 * 192 + 64 = 12352.
  std::uint32_t Before(int x, int y) const {
    return before_[std::size_t(64 + y) * 192 + 64 + x];
  }

  // Checks the whole wall buffer: outside dst as before, inside as `model(x, y)` says.
  void ExpectDestination(const std::function<std::uint32_t(int, int)>& model, int tolerance = 0) {
    const std::vector<std::uint32_t> after = test::ReadBuffer(*wall_);
    int bad = 0;
    // Stops after five bad pixels, so that one misplaced block doesn't report thousands.
    for (int y = 0; y < 192 && bad < 5; ++y) {
      for (int x = 0; x < 192 && bad < 5; ++x) {
        const std::uint32_t got = after[std::size_t(y) * 192 + x];
        const bool inside = x >= 64 && x < 128 && y >= 64 && y < 128;
        const std::uint32_t want = inside ? model(x - 64, y - 64) : before_[std::size_t(y) * 192 + x];
        bool same = got == want;
        // The tolerance applies inside the destination alone; a pixel outside must match exactly.
        // Channels are compared one by one, because a difference of 1 in the top byte is huge in
        // the whole number.
        if (!same && inside && tolerance > 0) {
          same = true;
          for (int shift = 0; shift < 32; shift += 8) {
            const int d = int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF);
            same = same && std::abs(d) <= tolerance;
          }
        }
        if (!same) {
          ++bad;
          ADD_FAILURE() << (inside ? "destination" : "outside") << " pixel (" << x << ", " << y
                        << ") is " << std::hex << got << ", want " << want;
        }
      }
    }
  }

  SuperBuffer* wall_ = nullptr;
  BufferImage* dst_ = nullptr;
  BufferImage* src_ = nullptr;
  std::vector<BufferImage*> neighbours_;
  std::vector<std::uint32_t> before_;
};

// A case that draws nothing has w and h of 0, so the model's test `i < c.w` fails everywhere and
// the whole destination must be unchanged.
struct CopyCase {
  const char* what;
  int sourceX, sourceY, width, height, destX, destY;
  // The block that lands: from (fromX, fromY) of the source to (toX, toY), w x h.
  int fromX, fromY, toX, toY, w, h;
};

// Expected blocks follow from a 64 x 48 source and a 64 x 64 destination. From (10, 10), size 0
// leaves 54 x 38. A destX of -4 drops four source columns, so 16 of 20 land, starting at column 4.
// At (50, -6), 30 x 20 keeps 64 - 50 = 14 columns and 20 - 6 = 14 rows. A negative sourceX is
// different: it becomes 0 and the width stays 20.
const CopyCase kCopies[] = {
    {"zero sizes reach the source edges", 10, 10, 0, 0, 0, 0, 10, 10, 0, 0, 54, 38},
    {"negative sourceX starts at column 0", -5, 0, 20, 10, 3, 4, 0, 0, 3, 4, 20, 10},
    {"negative destX cuts the source", 0, 0, 20, 10, -4, 0, 4, 0, 0, 0, 16, 10},
    {"negative destY cuts the source", 0, 0, 30, 20, 50, -6, 0, 6, 50, 0, 14, 14},
    {"past the right and bottom edges", 0, 0, 0, 0, 30, 40, 0, 0, 30, 40, 34, 24},
    {"oversized width is cut to the source", 40, 0, 500, 8, 0, 0, 40, 0, 0, 0, 24, 8},
    {"negative width draws nothing", 0, 0, -3, 10, 0, 0, 0, 0, 0, 0, 0, 0},
    {"sourceX past the source draws nothing", 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"wholly right of the destination", 0, 0, 10, 10, 64, 0, 0, 0, 0, 0, 0, 0},
    {"wholly left of the destination", 0, 0, 10, 10, -10, 0, 0, 0, 0, 0, 0, 0},
    {"huge coordinates draw nothing", 0, 0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN,
     0, 0, 0, 0, 0, 0},
};

TEST_P(Drawing, UnscaledCopyCases) {
  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(c.what);
    // Removes the block left by the previous case, so that Before holds again.
    test::PaintBuffer(*wall_, 17);
    EXPECT_EQ(DrawBufferImage(src_, c.sourceX, c.sourceY, c.width, c.height, dst_, c.destX, c.destY),
              0);
    ExpectDestination([&](int x, int y) {
      const int i = x - c.toX, j = y - c.toY;
      if (i >= 0 && j >= 0 && i < c.w && j < c.h) return SourcePixel(c.fromX + i, c.fromY + j);
      return Before(x, y);
    });
  }
}

// A missing image gives 0, the same result as a completed drawing, so the return value alone
// doesn't tell whether pixels were written.
TEST_P(Drawing, MissingImagesDrawNothing) {
  EXPECT_EQ(DrawBufferImage(nullptr, 0, 0, 0, 0, dst_, 0, 0), 0);
  EXPECT_EQ(DrawBufferImage(src_, 0, 0, 0, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(DrawBufferImageStretched(nullptr, 0, 0, -1, -1, dst_, 0, 0, -1, -1, 255), 0);
  EXPECT_EQ(DrawBufferImageStretched(src_, 0, 0, -1, -1, nullptr, 0, 0, -1, -1, 255), 0);
  ExpectDestination([&](int x, int y) { return Before(x, y); });
}

struct StretchCase {
  const char* what;
  int sourceX, sourceY, sourceWidth, sourceHeight, destX, destY, destWidth, destHeight;
  // Destination pixel (x, y) inside [x0, x1) x [y0, y1) takes source (sx(x), sy(y)).
  int x0, y0, x1, y1;
  // Both take coordinates of the destination image, not of the box. They may be null when the box
  // is empty, since they are then not called.
  std::function<int(int)> sx, sy;
};

// In the first case destination column 0 lies 10 pixels into a box that starts at -10, which at
// double size is source column 5; hence 5 + x / 2. In the second, 48 rows from y = 7 end at 55,
// while the 64 columns from x = 5 are cut at 64.
TEST_P(Drawing, StretchedOpaqueCases) {
  const StretchCase cases[] = {
      {"right half of 10 x 10 doubled at (-10, 0)", 0, 0, 10, 10, -10, 0, 20, 20, 0, 0, 10, 20,
       [](int x) { return 5 + x / 2; }, [](int y) { return y / 2; }},
      {"all sizes -1 draw 1:1", 0, 0, -1, -1, 5, 7, -1, -1, 5, 7, 64, 55,
       [](int x) { return x - 5; }, [](int y) { return y - 7; }},
      {"cut at the right and bottom edges", 0, 0, 10, 10, 54, 54, 20, 20, 54, 54, 64, 64,
       [](int x) { return (x - 54) / 2; }, [](int y) { return (y - 54) / 2; }},
      // Sampling at pixel centres: (x + 0.5) * 3 lies well inside source column 3x + 1.
      {"shrunk to a third", 0, 0, 63, 48, 0, 0, 21, 16, 0, 0, 21, 16,
       [](int x) { return x * 3 + 1; }, [](int y) { return y * 3 + 1; }},
      {"zero destination width draws nothing", 0, 0, 10, 10, 0, 0, 0, 10, 0, 0, 0, 0, nullptr,
       nullptr},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::PaintBuffer(*wall_, 17);
    BeginBufferDraw();
    EXPECT_EQ(DrawBufferImageStretched(src_, c.sourceX, c.sourceY, c.sourceWidth, c.sourceHeight,
                                       dst_, c.destX, c.destY, c.destWidth, c.destHeight, 255),
              0);
    EndBufferDraw();
    ExpectDestination([&](int x, int y) {
      if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) return SourcePixel(c.sx(x), c.sy(y));
      return Before(x, y);
    });
  }
}

// Premultiplied source over destination with constant alpha; only the low byte of alpha counts.
TEST_P(Drawing, StretchedBlendUsesSourceAlphaTimesConstantAlpha) {
  // Alpha runs from 40 to 239 and the colours are 3/4, 1/2 and 1/5 of it, so none exceeds its
  // alpha, as premultiplied pixels require.
  auto soft = [](int x, int y) {
    const int a = 40 + (x * 7 + y * 3) % 200;
    return Rgba(a * 3 / 4, a / 2, a / 5, a);
  };
  test::PaintImage(src_, soft);
  // 256 has a low byte of 0 and must leave the destination as it was; 0x1FF must act like 255.
  for (int alpha : {255, 128, 256, 0x1FF}) {
    SCOPED_TRACE(alpha);
    test::PaintBuffer(*wall_, 17);
    BeginBufferDraw();
    DrawBufferImageStretched(src_, 0, 0, -1, -1, dst_, 0, 0, -1, -1, alpha);
    EndBufferDraw();
    const double k = (alpha & 0xFF) / 255.0;
    ExpectDestination(
        [&](int x, int y) {
          // The source has 48 rows, so the destination's last 16 stay untouched.
          if (y >= 48) return Before(x, y);
          const std::uint32_t s = soft(x, y), d = Before(x, y);
          const double sa = (s >> 24) / 255.0 * k;
          std::uint32_t out = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            // With alpha 128, k is about 0.502. A source red of 150 at source alpha 200 gives sa
            // of about 0.394; over a red of 100 that is 75.3 + 60.6 = 135.9, stored as 136. The
            // cap at 255 keeps a channel from spilling into the next byte, and the tolerance of 1
            // allows for different rounding.
            const double v = ((s >> shift) & 0xFF) * k + ((d >> shift) & 0xFF) * (1.0 - sa);
            out |= std::uint32_t(std::min(255.0, v + 0.5)) << shift;
          }
          return out;
        },
        1);
  }
}

// The layer rule, with the layer fields set by hand.
TEST_P(Drawing, LayerRuleSkipsOrRedirectsIntoTheCache) {
  // The cache is another cell of the wall with the same 64 x 64 size, so cache and destination
  // coordinates match one to one.
  BufferImage* cache = neighbours_[0];
  const std::vector<std::uint32_t> cacheBefore = [&] {
    std::vector<std::uint32_t> v;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) v.push_back(GetBufferImagePixel(cache, x, y));
    return v;
  }();
  dst_->layers.push_back(Layer{nullptr, 20, 20, 20, 20, 0});
  dst_->layerCache = cache;
  dst_->layerBounds = win::RECT{20, 20, 40, 40};

  BeginBufferDraw();
  // Wholly left of the bounds (0 + 10 < 20), and wholly right of them (41 > 40).
  EXPECT_EQ(DrawBufferImageStretched(src_, 0, 0, 10, 10, dst_, 0, 0, 10, 10, 255), 1);
  EXPECT_EQ(DrawBufferImageStretched(src_, 0, 0, -1, -1, dst_, 41, 0, 4, 4, 255), 1);
  // Result 1 means the drawing was skipped, and a skipped drawing must not mark the layers dirty.
  EXPECT_EQ(dst_->layersDirty, 0);
  // A width of -1 counts as the source's 64 before the comparison: -30 + 64 reaches the bounds.
  EXPECT_EQ(DrawBufferImageStretched(src_, 0, 0, -1, -1, dst_, -30, 0, -1, -1, 255), 0);
  // This scales 4 x 4 by 8 across and 6 down, covering x 15 to 46 and y 30 to 53.
  EXPECT_EQ(DrawBufferImageStretched(src_, 0, 0, 4, 4, dst_, 15, 30, 32, 24, 255), 0);
  EndBufferDraw();
  EXPECT_EQ(dst_->layersDirty, 1);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::uint32_t want = cacheBefore[std::size_t(y) * 64 + x];
      // The later drawing is tested first because it lies over the earlier one. At (20, 30) the
      // cache holds SourcePixel(0, 0); at (0, 0) it holds column 30 of the source, as that drawing
      // began at -30.
      if (x >= 15 && x < 47 && y >= 30 && y < 54) want = SourcePixel((x - 15) / 8, (y - 30) / 6);
      else if (x < 34 && y < 48) want = SourcePixel(x + 30, y);
      ASSERT_EQ(GetBufferImagePixel(cache, x, y), want) << x << ", " << y;
    }
  }
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(GetBufferImagePixel(dst_, x, y), Before(x, y));
  // The unscaled copy ignores layers and writes the destination itself.
  DrawBufferImage(src_, 0, 0, 8, 8, dst_, 0, 0);
  EXPECT_EQ(GetBufferImagePixel(dst_, 3, 3), SourcePixel(3, 3));
  // Undoes the fields set by hand, so that dst_ no longer refers to a neighbour as its cache.
  dst_->layers.clear();
  dst_->layerCache = nullptr;
}

// Images of one buffer: Direct2D moves the source out first, GDI draws directly.
TEST_P(Drawing, SharedBufferSourceIsRelocatedOnlyUnderDirect2D) {
  BufferImage* neighbour = neighbours_[2];
  // Kept to check after the move that the old place has no owner any more.
  BufferNode* oldNode = neighbour->node;
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) pixels.push_back(GetBufferImagePixel(neighbour, x, y));

  EXPECT_EQ(DrawBufferImage(neighbour, 0, 0, 0, 0, dst_, 0, 0), 0);
  if (IsDirect2D()) {
    EXPECT_NE(neighbour->node->buffer, wall_);
    EXPECT_EQ(neighbour->node->owner, neighbour);
    EXPECT_EQ(oldNode->owner, nullptr);
    // The move must leave wall_ open for new images.
    EXPECT_EQ(wall_->enabled, 1);
  } else {
    EXPECT_EQ(neighbour->node, oldNode);
  }
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(GetBufferImagePixel(neighbour, x, y), pixels[std::size_t(y) * 64 + x]);
      ASSERT_EQ(GetBufferImagePixel(dst_, x, y), pixels[std::size_t(y) * 64 + x]);
    }
  }
  // Apart now: a second drawing moves nothing.
  BufferNode* placed = neighbour->node;
  BeginBufferDraw();
  DrawBufferImageStretched(neighbour, 0, 0, -1, -1, dst_, 0, 0, -1, -1, 255);
  EndBufferDraw();
  EXPECT_EQ(neighbour->node, placed);
}

// Drawing an image into itself gives the result of an in-place GDI blit under both drivers.
TEST_P(Drawing, ImageIntoItself) {
  test::PaintImage(dst_, SourcePixel);
  // Source and target overlap: (25, 20) takes the old (15, 15), which is itself overwritten. A
  // copy that read pixels already written would fail here.
  DrawBufferImage(dst_, 0, 0, 20, 20, dst_, 10, 5);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool moved = x >= 10 && x < 30 && y >= 5 && y < 25;
      ASSERT_EQ(GetBufferImagePixel(dst_, x, y), moved ? SourcePixel(x - 10, y - 5) : SourcePixel(x, y))
          << x << ", " << y;
    }
  }
  test::PaintImage(dst_, SourcePixel);
  BeginBufferDraw();
  // These boxes don't overlap, so this checks scaling within one image.
  DrawBufferImageStretched(dst_, 0, 0, 8, 8, dst_, 32, 32, 16, 16, 255);
  EndBufferDraw();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool drawn = x >= 32 && x < 48 && y >= 32 && y < 48;
      ASSERT_EQ(GetBufferImagePixel(dst_, x, y),
                drawn ? SourcePixel((x - 32) / 2, (y - 32) / 2) : SourcePixel(x, y))
          << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Drawing, ::testing::Values(DriverGDI, DriverDirect2D),
                         test::DriverName);

// When the relocating allocation fails nothing is drawn and the source stays where it was.
TEST(DrawingDirect2D, FailedRelocationDrawsNothing) {
  win::ResetReportedVersion();
  ASSERT_EQ(StartImageSubSystem(DriverDirect2D), DriverDirect2D);
  // Two small images made in a row land in the same buffer, which is what makes Direct2D want to
  // move the source.
  BufferImage* a = CreateBufferImage(16, 16);
  BufferImage* b = CreateBufferImage(16, 16);
  test::PaintImage(a, [](int, int) { return Rgba(1, 2, 3, 255); });
  ClearBufferImage(b);
  BufferNode* node = a->node;
  const D2DRef saved = imageSubSystem.d2dTarget;
  imageSubSystem.d2dTarget = 0;  // no new SuperBuffer can be made
  DrawBufferImage(a, 0, 0, 0, 0, b, 0, 0);
  // Put back before the pixel reads below, so that the failure is limited to the one drawing.
  imageSubSystem.d2dTarget = saved;
  EXPECT_EQ(a->node, node);
  EXPECT_EQ(node->owner, a);
  // The failed attempt must not leave an extra buffer behind, nor, as the next check shows, the
  // shared one disabled.
  EXPECT_EQ(imageSubSystem.superBuffers.size(), 1u);
  EXPECT_EQ(BufferAt(0)->enabled, 1);
  EXPECT_EQ(GetBufferImagePixel(b, 4, 4), 0u);
  EXPECT_EQ(GetBufferImagePixel(a, 4, 4), Rgba(1, 2, 3, 255));
}

}  // namespace
}  // namespace qv
