// DC render targets: binding, and drawing that reaches the DC's bitmap by EndDraw, straight into
// a DIB section or through a private copy.
#include "fixtures.h"

using namespace d2dtest;

namespace {

class D2DDCTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = MakeFactory();
    target = MakeDCTarget(factory);
  }
  void TearDown() override {
    Release(target);
    Release(factory);
  }
  Ref factory = 0, target = 0;
};

TEST_F(D2DDCTarget, DrawingReachesTheBoundRectangleAtEndDraw) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down DIB" : "bottom-up DIB");
    DibDC dc(8, 6, topDown);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) dc.At(x, y) = 0x11223344;
    win::RECT rect = {2, 1, 6, 4};
    ASSERT_EQ(BindDC(target, dc.dc, &rect), S_OK);
    EXPECT_EQ(GetSize(target).width, 4.0f);
    EXPECT_EQ(GetPixelSize(target).height, 3u);

    Ref brush = 0;
    D2D1_COLOR_F green = {0, 1, 0, 1};
    CreateSolidColorBrush(target, &green, nullptr, &brush);
    D2D1_RECT_F corner = {0, 0, 1, 1};
    BeginDraw(target);
    FillRectangle(target, &corner, brush);
    EXPECT_EQ(EndDraw(target, nullptr, nullptr), S_OK);
    Release(brush);

    // The corner of the bound rectangle got green; the rest of the rectangle kept what the DC
    // held (read in at BeginDraw), and nothing outside it changed.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(dc.At(x, y), (x == 2 && y == 1) ? 0xFF00FF00u : 0x11223344u) << x << "," << y;
  }
}

TEST_F(D2DDCTarget, ClearCoversTheWholeBoundRectangleEvenPastTheBitmap) {
  DibDC dc(4, 4);
  win::RECT rect = {2, 2, 10, 10};
  ASSERT_EQ(BindDC(target, dc.dc, &rect), S_OK);
  D2D1_COLOR_F black = {0, 0, 0, 1};
  BeginDraw(target);
  Clear(target, &black);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), S_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dc.At(x, y), (x >= 2 && y >= 2) ? 0xFF000000u : 0u);
}

TEST_F(D2DDCTarget, APassThatDrawsNothingLeavesTheContextAlone) {
  DibDC first(4, 4), second(4, 4);
  win::RECT rect = {0, 0, 4, 4};
  D2D1_COLOR_F white = {1, 1, 1, 1};
  ASSERT_EQ(BindDC(target, first.dc, &rect), S_OK);
  BeginDraw(target);
  Clear(target, &white);
  EndDraw(target, nullptr, nullptr);
  EXPECT_EQ(first.At(3, 3), 0xFFFFFFFFu);

  // Same size: the surface still holds white from the first context, which must not leak over.
  second.At(1, 1) = 0x01020304;
  ASSERT_EQ(BindDC(target, second.dc, &rect), S_OK);
  BeginDraw(target);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), S_OK);
  EXPECT_EQ(second.At(0, 0), 0u);
  EXPECT_EQ(second.At(1, 1), 0x01020304u);

  // Copying out of the target reads the context first.
  BeginDraw(target);
  Ref copy = MakeBitmapTarget(target, 4, 4), bitmap = 0;
  GetBitmap(copy, &bitmap);
  EXPECT_EQ(CopyFromRenderTarget(bitmap, nullptr, target, nullptr), S_OK);
  EndDraw(target, nullptr, nullptr);
  EXPECT_EQ(PixelAt(copy, 1, 1), 0x01020304u);
  EXPECT_EQ(PixelAt(copy, 0, 0), 0u);
  Release(bitmap);
  Release(copy);
}

TEST_F(D2DDCTarget, BindingFailsCleanly) {
  DibDC dc(4, 4);
  win::RECT rect = {0, 0, 4, 4}, empty = {1, 1, 1, 3}, huge = {0, 0, 20000, 4};
  EXPECT_EQ(BindDC(target, dc.dc, &empty), E_INVALIDARG);
  EXPECT_EQ(BindDC(target, dc.dc, &huge), E_INVALIDARG);
  EXPECT_EQ(BindDC(target, dc.dc, nullptr), E_INVALIDARG);
  EXPECT_EQ(BindDC(target, nullptr, &rect), E_INVALIDARG);
  EXPECT_EQ(BindDC(target, reinterpret_cast<win::HDC>(dc.bitmap), &rect), E_INVALIDARG);

  // Unbound, a drawing pass has nowhere to go.
  BeginDraw(target);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), D2DERR_WRONG_STATE);

  ASSERT_EQ(BindDC(target, dc.dc, &rect), S_OK);
  BeginDraw(target);
  EXPECT_EQ(BindDC(target, dc.dc, &rect), D2DERR_WRONG_STATE);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), S_OK);
}

TEST_F(D2DDCTarget, ADeletedDCMakesEndDrawFailWithoutTouchingAnything) {
  Ref brush = 0;
  D2D1_COLOR_F red = {1, 0, 0, 1};
  CreateSolidColorBrush(target, &red, nullptr, &brush);
  {
    DibDC dc(4, 4);
    win::RECT rect = {0, 0, 4, 4};
    ASSERT_EQ(BindDC(target, dc.dc, &rect), S_OK);
  }
  BeginDraw(target);
  D2D1_RECT_F all = {0, 0, 4, 4};
  FillRectangle(target, &all, brush);
  EXPECT_NE(EndDraw(target, nullptr, nullptr), S_OK);
  Release(brush);
}

