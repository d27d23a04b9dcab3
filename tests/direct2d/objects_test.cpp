// Reference counting and the checks behind every reference: released, foreign and wrong-kind
// references fail cleanly and change nothing.
#include "direct2d/objects.h"

#include <cmath>

#include "fixtures.h"

using namespace d2dtest;

namespace {

TEST(D2DObjects, LastReleaseDestroysAndTheReferenceGoesStale) {
  std::size_t before = detail::CountLiveObjects();
  Ref factory = MakeFactory();
  Ref parent = MakeDCTarget(factory);
  Ref target = MakeBitmapTarget(parent, 8, 8);
  EXPECT_EQ(AddRef(target), 2u);
  EXPECT_EQ(Release(target), 1u);
  EXPECT_EQ(GetSize(target).width, 8.0f);
  EXPECT_EQ(Release(target), 0u);

  // Stale now: every use fails, a second release changes nothing.
  EXPECT_EQ(GetSize(target).width, 0.0f);
  EXPECT_EQ(Release(target), 0u);
  EXPECT_EQ(AddRef(target), 0u);
  EXPECT_EQ(EndDraw(target, nullptr, nullptr), E_POINTER);
  Ref bitmap = 123;
  EXPECT_EQ(GetBitmap(target, &bitmap), E_POINTER);
  EXPECT_EQ(bitmap, 0u);

  // The freed slot is reused under a new value; the old value stays dead.
  Ref again = MakeBitmapTarget(parent, 4, 4);
  EXPECT_NE(again, target);
  EXPECT_EQ(GetSize(target).width, 0.0f);
  EXPECT_EQ(GetSize(again).width, 4.0f);

  Release(again);
  Release(parent);
  Release(factory);
  EXPECT_EQ(detail::CountLiveObjects(), before);
}

TEST(D2DObjects, BitmapsOutliveTheirTargetWhileReferenced) {
  std::size_t before = detail::CountLiveObjects();
  Ref factory = MakeFactory();
  Ref parent = MakeDCTarget(factory);
  Ref target = MakeBitmapTarget(parent, 4, 4);
  Paint(target, [](std::uint32_t, std::uint32_t) { return 0xFF112233u; });
  Ref bitmap = 0, brush = 0;
  ASSERT_EQ(GetBitmap(target, &bitmap), S_OK);
  ASSERT_EQ(CreateBitmapBrush(parent, bitmap, nullptr, nullptr, &brush), S_OK);
  Release(target);
  EXPECT_EQ(GetPixelSize(bitmap).width, 4u);  // our GetBitmap reference keeps it
  Release(bitmap);
  // Only the brush holds the bitmap now; drawing with it still reads the pixels.
  Ref canvas = MakeBitmapTarget(parent, 2, 2);
  BeginDraw(canvas);
  D2D1_RECT_F all = {0, 0, 2, 2};
  FillRectangle(canvas, &all, brush);
  EXPECT_EQ(EndDraw(canvas, nullptr, nullptr), S_OK);
  EXPECT_EQ(PixelAt(canvas, 1, 1), 0xFF112233u);
  Release(brush);
  Release(canvas);
  Release(parent);
  Release(factory);
  EXPECT_EQ(detail::CountLiveObjects(), before);
}

TEST(D2DObjects, ForeignAndWrongKindReferencesFail) {
  Ref factory = MakeFactory();
  Ref dcTarget = MakeDCTarget(factory);
  Ref target = MakeBitmapTarget(dcTarget, 4, 4);
  Ref brush = 0, bitmap = 0, out = 0;
  D2D1_COLOR_F red = {1, 0, 0, 1};
  ASSERT_EQ(CreateSolidColorBrush(target, &red, nullptr, &brush), S_OK);
  ASSERT_EQ(GetBitmap(target, &bitmap), S_OK);
  DibDC dc(4, 4);
  win::RECT rect = {0, 0, 4, 4};
  const Ref foreign[] = {0, 1, 0xFFFFFFFFu, reinterpret_cast<Ref>(dc.dc),
                         reinterpret_cast<Ref>(&out), target + (Ref{1} << 40)};
  for (Ref bad : foreign) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Release(bad), 0u);
    EXPECT_EQ(GetBitmap(bad, &out), E_POINTER);
    EXPECT_EQ(CreateCompatibleRenderTarget(bad, nullptr, nullptr, nullptr,
                                           D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &out),
              E_POINTER);
    EXPECT_EQ(out, 0u);
    BeginDraw(bad);
    EXPECT_EQ(EndDraw(bad, nullptr, nullptr), E_POINTER);
  }
  // Wrong kinds: a brush is no target, a target is no bitmap, a bitmap target cannot bind a DC,
  // a DC target has no bitmap to hand out.
  EXPECT_EQ(GetBitmap(brush, &out), E_POINTER);
  EXPECT_EQ(GetBitmap(dcTarget, &out), E_NOINTERFACE);
  EXPECT_EQ(CopyFromBitmap(target, nullptr, bitmap, nullptr), E_POINTER);
  EXPECT_EQ(CopyFromRenderTarget(bitmap, nullptr, brush, nullptr), E_POINTER);
  EXPECT_EQ(BindDC(target, dc.dc, &rect), E_POINTER);
  EXPECT_EQ(QueryInterface(brush, IID_ID2D1RenderTarget, &out), E_NOINTERFACE);
  EXPECT_EQ(QueryInterface(target, IID_ID2D1BitmapRenderTarget, &out), S_OK);
  Release(out);
  EXPECT_EQ(QueryInterface(dcTarget, IID_ID2D1BitmapRenderTarget, &out), E_NOINTERFACE);
  // SetTransform on a brush leaves the target alone and the other way round.
  D2D1_MATRIX_3X2_F moved = TranslationMatrix(3, 4), read;
  SetTransform(brush, &moved);
  GetTransform(target, &read);
  EXPECT_EQ(read._31, 0.0f);
  Release(bitmap);
  Release(brush);
  Release(target);
  Release(dcTarget);
  Release(factory);
}

