// Scaled blends and block copies between surfaces: clipping, sampling, overlap and row layouts.
#include <gtest/gtest.h>

#include <algorithm>

#include "canvas.h"
#include "pixels/blend.h"
#include "pixels/over.h"
#include "pixels/sampler.h"

namespace {

using pixeltest::Canvas;

// The source index is the pixel holding the centre of each box pixel, floor((i + 0.5) * source /
// box). For 70 into 30 the centres fall at 1.17, 3.5, 5.83, 8.17 and 10.5, giving 1, 3, 5, 8, 10.
TEST(Sampler, PicksThePixelUnderEachCentre) {
  struct Case {
    std::int32_t source;
    std::int64_t box;
    std::vector<std::int32_t> want;
  };
  const Case cases[] = {
      {2, 4, {0, 0, 1, 1}},         // doubling repeats
      {3, 2, {0, 2}},               // centres at 0.75 and 2.25
      {4, 2, {1, 3}},               // a centre on a boundary takes the pixel to its right
      {1, 3, {0, 0, 0}},
      {70, 30, {1, 3, 5, 8, 10}},   // first five of a non-integer shrink
      {16, 1, {8}},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> got(c.want.size());
    // The count comes from the expected list, so a case may check just the start of a box.
    pixels::SampleSpan(c.source, c.box, 0, std::int32_t(got.size()), got.data());
    EXPECT_EQ(got, c.want) << c.source << " into " << c.box;
  }
}

TEST(Sampler, SpansAgreeWithTheClosedFormAnywhereInTheBox) {
  std::mt19937 rng(77);
  for (int round = 0; round < 2000; ++round) {
    const std::int32_t source = 1 + std::int32_t(rng() % 3000);
    const std::int64_t box = 1 + std::int64_t(rng() % 3000);
    const std::int64_t first = std::int64_t(rng() % std::uint64_t(box));
    // At least one pixel remains because first < box, and the cut at the box end keeps first + i
    // inside it: box 100 with first 90 leaves at most 10.
    const auto count = std::int32_t(std::min<std::int64_t>(box - first, 1 + rng() % 64));
    std::vector<std::int32_t> span(std::size_t(count), 0);
    pixels::SampleSpan(source, box, first, count, span.data());
    for (std::int32_t i = 0; i < count; ++i) {
      ASSERT_EQ(span[std::size_t(i)], pixels::SampleIndex(first + i, source, box))
          << source << " into " << box << " from " << first;
      // Even the last centre, (box - 0.5) * source / box, lies below source, so an index equal to
      // source would read past the row.
      ASSERT_LT(span[std::size_t(i)], source);
    }
  }
}

// The blend as one pixel at a time would draw it: clip, sample, blend.
void ModelBlend(Canvas& dst, const geo::Rect& box, Canvas& src, int sx, int sy, int sw, int sh,
                std::uint8_t alpha) {
  // Pixels() drops padding and puts the top row first, which is why the lookup below can index by
  // plain width.
  const std::vector<std::uint32_t> source = src.Pixels();  // read before writing (one surface)
  for (std::int64_t y = box.top; y < box.bottom; ++y)
    for (std::int64_t x = box.left; x < box.right; ++x) {
      // Clipping skips pixels but leaves the sampling origin at the box's unclipped corner: with
      // box.left at -30, column 0 samples box position 30, not 0.
      if (x < 0 || y < 0 || x >= dst.surface.width || y >= dst.surface.height) continue;
      const int u = sx + pixels::SampleIndex(x - box.left, sw, box.Width());
      const int v = sy + pixels::SampleIndex(y - box.top, sh, box.Height());
      std::uint32_t& d = dst.At(int(x), int(y));
      d = pixels::OverPixel(source[std::size_t(v) * std::size_t(src.surface.width) + std::size_t(u)],
                            d, alpha);
    }
}

// The kernel draws on a padded, possibly bottom-up surface while the model draws on a compact
// copy, so layout mistakes show up as differing pixels. Every fourth round uses one surface as
// both source and destination.
TEST(BlendNearest, MatchesThePixelModelForClippedScaledAndOverlappingBoxes) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 400; ++round) {
    const bool oneSurface = round % 4 == 0;
    const int dw = 20 + int(rng() % 40), dh = 20 + int(rng() % 40);
    Canvas dst(dw, dh, int(rng() % 3), rng() % 2 == 0), ref(dw, dh);
    Canvas other(30, 30), otherRef(30, 30);
    pixeltest::Scribble(dst, rng);
    Canvas& src = oneSurface ? dst : other;
    // The model's source must alias its destination exactly when the kernel's does, or the two
    // would see different overlaps.
    Canvas& srcRef = oneSurface ? ref : otherRef;
    if (!oneSurface) pixeltest::Scribble(other, rng);
    ref.Load(dst.Pixels());
    otherRef.Load(other.memory);
    const int sw = 1 + int(rng() % std::uint32_t(src.surface.width));
    const int sh = 1 + int(rng() % std::uint32_t(src.surface.height));
    // Offsets are drawn after sizes so the source rectangle stays inside its surface; one reaching
    // outside is refused with false, which would fail the assertion below.
    const int sx = int(rng() % std::uint32_t(src.surface.width - sw + 1));
    const int sy = int(rng() % std::uint32_t(src.surface.height - sh + 1));
    // Left and top run from -30 to 49 and sizes from 1 to 70, so boxes may cross any edge or miss
    // the destination entirely. A miss still has to return true.
    const geo::Rect box = geo::Rect::FromSize(std::int64_t(rng() % 80) - 30, std::int64_t(rng() % 80) - 30,
                                              1 + std::int64_t(rng() % 70), 1 + std::int64_t(rng() % 70));
    const auto alpha = std::uint8_t(rng());
    ASSERT_TRUE(pixels::BlendNearest(dst.surface, box, src.surface,
                                     geo::Rect::FromSize(sx, sy, sw, sh), alpha));
    ModelBlend(ref, box, srcRef, sx, sy, sw, sh, alpha);
    ASSERT_EQ(dst.Pixels(), ref.memory) << "round " << round;
  }
}

