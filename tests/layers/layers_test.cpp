// Layers: bounds, moving and removing layers by kind, the layer rule for fills and stretched
// draws, and the compositing pass.
#include <climits>
#include <cmath>

#include "border/border.h"
#include "import/import_fixture.h"
#include "import/import_internal.h"
#include "layers/layers.h"
#include "layers/layers_internal.h"
#include "transfer/transfer.h"

namespace qv::testing {
namespace {

// Builds bases, layers and borders from solid images and checks the base's layer list, common
// bounds and cache as layers are set, moved and removed. While layers are set, fills and stretched
// draws that meet the bounds go to the cache and mark the layers dirty; under GDI, removing a
// layer then composites cache and layers onto the base. A Batch keeps drawing open for its
// lifetime, so pixels are read after its block has closed. The last test calls the blending
// routine directly on plain arrays.
struct Batch {
  Batch() { BeginBufferDraw(); }
  ~Batch() { EndBufferDraw(); }
};

// Clears first, so a colour with alpha 0 leaves the image fully transparent and needs no fill.
// Gives null when the image cannot be created. The batch closes on return, so callers can read the
// pixels at once.
BufferImage* Solid(int32_t w, int32_t h, uint32_t colour) {
  BufferImage* image = CreateBufferImage(w, h);
  if (!image) return nullptr;
  Batch batch;
  ClearBufferImage(image);
  if (colour >> 24) FillBufferImageBounds(image, win::RECT{0, 0, w, h}, colour);
  return image;
}

// A border with companion pieces: a w x h frame split at (m, m, w - m, h - m).
BorderImage* CompanionBorder(int32_t w, int32_t h, int32_t m, uint32_t colour) {
  BufferImage* frame = Solid(w, h, Rgba(1, 1, 1, 255));
  // The companion's colour is the one a border layer shows; the frame's near-black appears in none
  // of the composited results.
  BufferImage* companion = Solid(w, h, colour);
  // With a 12 x 12 frame and m = 4 this is (4, 4, 8, 8): corners and edges of 4 pixels around a 4
  // x 4 middle.
  const win::RECT split{m, m, w - m, h - m};
  return CreateBorderImageFromRect(frame, companion, &split);
}

std::tuple<int, int, int, int> Bounds(const BufferImage* b) {
  return {b->layerBounds.left, b->layerBounds.top, b->layerBounds.right, b->layerBounds.bottom};
}

class LayersTest : public DriverTest {};

TEST_P(LayersTest, BoundsAreTheCommonAreaOfTheLayers) {
  BufferImage* base = Solid(300, 300, 0);
  ASSERT_NE(base, nullptr);
  BufferImage* a = Solid(100, 100, 0);
  BufferImage* b = Solid(100, 100, 0);
  BufferImage* c = Solid(10, 10, 0);
  EXPECT_EQ(SetBufferImageLayer(base, a, 0, 0), 1);
  EXPECT_EQ(Bounds(base), std::make_tuple(0, 0, 100, 100));
  // The cache exists from the first layer on.
  ASSERT_NE(base->layerCache, nullptr);
  EXPECT_EQ(SetBufferImageLayer(base, b, 50, 50), 1);
  // b covers (50, 50) to (150, 150), and what it shares with a's (0, 0) to (100, 100) is (50, 50)
  // to (100, 100).
  EXPECT_EQ(Bounds(base), std::make_tuple(50, 50, 100, 100));
  EXPECT_EQ(SetBufferImageLayer(base, c, 200, 200), 1);
  // c lies at 200 and does not meet the others. It is left out of the bounds instead of making
  // them empty.
  EXPECT_EQ(Bounds(base), std::make_tuple(50, 50, 100, 100));
  // Moving a layer changes its entry, not the length of the list.
  EXPECT_EQ(SetBufferImageLayer(base, b, 20, 30), 1);
  EXPECT_EQ(base->layers.size(), 3u);
  // At its new place b reaches from (20, 30) to (120, 130), so a's far edges still limit the area
  // to 100.
  EXPECT_EQ(Bounds(base), std::make_tuple(20, 30, 100, 100));
}

TEST_P(LayersTest, RemovalTakesOnlyLayersOfItsKind) {
  BufferImage* base = Solid(40, 40, 0);
  ASSERT_NE(base, nullptr);
  BufferImage* a = Solid(5, 5, 0);
  BufferImage* b = Solid(6, 6, 0);
  BorderImage* border = CompanionBorder(12, 12, 4, Rgba(0, 0, 255, 255));
  ASSERT_NE(border, nullptr);
  ASSERT_EQ(SetBufferImageLayer(base, a, 1, 1), 1);
  ASSERT_EQ(SetBorderImageLayer(base, border, 0, 0, 20, 20), 1);
  ASSERT_EQ(SetBufferImageLayer(base, b, 2, 2), 1);
  EXPECT_EQ(SetBufferImageLayer(base, nullptr, 0, 0), 1);  // the newest image layer: b
  ASSERT_EQ(base->layers.size(), 2u);
  EXPECT_EQ(base->layers.front().image, a);
  // Only a is left of the image layers, and the border set after it has to stay.
  EXPECT_EQ(SetBufferImageLayer(base, AllImageLayers, 0, 0), 1);
  ASSERT_EQ(base->layers.size(), 1u);
  EXPECT_EQ(base->layers.front().isBorder, 1);
  EXPECT_EQ(SetBufferImageLayer(base, a, 1, 1), 1);
  // The same from the other side: dropping all the borders must leave the image layer.
  EXPECT_EQ(SetBorderImageLayer(base, AllBorderLayers, 0, 0, 0, 0), 1);
  ASSERT_EQ(base->layers.size(), 1u);
  EXPECT_EQ(base->layers.front().image, a);
  BufferImage* cache = base->layerCache;
  EXPECT_EQ(SetBufferImageLayer(base, nullptr, 0, 0), 1);
  EXPECT_TRUE(base->layers.empty());
  EXPECT_EQ(base->layerCache, cache);  // kept for the base's life
}

TEST_P(LayersTest, WrongHandlesAndValuesAreRefused) {
  BufferImage* base = Solid(10, 10, 0);
  ASSERT_NE(base, nullptr);
  BufferImage* image = Solid(4, 4, 0);
  BorderImage* border = CompanionBorder(12, 12, 4, Rgba(0, 0, 255, 255));
  BufferImage* frame = Solid(12, 12, Rgba(1, 1, 1, 255));
  const win::RECT split{4, 4, 8, 8};
  BorderImage* alone = CreateBorderImageFromRect(frame, nullptr, &split);  // no companion
  ASSERT_NE(border, nullptr);
  ASSERT_NE(alone, nullptr);
  BufferImage* freed = Solid(4, 4, 0);
  // The pointer is kept after the free so that a stale handle can be tried below.
  FreeBufferImage(freed);
  int local = 0;
  EXPECT_EQ(SetBufferImageLayer(nullptr, image, 0, 0), 0);
  EXPECT_EQ(SetBufferImageLayer(base, reinterpret_cast<BufferImage*>(intptr_t{-2}), 0, 0), 0);
  // A live border passed as an image, and an image as a border further down: the kind is checked,
  // not only that the handle exists.
  EXPECT_EQ(SetBufferImageLayer(base, reinterpret_cast<BufferImage*>(border), 0, 0), 0);
  EXPECT_EQ(SetBufferImageLayer(base, reinterpret_cast<BufferImage*>(&local), 0, 0), 0);
  EXPECT_EQ(SetBufferImageLayer(base, freed, 0, 0), 0);
  EXPECT_EQ(SetBorderImageLayer(nullptr, border, 0, 0, 5, 5), 0);
  EXPECT_EQ(SetBorderImageLayer(base, reinterpret_cast<BorderImage*>(intptr_t{-7}), 0, 0, 5, 5), 0);
  EXPECT_EQ(SetBorderImageLayer(base, reinterpret_cast<BorderImage*>(image), 0, 0, 5, 5), 0);
  // Without a companion a border has nothing to show as a layer, so it is refused even though the
  // border itself is valid.
  EXPECT_EQ(SetBorderImageLayer(base, alone, 0, 0, 5, 5), 0);
  EXPECT_TRUE(base->layers.empty());
  // Refused calls must not create the cache either.
  EXPECT_EQ(base->layerCache, nullptr);
}

TEST_P(LayersTest, DrawingIsSkippedOutsideTheBoundsAndRedirectedInside) {
  BufferImage* base = Solid(30, 30, Rgba(0, 0, 200, 255));
  ASSERT_NE(base, nullptr);
  BufferImage* layer = Solid(10, 10, 0);
  BufferImage* source = Solid(3, 3, Rgba(0, 250, 0, 255));
  ASSERT_EQ(SetBufferImageLayer(base, layer, 10, 10), 1);
  // Taken after the layer is set, so the cache is already part of it. The bounds are now (10, 10)
  // to (20, 20).
  const BufferSnapshot before = SnapshotBuffers();
  {
    Batch batch;
    // A skipped draw reports 1, while the redirected draws further down report 0.
    EXPECT_EQ(FillBufferImageRect(base, 0, 0, 5, 5, Rgba(255, 0, 0, 255)), 1);
    // Starts at column 21, past the right edge at 20, so it misses the bounds however far it
    // reaches.
    EXPECT_EQ(FillBufferImageRect(base, 21, 0, -1, -1, Rgba(255, 0, 0, 255)), 1);
    EXPECT_EQ(DrawBufferImageStretched(source, 0, 0, -1, -1, base, 0, 25, -1, -1, 255), 1);
  }
  EXPECT_TRUE(SnapshotBuffers() == before);
  // A skipped draw must not mark the layers dirty, since there is nothing new to composite.
  EXPECT_EQ(base->layersDirty, 0);
  {
    Batch batch;
    // Covers (8, 8) to (12, 12) and only partly meets the bounds, yet it goes to the cache whole:
    // pixel (9, 9) lies outside them and still turns red there, while the base keeps its blue.
    EXPECT_EQ(FillBufferImageRect(base, 8, 8, 4, 4, Rgba(255, 0, 0, 255)), 0);
    EXPECT_EQ(DrawBufferImageStretched(source, 0, 0, -1, -1, base, 18, 18, -1, -1, 255), 0);
  }
  EXPECT_EQ(base->layersDirty, 1);
  EXPECT_EQ(GetBufferImagePixel(base, 9, 9), Rgba(0, 0, 200, 255));
  EXPECT_EQ(GetBufferImagePixel(base->layerCache, 9, 9), Rgba(255, 0, 0, 255));
  EXPECT_EQ(GetBufferImagePixel(base->layerCache, 19, 19), Rgba(0, 250, 0, 255));
}

// Layers anywhere in the int32 range: the pass places only the pieces that meet the base, and the
// base shows what the same layer at a moderate position and size shows.
TEST_P(LayersTest, HugeLayersCompositeOnlyWhatMeetsTheBase) {
  const uint32_t grey = Rgba(50, 50, 50, 255);
  BorderImage* border = CompanionBorder(12, 12, 4, Rgba(255, 0, 0, 255));
  ASSERT_NE(border, nullptr);
  struct Case {
    bool isBorder;
    int32_t x, y, width, height;
    int32_t moderateX, moderateY, moderateWidth, moderateHeight;
  };
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  // In the second row the huge layer ends at kMin + 20 + kMax = 19, and so does the moderate one
  // at -4980 + 4999. Both start on a multiple of 4, which keeps the edge pieces aligned. Where
  // position and size are both kMax, the far edge is 4294967294 and does not fit in an int32.
  const Case cases[] = {
      {true, 1, 1, kMax, kMax, 1, 1, 5000, 5000},
      // Ends 19 columns into the base, edge pieces in the same phase (step 4) as the moderate one.
      {true, kMin + 20, 1, kMax, 5000, -4980, 1, 4999, 5000},
      {true, 3, kMin + 16, 20, kMax, 3, -4984, 20, 4999},
      {true, kMin, kMin, kMax, kMax, -5000, -5000, 4999, 4999},
      {true, kMax, kMax, kMax, kMax, 5000, 5000, 5000, 5000},
      {false, kMax, kMax, 0, 0, 5000, 5000, 0, 0},
      {false, kMin, kMin, 0, 0, -5000, -5000, 0, 0},
  };
  auto composite = [&](const Case& c, bool huge) {
    BufferImage* base = Solid(26, 22, grey);
    BufferImage* layer = Solid(6, 5, Rgba(0, 0, 255, 255));
    // A failed check cannot be an ASSERT here, because those return without a value. The early
    // return of an empty result keeps the code below from using a null image.
    EXPECT_NE(base, nullptr);
    if (!base || !layer) return std::pair{TestPicture{}, int64_t{0}};
    const int32_t x = huge ? c.x : c.moderateX, y = huge ? c.y : c.moderateY;
    if (c.isBorder) {
      EXPECT_EQ(SetBorderImageLayer(base, border, x, y, huge ? c.width : c.moderateWidth,
                                    huge ? c.height : c.moderateHeight), 1);
    } else {
      EXPECT_EQ(SetBufferImageLayer(base, layer, x, y), 1);
    }
    base->layersDirty = 1;  // as a draw inside the bounds would leave it
    // The counter keeps running across passes, so only the difference around the removal belongs
    // to this case.
    const int64_t before = LayerPiecesPlaced();
    // Under GDI, removing the layer is what sets off the compositing.
    EXPECT_EQ(c.isBorder ? SetBorderImageLayer(base, nullptr, 0, 0, 0, 0) : SetBufferImageLayer(base, nullptr, 0, 0), 1);
    const int64_t work = LayerPiecesPlaced() - before;
    TestPicture shown = MakePicture(26, 22);
    for (int32_t py = 0; py < 22; ++py)
      for (int32_t px = 0; px < 26; ++px) shown.At(px, py) = GetBufferImagePixel(base, px, py);
    return std::pair{shown, work};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.isBorder ? "border " : "image ") << c.x << ", " << c.y << ", "
                                      << c.width << " x " << c.height);
    const auto [hugeShown, hugeWork] = composite(c, true);
    const auto [moderateShown, moderateWork] = composite(c, false);
    EXPECT_EQ(hugeShown.rgba, moderateShown.rgba);
    // Equal work means that the cost does not grow with the layer's size.
    EXPECT_EQ(hugeWork, moderateWork);
    // At most 96 pieces, twice the base's width plus height. Laying out the whole 5000-pixel frame
    // in steps of 4 would take about 1250 for a single edge.
    EXPECT_LE(hugeWork, 2 * (26 + 22));
  }
}