TEST(D2DObjects, CompatibleTargetsInheritOrTakeTheirFormatAndRefuseBadSizes) {
  Ref factory = MakeFactory();
  Ref parent = MakeDCTarget(factory);
  Ref bgra = MakeBitmapTarget(parent, 3, 5);
  EXPECT_EQ(GetPixelFormat(bgra).format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(GetPixelSize(bgra).height, 5u);
  D2D1_SIZE_F size = {3, 5};
  D2D1_SIZE_U pixels = {3, 5};
  D2D1_PIXEL_FORMAT a8 = {DXGI_FORMAT_A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  Ref mask = 0;
  ASSERT_EQ(CreateCompatibleRenderTarget(bgra, &size, &pixels, &a8,
                                         D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &mask),
            S_OK);
  EXPECT_EQ(GetPixelFormat(mask).format, DXGI_FORMAT_A8_UNORM);

  const D2D1_SIZE_F badSizes[] = {{0, 5}, {5, -1}, {NAN, 5}, {INFINITY, 5}, {20000, 20000}, {16384, 16384}};
  for (const D2D1_SIZE_F& bad : badSizes) {
    Ref out = 7;
    EXPECT_NE(CreateCompatibleRenderTarget(parent, &bad, nullptr, nullptr,
                                           D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &out),
              S_OK)
        << bad.width << " x " << bad.height;
    EXPECT_EQ(out, 0u);
  }
  // The unbound DC target has no size to inherit.
  Ref out = 0;
  EXPECT_NE(CreateCompatibleRenderTarget(parent, nullptr, nullptr, nullptr,
                                         D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &out),
            S_OK);
  Release(mask);
  Release(bgra);
  Release(parent);
  Release(factory);
}

}  // namespace