// The return value separates two ways of drawing nothing: true for a valid box that clips away,
// false for arguments that are refused.
TEST(BlendNearest, FarBoxesAndBadSourcesDrawNothing) {
  Canvas dst(8, 8), src(4, 4);
  std::mt19937 rng(5);
  pixeltest::Scribble(src, rng);
  pixeltest::Scribble(dst, rng);
  const std::vector<std::uint32_t> before = dst.memory;
  const std::int64_t huge = std::int64_t(1) << 40;
  const geo::Rect whole(0, 0, 4, 4);
  using geo::Rect;
  EXPECT_TRUE(pixels::BlendNearest(dst.surface, Rect::FromSize(huge, 0, 4, 4), src.surface, whole, 255));
  const std::int64_t int32Range = std::int64_t(1) << 31;
  EXPECT_TRUE(pixels::BlendNearest(dst.surface, Rect(-int32Range, 0, -8, 4), src.surface, whole, 255));
  // This box does cover the destination, but its width of 2^40 + 8 is beyond the 32-bit range, so
  // it is refused rather than clipped.
  EXPECT_FALSE(pixels::BlendNearest(dst.surface, Rect(-huge, 0, 8, 4), src.surface, whole, 255));
  // Rect takes edges, not sizes: right edge 5 is one past the 4-pixel source. The next line fails
  // on the left edge, and the last two calls have zero width.
  EXPECT_FALSE(pixels::BlendNearest(dst.surface, whole, src.surface, Rect(1, 0, 5, 4), 255));
  EXPECT_FALSE(pixels::BlendNearest(dst.surface, whole, src.surface, Rect(-1, 0, 1, 2), 255));
  EXPECT_FALSE(pixels::BlendNearest(dst.surface, Rect(0, 0, 0, 4), src.surface, whole, 255));
  EXPECT_FALSE(pixels::BlendNearest(dst.surface, whole, src.surface, Rect(2, 2, 2, 4), 255));
  // One comparison covers all the calls above, since none of them may write a pixel.
  EXPECT_EQ(dst.memory, before);
}

TEST(CopyPixels, MatchesPixmanSourceCopiesForEveryRowLayout) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
    // Equal widths without padding make the whole block one run of memory.
    const bool contiguous = round % 3 == 0;
    const bool bottomUp = rng() % 2 == 0;
    const int sw = contiguous ? w : w + int(rng() % 10), dw = contiguous ? w : w + int(rng() % 10);
    Canvas src(sw, h + 5, contiguous ? 0 : int(rng() % 3), bottomUp);
    Canvas dst(dw, h + 5, contiguous ? 0 : int(rng() % 3), bottomUp);
    Canvas ref(dw, h + 5);
    pixeltest::Scribble(src, rng);
    pixeltest::Scribble(dst, rng);
    ref.Load(dst.Pixels());
    const int sx = contiguous ? 0 : int(rng() % std::uint32_t(sw - w + 1));
    const int dx = contiguous ? 0 : int(rng() % std::uint32_t(dw - w + 1));
    // Both surfaces have h + 5 rows, so starts from 0 to 5 keep the block inside.
    const int sy = int(rng() % 6), dy = int(rng() % 6);
    pixels::CopyPixels(dst.surface, dx, dy, src.surface, sx, sy, w, h);
    pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, ref.image, sx, sy, 0, 0, dx, dy, w, h);
    ASSERT_EQ(dst.Pixels(), ref.memory) << "round " << round;
  }
}