TEST_P(LayersTest, AFreedLayerLeavesTheListAndNoNewImageStandsInForIt) {
  BufferImage* base = Solid(20, 20, Rgba(0, 0, 200, 255));
  ASSERT_NE(base, nullptr);
  BufferImage* keep = Solid(20, 20, 0);
  BufferImage* gone = Solid(10, 10, 0);
  ASSERT_EQ(SetBufferImageLayer(base, keep, 0, 0), 1);
  ASSERT_EQ(SetBufferImageLayer(base, gone, 5, 5), 1);
  EXPECT_EQ(Bounds(base), std::make_tuple(5, 5, 15, 15));
  // Freeing the image takes it out of the base's list without a call to SetBufferImageLayer, and
  // the bounds grow back to those of the layer that is left.
  ASSERT_EQ(FreeBufferImage(gone), 1);
  ASSERT_EQ(base->layers.size(), 1u);
  EXPECT_EQ(base->layers.front().image, keep);
  EXPECT_EQ(Bounds(base), std::make_tuple(0, 0, 20, 20));
  // New images of the freed one's size, opaque red, made where its record may have been.
  for (int i = 0; i < 32; ++i) EXPECT_NE(Solid(10, 10, Rgba(255, 0, 0, 255)), gone);
  {
    Batch batch;
    EXPECT_EQ(FillBufferImageRect(base, 0, 0, 1, 1, Rgba(0, 255, 0, 255)), 0);  // dirties the cache
  }
  EXPECT_EQ(SetBufferImageLayer(base, AllImageLayers, 0, 0), 1);  // composites, then drops them
  // This pixel lies inside the area from 5 to 15 that the freed layer covered, so a red image
  // standing in for it would show here.
  EXPECT_EQ(GetBufferImagePixel(base, 8, 8), Rgba(0, 0, 200, 255));
}

