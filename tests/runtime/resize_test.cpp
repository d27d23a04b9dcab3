#include <gtest/gtest.h>

#include <cstring>

#include "runtime/decode.h"
#include "runtime/image.h"
#include "runtime/picture_file.h"
#include "runtime/resize.h"

namespace {

rt::Picture MakePicture(int w, int h, bool hasAlpha, const std::function<uint32_t(int, int)>& argb) {
  rt::Picture p;
  EXPECT_TRUE(p.Allocate(w, h, rt::kMaxPicturePixels));
  p.hasAlpha = hasAlpha;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = argb(x, y);
      std::memcpy(p.pixels.data() + (size_t(y) * w + x) * 4, &v, 4);
    }
  return p;
}

uint32_t At(const rt::Picture& p, int x, int y) {
  uint32_t v;
  std::memcpy(&v, p.pixels.data() + (size_t(y) * p.width + x) * 4, 4);
  return v;
}

TEST(ResizePicture, KeepsAlphaWithoutBleedingHiddenColour) {
  // Left half opaque red, right half fully transparent green: green must never show.
  rt::Picture src = MakePicture(8, 8, true, [](int x, int) { return x < 4 ? 0xFFFF0000u : 0x0000FF00u; });
  for (auto [w, h] : {std::pair{16, 4}, {4, 4}, {3, 5}, {8, 8}, {31, 2}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    rt::Picture out;
    ASSERT_TRUE(rt::ResizePicture(src, w, h, out));
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    EXPECT_TRUE(out.hasAlpha);
    EXPECT_EQ(At(out, 0, h - 1), 0xFFFF0000u);
    EXPECT_EQ(At(out, w - 1, 0) >> 24, 0u);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = At(out, x, y);
        if (v >> 24 == 0) continue;
        EXPECT_EQ(v & 0xFFFFFF, 0xFF0000u) << x << "," << y << " alpha " << (v >> 24);
      }
  }
}

TEST(ResizePicture, FiltersRatherThanPicksAndKeepsOpaquePicturesOpaque) {
  rt::Picture stripes = MakePicture(4, 2, false, [](int x, int) { return x % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
  rt::Picture out;
  ASSERT_TRUE(rt::ResizePicture(stripes, 2, 1, out));
  EXPECT_FALSE(out.hasAlpha);
  for (int x = 0; x < 2; ++x) {
    uint32_t v = At(out, x, 0);
    EXPECT_EQ(v >> 24, 255u);
    EXPECT_NEAR(int(v & 0xFF), 128, 1);  // averaged, not one stripe or the other
  }
  // An opaque gradient grown to an odd size stays exactly opaque everywhere.
  rt::Picture gradient = MakePicture(5, 3, false, [](int x, int y) { return 0xFF000000u | uint32_t(x * 50) << 8 | uint32_t(y * 100); });
  ASSERT_TRUE(rt::ResizePicture(gradient, 13, 7, out));
  for (size_t i = 3; i < out.pixels.size(); i += 4) ASSERT_EQ(out.pixels[i], 255);
  // An axis that keeps its size keeps its pixels: rows flat in x stay exactly as they were.
  rt::Picture rows = MakePicture(4, 3, false, [](int, int y) { return 0xFF000000u | uint32_t(y * 120); });
  ASSERT_TRUE(rt::ResizePicture(rows, 9, 3, out));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(At(out, x, y), 0xFF000000u | uint32_t(y * 120)) << x << "," << y;
  // The same size gives the same pixels.
  ASSERT_TRUE(rt::ResizePicture(gradient, 5, 3, out));
  EXPECT_EQ(out.pixels, gradient.pixels);
}

TEST(ResizePicture, RefusesBadSizes) {
  rt::Picture src = MakePicture(2, 2, true, [](int, int) { return 0x80808080u; });
  rt::Picture empty, out;
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-3, 4}, {4, rt::kMaxPictureSide + 1}}) {
    EXPECT_FALSE(rt::ResizePicture(src, w, h, out));
    EXPECT_TRUE(out.Empty());
  }
  EXPECT_FALSE(rt::ResizePicture(empty, 4, 4, out));
  EXPECT_FALSE(rt::ResizePicture(src, 4, 4, src));
}

TEST(ResizeImageSmooth, ResizesRuntimeImagesOfBothDepths) {
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    rt::ImageHandle image = rt::CreateImage(6, 4, depth);
    ASSERT_NE(image, 0u);
    for (int y = 0; y < 4; ++y) {
      uint8_t* row = rt::ImageRow(image, y);
      for (int x = 0; x < 6; ++x) {
        uint8_t* p = row + x * (depth / 8);
        p[0] = 10, p[1] = 20, p[2] = 30;
        if (depth == 32) p[3] = y < 2 ? 255 : 0;
      }
    }
    rt::ImageHandle bigger = rt::ResizeImageSmooth(image, 12, 8);
    ASSERT_NE(bigger, 0u);
    EXPECT_EQ(rt::ImageWidth(bigger), 12);
    EXPECT_EQ(rt::ImageHeight(bigger), 8);
    EXPECT_EQ(rt::ImageDepth(bigger), depth);
    const uint8_t* top = rt::ImageRow(bigger, 0);
    const uint8_t* bottom = rt::ImageRow(bigger, 7);
    EXPECT_EQ(top[2], 30);
    if (depth == 32) {
      EXPECT_EQ(top[3], 255);
      EXPECT_EQ(bottom[3], 0);
    }
    EXPECT_EQ(rt::ImageWidth(image), 6);  // the source is left alone
    rt::FreeImage(bigger);
    rt::FreeImage(image);
  }
  EXPECT_EQ(rt::ResizeImageSmooth(0, 4, 4), 0u);
  EXPECT_EQ(rt::ResizeImageSmooth(0x4242, 4, 4), 0u);
}

}  // namespace