TEST(CopyPixels, OverlappingBlocksOfOneSurfaceMoveAsIfCopiedFirst) {
  // Each shift is smaller than the 8x8 block, so source and target overlap, and from (6, 6) they
  // stay within 20x20. Moving down by 2, a plain top-to-bottom copy would overwrite row 8 before
  // reading it.
  const std::pair<int, int> moves[] = {{3, 2}, {-3, -2}, {0, 4}, {0, -4}, {5, 0}, {-5, 0}};
  for (auto [mx, my] : moves) {
    Canvas c(20, 20);
    std::mt19937 rng(7);
    pixeltest::Scribble(c, rng);
    std::vector<std::uint32_t> want = c.memory;
    const int sx = 6, sy = 6, w = 8, h = 8;
    // Reads come from the still untouched canvas and writes go to a separate vector, so overlap
    // cannot affect the expected result.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        want[std::size_t(sy + my + y) * 20 + std::size_t(sx + mx + x)] =
            c.memory[std::size_t(sy + y) * 20 + std::size_t(sx + x)];
    pixels::CopyPixels(c.surface, sx + mx, sy + my, c.surface, sx, sy, w, h);
    EXPECT_EQ(c.memory, want) << mx << "," << my;
  }
}

TEST(BlendOverBackdrop, EqualsFillingThenBlendingWithPixman) {
  std::mt19937 rng(7);
  const std::uint32_t backdrops[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF336699u};
  const std::uint8_t alphas[] = {255, 128, 1, 0};
  for (int round = 0; round < 96; ++round) {
    // Backdrop changes each round and alpha every third, so 12 rounds cover every pairing; round 7
    // gives white with alpha 1.
    const std::uint32_t backdrop = backdrops[round % 3];
    const std::uint8_t alpha = alphas[(round / 3) % 4];
    const int w = 1 + int(rng() % 37), h = 1 + int(rng() % 9);
    const bool bottomUp = round % 2 == 1;
    Canvas src(w + 3, h + 2, int(rng() % 3), bottomUp);
    // Source and destination get opposite row orders, so their row steps differ in sign.
    Canvas dst(w + 4, h + 3, int(rng() % 3), !bottomUp);
    Canvas ref(w + 4, h + 3);
    pixeltest::Scribble(src, rng);
    pixeltest::Scribble(dst, rng);
    ref.Load(dst.Pixels());
    const int sx = int(rng() % 4), sy = int(rng() % 3), dx = int(rng() % 5), dy = int(rng() % 4);
    pixels::BlendOverBackdrop(dst.surface, dx, dy, src.surface, sx, sy, w, h, alpha, backdrop);

    // Pixman colours have 16 bits per channel; multiplying by 257 repeats the byte, so 0x66
    // becomes 0x6666 and 0xFF becomes 0xFFFF.
    const pixman_color_t colour{std::uint16_t(((backdrop >> 16) & 0xFF) * 257),
                                std::uint16_t(((backdrop >> 8) & 0xFF) * 257),
                                std::uint16_t((backdrop & 0xFF) * 257), 0xFFFF};
    pixman_image_t* fill = pixman_image_create_solid_fill(&colour);
    // A solid mask scales the source by its alpha channel, so the colour channels can stay zero.
    const pixman_color_t weight{0, 0, 0, std::uint16_t(alpha * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&weight);
    // The fill must come first: it replaces the old destination pixels that OVER would otherwise
    // blend with.
    pixman_image_composite32(PIXMAN_OP_SRC, fill, nullptr, ref.image, 0, 0, 0, 0, dx, dy, w, h);
    pixman_image_composite32(PIXMAN_OP_OVER, src.image, mask, ref.image, sx, sy, 0, 0, dx, dy, w, h);
    pixman_image_unref(fill);
    pixman_image_unref(mask);
    // Comparing the whole surface also catches writes outside the w by h block.
    ASSERT_EQ(dst.Pixels(), ref.memory) << "round " << round;
  }
}

}  // namespace