INSTANTIATE_TEST_SUITE_P(Drivers, LayersTest, ::testing::Values(DriverGDI, DriverDirect2D),
                         DriverName);

// Compares channel by channel and allows a difference of one, since blending in integers may round
// the other way.
void ExpectNear(uint32_t got, uint32_t want, const char* where) {
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_LE(std::abs(int((got >> (8 * ch)) & 0xFF) - int((want >> (8 * ch)) & 0xFF)), 1)
        << where << " channel " << ch << " got " << std::hex << got << " want " << want;
  }
}

TEST(CompositeTest, RemovingLayersFlattensLayersAndCacheOntoTheBase) {
  // These tests do not use the driver fixture, so each starts the subsystem itself.
  ASSERT_EQ(StartImageSubSystem(DriverGDI), DriverGDI);
  const uint32_t blue = Rgba(0, 0, 255, 255);
  BufferImage* base = Solid(12, 12, blue);
  ASSERT_NE(base, nullptr);
  win::HBITMAP half = MakeBitmap(MakePicture(4, 4, Rgba(128, 0, 0, 128)));  // premultiplied red
  BufferImage* layer = CreateBufferImageFromBitmap(half);
  win::DeleteObject(half);
  ASSERT_EQ(SetBufferImageLayer(base, layer, 2, 2), 1);
  // Inside the bounds (2, 2) to (6, 6), so the base itself is still all blue after this.
  FillBufferImageRect(base, 3, 3, 2, 2, Rgba(0, 255, 0, 255));  // into the cache
  ASSERT_EQ(SetBufferImageLayer(base, nullptr, 0, 0), 1);
  EXPECT_EQ(base->layersDirty, 0);
  // The opaque green of the cache replaces the blue first, then the half red goes over it: green
  // becomes 255 * (255 - 128) / 255 = 127 and red 128. The other order would give pure green.
  ExpectNear(GetBufferImagePixel(base, 3, 3), Rgba(128, 127, 0, 255), "layer over fill");
  // No fill reached this pixel, so the red goes straight over the blue, which drops to 127.
  ExpectNear(GetBufferImagePixel(base, 2, 2), Rgba(128, 0, 127, 255), "layer over base");
  EXPECT_EQ(GetBufferImagePixel(base, 0, 0), blue);
  // The layer covers columns and rows 2 to 5, so this is the first pixel beyond its corner.
  EXPECT_EQ(GetBufferImagePixel(base, 6, 6), blue);
  // Flattening empties the cache; what stayed in it would be drawn again by the next pass.
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) ASSERT_EQ(GetBufferImagePixel(base->layerCache, x, y), 0u);
}

