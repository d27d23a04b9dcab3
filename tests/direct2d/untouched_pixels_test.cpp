// Surfaces skip clearing and copying pixels that are still the zeros they were made with. A seeded
// run of fills, clears, draws and copies (between targets and within one) is checked after every
// step against a plain model of the pixels: a skip that is wrong anywhere shows up as a stale or
// missing pixel.
#include <array>
#include <random>

#include "fixtures.h"

using namespace d2dtest;

namespace {

struct Model {
  Ref target = 0;
  std::uint32_t width, height;
  std::vector<std::uint32_t> pixels;
};

// Opaque colours only, and zeros: drawing them over each other replaces or leaves pixels, so the
// model needs no blending arithmetic.
std::uint32_t OpaqueColour(std::mt19937& random) { return 0xFF000000u | (random() & 0xFFFFFFu); }

D2D1_COLOR_F ColourOf(std::uint32_t argb) {
  return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
          float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
}

struct Rect {
  std::uint32_t x, y, w, h;
};

Rect RandomRect(std::mt19937& random, const Model& m) {
  std::uint32_t x = std::uint32_t(random() % m.width), y = std::uint32_t(random() % m.height);
  return {x, y, std::uint32_t(1 + random() % (m.width - x)),
          std::uint32_t(1 + random() % (m.height - y))};
}

TEST(D2DUntouchedPixels, SkippedClearsAndCopiesNeverChangeWhatIsRead) {
  Ref factory = MakeFactory();
  Ref parent = MakeDCTarget(factory);
  std::array<Model, 3> models = {Model{0, 40, 30, {}}, Model{0, 64, 48, {}}, Model{0, 33, 70, {}}};
  for (Model& m : models) {
    m.target = MakeBitmapTarget(parent, m.width, m.height);
    m.pixels.assign(std::size_t(m.width) * m.height, 0);
  }
  std::mt19937 random(20261215);
  for (int step = 0; step < 400; ++step) {
    Model& m = models[random() % models.size()];
    Model& other = models[random() % models.size()];
    const int op = int(random() % 5);
    if (op == 0) {  // opaque fill of a rectangle
      Rect r = RandomRect(random, m);
      std::uint32_t colour = OpaqueColour(random);
      D2D1_COLOR_F c = ColourOf(colour);
      Ref brush = 0;
      ASSERT_EQ(CreateSolidColorBrush(m.target, &c, nullptr, &brush), S_OK);
      D2D1_RECT_F rect = {float(r.x), float(r.y), float(r.x + r.w), float(r.y + r.h)};
      BeginDraw(m.target);
      FillRectangle(m.target, &rect, brush);
      EndDraw(m.target, nullptr, nullptr);
      Release(brush);
      for (std::uint32_t y = r.y; y < r.y + r.h; ++y)
        for (std::uint32_t x = r.x; x < r.x + r.w; ++x) m.pixels[y * m.width + x] = colour;
    } else if (op == 1) {  // clear, mostly to transparent
      std::uint32_t colour = random() % 4 == 0 ? OpaqueColour(random) : 0;
      D2D1_COLOR_F c = ColourOf(colour);
      BeginDraw(m.target);
      Clear(m.target, &c);
      EndDraw(m.target, nullptr, nullptr);
      m.pixels.assign(m.pixels.size(), colour);
    } else if (op == 2 && &m != &other) {  // 1:1 draw: zeros leave pixels, opaque ones replace
      Rect r = RandomRect(random, other);
      std::uint32_t dx = std::uint32_t(random() % m.width), dy = std::uint32_t(random() % m.height);
      Ref bitmap = 0;
      ASSERT_EQ(GetBitmap(other.target, &bitmap), S_OK);
      D2D1_RECT_F from = {float(r.x), float(r.y), float(r.x + r.w), float(r.y + r.h)};
      D2D1_RECT_F to = {float(dx), float(dy), float(dx + r.w), float(dy + r.h)};
      BeginDraw(m.target);
      DrawBitmap(m.target, bitmap, &to, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, &from);
      EndDraw(m.target, nullptr, nullptr);
      Release(bitmap);
      for (std::uint32_t y = 0; y < r.h && dy + y < m.height; ++y)
        for (std::uint32_t x = 0; x < r.w && dx + x < m.width; ++x) {
          std::uint32_t p = other.pixels[(r.y + y) * other.width + r.x + x];
          if (p) m.pixels[(dy + y) * m.width + dx + x] = p;
        }
    } else {  // copy, replacing, between targets or within one (overlapping)
      Rect r = RandomRect(random, other);
      D2D1_POINT_2U at = {std::uint32_t(random() % m.width), std::uint32_t(random() % m.height)};
      D2D1_RECT_U rect = {r.x, r.y, r.x + r.w, r.y + r.h};
      Ref bitmap = 0;
      ASSERT_EQ(GetBitmap(m.target, &bitmap), S_OK);
      ASSERT_EQ(CopyFromRenderTarget(bitmap, &at, other.target, &rect), S_OK);
      Release(bitmap);
      const std::vector<std::uint32_t> before = other.pixels;
      for (std::uint32_t y = 0; y < r.h && at.y + y < m.height; ++y)
        for (std::uint32_t x = 0; x < r.w && at.x + x < m.width; ++x)
          m.pixels[(at.y + y) * m.width + at.x + x] = before[(r.y + y) * other.width + r.x + x];
    }
    for (const Model& check : models)
      ASSERT_EQ(ReadAll(check.target), check.pixels) << "step " << step << ", op " << op;
  }
  for (Model& m : models) Release(m.target);
  Release(parent);
  Release(factory);
}

}  // namespace
