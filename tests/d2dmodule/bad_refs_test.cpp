// Every backend function given no object, a released one or one of the wrong kind: a clean none
// or 0, nothing drawn, nothing crashed, nothing leaked.
#include "backend_fixture.h"
#include "d2dmodule/d2d_internal.h"
#include "direct2d/objects.h"

using namespace d2dtest;

namespace {

class D2DBadRefs : public Backend {};

TEST_F(D2DBadRefs, EveryFunctionRefusesBadReferences) {
  qv::D2DRef good = Buffer(4, 4);
  Paint(good, [](std::uint32_t, std::uint32_t) { return 0xFF112233u; });
  qv::D2DRef released = qv::_D2D_CreateBufferTarget(d2dTarget, 4, 4);
  ASSERT_EQ(qv::_D2D_Release(released), 1);
  qv::D2DRef brush = qv::_D2D_CreateBitmapBrush(good);
  owned.push_back(brush);
  DibDC dc(4, 4);
  ASSERT_EQ(qv::_D2D_BindDC(d2dTarget, dc.dc, 0, 0, 4, 4), 1);  // its surface exists from here on
  std::size_t live = d2d::detail::CountLiveObjects();

  struct Bad {
    const char* name;
    qv::D2DRef ref;
    bool isTarget;  // a render target, but not a bitmap render target
  } bads[] = {
      {"none", 0, false},
      {"released", released, false},
      {"garbage", 0xDEADBEEFu, false},
      {"brush", brush, false},
      {"DC target", d2dTarget, true},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.name);
    qv::D2DRef r = bad.ref;
    if (!bad.isTarget) {
      EXPECT_EQ(qv::_D2D_CreateBufferTarget(r, 4, 4), 0u);
      EXPECT_EQ(qv::_D2D_CreateMaskTarget(r, 4, 4), 0u);
      EXPECT_EQ(qv::_D2D_TargetFromBitmap(r, dc.bitmap), 0u);
      EXPECT_EQ(qv::_D2D_FillRect(r, 0, 0, 4, 4, 0xFFFFFFFFu), 0);
      EXPECT_NE(qv::_D2D_EndDraw(r), 0);
      EXPECT_EQ(qv::_D2D_DrawBitmapRect(good, 0, 0, 4, 4, r, 0, 0, 4, 4, 1.0f), 0);
      EXPECT_EQ(qv::_D2D_Present(good, 0, 0, 4, 4, r, 0, 0), 0);
      EXPECT_EQ(qv::_D2D_CopyRect(r, 0, 0, 4, 4, good, 0, 0), 0);
    }
    EXPECT_EQ(qv::_D2D_BindDC(r, dc.dc, 0, 0, 4, 4), bad.isTarget ? 1 : 0);
    qv::_D2D_BeginDraw(r);
    EXPECT_EQ(qv::_D2D_CreateBitmapBrush(r), 0u);
    EXPECT_EQ(qv::_D2D_DrawBitmapRect(r, 0, 0, 4, 4, good, 0, 0, 4, 4, 1.0f), 0);
    EXPECT_EQ(qv::_D2D_Present(r, 0, 0, 4, 4, d2dTarget, 0, 0), 0);
    EXPECT_EQ(qv::_D2D_CopyRect(good, 0, 0, 4, 4, r, 0, 0), 0);
    EXPECT_EQ(qv::_D2D_ClearRect(r, 0, 0, 4, 4), 0);
    EXPECT_EQ(qv::_D2D_ReadPixel(r, 0, 0), 0u);
    qv::_D2D_SetBrushOffset(r, 1, 1);
    qv::_D2D_SetBrushOpacity(r, 0.5f);
    qv::_D2D_FillMask(good, r, brush, {0, 0, 4, 4}, {0, 0, 4, 4});
    qv::_D2D_FillMask(r, good, brush, {0, 0, 4, 4}, {0, 0, 4, 4});
    qv::_D2D_EndDraw(r);
    qv::_D2D_EnsureTempTarget(r, 4, 4);  // prints; makes no target from a bad source
    EXPECT_EQ(qv::D2DState().pTempRenderTarget, bad.isTarget ? qv::D2DState().pTempRenderTarget : 0u);
    if (qv::D2DState().pTempRenderTarget) qv::_D2D_Release(qv::D2DState().pTempRenderTarget);
    qv::D2DState().pTempRenderTarget = 0;
    if (bad.ref != brush && bad.ref != d2dTarget) {
      EXPECT_EQ(qv::_D2D_Release(r), 0);
    }
  }
  // The good target is untouched by all of this, and nothing was made and left behind.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(Stored(good, x, y), 0xFF112233u);
  d2d::D2D1_MATRIX_3X2_F transform;
  d2d::GetTransform(d2dTarget, &transform);
  EXPECT_EQ(transform._31, 0.0f);  // SetBrushOffset on a target does not move it
  EXPECT_EQ(d2d::detail::CountLiveObjects(), live);
}

}  // namespace