TEST(CompositeTest, BorderLayerCompositesAllFourSides) {
  ASSERT_EQ(StartImageSubSystem(DriverGDI), DriverGDI);
  const uint32_t red = Rgba(255, 0, 0, 255), grey = Rgba(50, 50, 50, 255);
  BufferImage* base = Solid(26, 22, grey);
  ASSERT_NE(base, nullptr);
  BorderImage* border = CompanionBorder(12, 12, 4, red);
  ASSERT_NE(border, nullptr);
  ASSERT_EQ(SetBorderImageLayer(base, border, 1, 1, 21, 17), 1);
  FillBufferImageRect(base, 10, 10, 1, 1, 0);  // alpha 0: only marks the layers dirty
  ASSERT_EQ(base->layersDirty, 1);
  ASSERT_EQ(SetBorderImageLayer(base, nullptr, 0, 0, 0, 0), 1);
  for (int32_t y = 0; y < 22; ++y) {
    for (int32_t x = 0; x < 26; ++x) {
      // The frame runs from 1 to 1 + 21 = 22 across and to 1 + 17 = 18 down.
      const bool inFrame = x >= 1 && x < 22 && y >= 1 && y < 18;
      // Four pixels in from each side. The 13 columns and 9 rows between the corners are no
      // multiples of the 4-pixel edge pieces, so the last piece of each side is only partly
      // needed.
      const bool inHole = x >= 5 && x < 18 && y >= 5 && y < 14;
      EXPECT_EQ(GetBufferImagePixel(base, x, y), inFrame && !inHole ? red : grey)
          << x << "," << y;
    }
  }
}