// A Clear is held back so that a frame drawn over the whole target writes each pixel once; every
// order of clearing and drawing must still leave what clearing first would.
TEST_F(D2DDCTarget, HeldBackClearsLeaveWhatClearingFirstWould) {
  Ref frame = MakeBitmapTarget(target, 6, 5);
  Paint(frame, [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t a = (x * 53 + y * 31) % 256;
    return a << 24 | (a * x / 6) << 16 | (a * y / 5) << 8 | (x + y == 3 ? 0xFFu : a / 2);
  });
  Ref frameBitmap = 0;
  ASSERT_EQ(GetBitmap(frame, &frameBitmap), S_OK);
  struct Case {
    const char* name;
    D2D1_COLOR_F clear;
    float opacity;
    D2D1_RECT_F to;  // where the frame goes; the whole target is the fast case
  };
  const Case cases[] = {
      {"transparent clear", {0, 0, 0, 0}, 1.0f, {1, 1, 5, 4}},
      {"black, whole", {0, 0, 0, 1}, 1.0f, {0, 0, 6, 5}},
      {"black, translucent", {0, 0, 0, 1}, 0.5f, {0, 0, 6, 5}},
      {"colour, whole", {0.2f, 0.4f, 0.6f, 1}, 1.0f, {0, 0, 6, 5}},
      {"translucent clear", {0, 0, 0, 0.5f}, 1.0f, {0, 0, 6, 5}},
      {"part of the target", {0, 0, 0, 1}, 1.0f, {1, 1, 5, 4}},
      {"scaled", {0, 0, 0, 1}, 1.0f, {0, 0, 12, 10}},
  };
  for (bool topDown : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
      // The same pass on a bitmap target, which clears at once, is the reference.
      Ref reference = MakeBitmapTarget(target, 6, 5);
      BeginDraw(reference);
      Clear(reference, &c.clear);
      DrawBitmap(reference, frameBitmap, &c.to, c.opacity, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                 nullptr);
      ASSERT_EQ(EndDraw(reference, nullptr, nullptr), S_OK);
      const std::vector<std::uint32_t> want = ReadAll(reference);
      Release(reference);

      DibDC dc(8, 7, topDown);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) dc.At(x, y) = 0x11223344;
      win::RECT rect = {1, 2, 7, 7};
      ASSERT_EQ(BindDC(target, dc.dc, &rect), S_OK);
      BeginDraw(target);
      Clear(target, &c.clear);
      DrawBitmap(target, frameBitmap, &c.to, c.opacity, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                 nullptr);
      ASSERT_EQ(EndDraw(target, nullptr, nullptr), S_OK);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
          const bool inside = x >= 1 && x < 7 && y >= 2;
          ASSERT_EQ(dc.At(x, y), inside ? want[std::size_t(y - 2) * 6 + std::size_t(x - 1)] : 0x11223344u)
              << x << "," << y;
        }
    }
  Release(frameBitmap);
  Release(frame);
}

// What the context holds is not known to the target: clearing to transparent reaches every bound
// pixel in every pass, also after a pass that left the target's own pixels all zero.
TEST_F(D2DDCTarget, ClearingToTransparentReachesEveryPixelInEveryPass) {
  DibDC dc(5, 4, true);
  win::RECT rect = {0, 0, 5, 4};
  ASSERT_EQ(BindDC(target, dc.dc, &rect), S_OK);
  D2D1_COLOR_F transparent = {0, 0, 0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) dc.At(x, y) = 0x80402010u;
    BeginDraw(target);
    Clear(target, &transparent);
    ASSERT_EQ(EndDraw(target, nullptr, nullptr), S_OK);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(dc.At(x, y), 0u) << "pass " << pass << " at " << x << "," << y;
  }
}

// Drawing straight into the context, a copy out of the target in the middle of a pass still sees
// what the pass drew, the held-back clear included.
TEST_F(D2DDCTarget, CopiesOutOfAPassSeeWhatItDrew) {
  DibDC dc(4, 4, true);
  win::RECT rect = {0, 0, 4, 4};
  ASSERT_EQ(BindDC(target, dc.dc, &rect), S_OK);
  Ref brush = 0;
  D2D1_COLOR_F white = {1, 1, 1, 1}, blue = {0, 0, 1, 1};
  CreateSolidColorBrush(target, &blue, nullptr, &brush);
  Ref copy = MakeBitmapTarget(target, 4, 4), bitmap = 0;
  GetBitmap(copy, &bitmap);
  BeginDraw(target);
  Clear(target, &white);
  EXPECT_EQ(CopyFromRenderTarget(bitmap, nullptr, target, nullptr), S_OK);
  EXPECT_EQ(PixelAt(copy, 3, 3), 0xFFFFFFFFu);
  D2D1_RECT_F corner = {0, 0, 1, 1};
  FillRectangle(target, &corner, brush);
  EXPECT_EQ(CopyFromRenderTarget(bitmap, nullptr, target, nullptr), S_OK);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), S_OK);
  EXPECT_EQ(PixelAt(copy, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(copy, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dc.At(0, 0), 0xFF0000FFu);
  Release(bitmap);
  Release(copy);
  Release(brush);
}

}  // namespace