TEST(CompositeTest, Direct2DRemovalLeavesTheCacheAsItIs) {
  if (StartImageSubSystem(DriverDirect2D) != DriverDirect2D) GTEST_SKIP();
  BufferImage* base = Solid(8, 8, Rgba(0, 0, 255, 255));
  ASSERT_NE(base, nullptr);
  BufferImage* layer = Solid(4, 4, Rgba(9, 9, 9, 255));
  ASSERT_EQ(SetBufferImageLayer(base, layer, 0, 0), 1);
  {
    Batch batch;
    FillBufferImageRect(base, 1, 1, 2, 2, Rgba(255, 0, 0, 255));
  }
  // Unlike under GDI, the removal does not flatten: the fill stays in the cache, the base keeps
  // its blue and the dirty mark stays set.
  ASSERT_EQ(SetBufferImageLayer(base, nullptr, 0, 0), 1);
  EXPECT_EQ(GetBufferImagePixel(base->layerCache, 1, 1), Rgba(255, 0, 0, 255));
  EXPECT_EQ(GetBufferImagePixel(base, 1, 1), Rgba(0, 0, 255, 255));
  EXPECT_EQ(base->layersDirty, 1);
}

TEST(BlendLayerSpanTest, PremultipliedSourceOverWithEmptySpansIgnored) {
  const TestPicture src = RandomPicture(7, 5, 51), dst = RandomPicture(7, 5, 52, true);
  // Premultiply the source so that it is a valid premultiplied span; pad rows to 9 pixels.
  std::vector<uint32_t> s(9 * 5), d(8 * 5, 0xDEADBEEF);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const uint32_t c = Premultiplied(src.At(x, y));
      // Swaps red and blue and leaves green and alpha in place. Source rows are 9 pixels or 36
      // bytes apart, destination rows 8 pixels or 32 bytes, so mixing up the two strides would
      // show.
      s[size_t(y) * 9 + x] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);  // BGRA
      const uint32_t o = dst.At(x, y);
      d[size_t(y) * 8 + x] = (o & 0xFF00FF00u) | ((o >> 16) & 0xFF) | ((o & 0xFF) << 16);
    }
  const std::vector<uint32_t> before = d;
  auto* sp = reinterpret_cast<const uint8_t*>(s.data());
  auto* dp = reinterpret_cast<uint8_t*>(d.data());
  // Sizes whose byte counts pass the int32 range are refused as well, not wrapped.
  for (auto [rows, cols] : {std::pair{0, 7}, {5, 0}, {-1, 7}, {5, -3}, {1, INT32_MAX}, {1, INT32_MAX / 4 + 1},
                            {INT32_MAX, 7}, {INT32_MAX / 36 + 1, 7}}) {
    // INT32_MAX / 4 + 1 columns are 2147483648 bytes, one past the int32 range, and INT32_MAX / 36
    // + 1 rows of 36 bytes are 2147483664. Each refusal gives 0 and leaves the destination as it
    // was.
    EXPECT_EQ(BlendLayerSpan(sp, dp, rows, cols, 36, 32), 0);
    EXPECT_EQ(d, before);
  }
  BlendLayerSpan(sp, dp, 5, 7, 36, 32);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      // The old destination comes from the copy, because the blend has written over d in place.
      const uint32_t sv = s[size_t(y) * 9 + x], dv = before[size_t(y) * 8 + x];
      const uint32_t sa = sv >> 24;
      uint32_t want = 0;
      for (int ch = 0; ch < 4; ++ch) {
        // Source plus destination times the uncovered share, with no further multiplying of the
        // source by its alpha. An opaque destination stays opaque: alpha 128 over 255 gives 128 +
        // 127 = 255.
        const double v = ((sv >> (8 * ch)) & 0xFF) + ((dv >> (8 * ch)) & 0xFF) * (255 - sa) / 255.0;
        want |= uint32_t(std::lround(v)) << (8 * ch);
      }
      ExpectNear(d[size_t(y) * 8 + x], want, "span");
    }
    EXPECT_EQ(d[size_t(y) * 8 + 7], 0xDEADBEEF);  // the padding of the row stays
  }
}

}  // namespace
}  // namespace qv::testing
