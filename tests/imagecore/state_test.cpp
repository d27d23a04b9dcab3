// Driver choice, initialisation, start-up and drawing batches.
#include "imagecore/support.h"
#include "import/import.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

using test::BufferAt;

struct VersionCase {
  win::DWORD platform, major, minor;
  win::BYTE product;
  std::int32_t code;
};
// NT 5.1 = 60, NT 5.2 server = 65, NT 6.0 = 70 / 75, NT 6.1 = 80, unknown NT 10 = 200.
const VersionCase kVersions[] = {
    {win::VER_PLATFORM_WIN32_NT, 5, 1, win::VER_NT_WORKSTATION, 60},
    {win::VER_PLATFORM_WIN32_NT, 5, 2, win::VER_NT_SERVER, 65},
    {win::VER_PLATFORM_WIN32_NT, 6, 0, win::VER_NT_WORKSTATION, 70},
    {win::VER_PLATFORM_WIN32_NT, 6, 0, win::VER_NT_SERVER, 75},
    {win::VER_PLATFORM_WIN32_NT, 6, 1, win::VER_NT_WORKSTATION, 80},
    {win::VER_PLATFORM_WIN32_NT, 10, 0, win::VER_NT_WORKSTATION, 200},
};

class Versions : public ::testing::Test {
 protected:
  void TearDown() override { win::ResetReportedVersion(); }
  void Report(const VersionCase& v) {
    win::SetReportedVersion(v.platform, v.major, v.minor, v.product, true);
    ASSERT_EQ(win::OSVersionCode(), v.code);
  }
};

TEST_F(Versions, SetRenderingDriverAcceptsDirect2DFromCode70) {
  for (const VersionCase& v : kVersions) {
    Report(v);
    imageSubSystem.driver = DriverGDI;
    const std::int32_t accepted = SetRenderingDriver(DriverDirect2D);
    EXPECT_EQ(accepted, v.code >= 70 ? 1 : 0) << v.code;
    EXPECT_EQ(GetRenderingDriver(), v.code >= 70 ? DriverDirect2D : DriverGDI) << v.code;
    EXPECT_EQ(SetRenderingDriver(DriverGDI), 1);
    EXPECT_EQ(GetRenderingDriver(), DriverGDI);
  }
  for (std::int32_t bad : {2, -1, 1000}) {
    EXPECT_EQ(SetRenderingDriver(bad), 0);
    EXPECT_EQ(GetRenderingDriver(), DriverGDI);
  }
}

TEST_F(Versions, StartWithoutAValidChoicePicksByVersion) {
  Report(kVersions[3]);  // 75
  EXPECT_EQ(StartImageSubSystem(DriverNone), DriverDirect2D);
  EXPECT_NE(imageSubSystem.d2dTarget, 0u);
  EXPECT_EQ(BufferAt(0)->isDirect2D, 1);
  Report(kVersions[1]);  // 65
  EXPECT_EQ(StartImageSubSystem(7), DriverGDI);
  EXPECT_EQ(BufferAt(0)->isDirect2D, 0);
  // Below 70 Direct2D is refused and the automatic choice falls back to GDI.
  Report(kVersions[0]);
  EXPECT_EQ(StartImageSubSystem(DriverDirect2D), DriverGDI);
}

TEST_F(Versions, StartFetchesGdiAlphaBlendOrReportsMissingGdi32) {
  win::ClearMessageBoxLog();
  StartImageSubSystem(DriverGDI);
  EXPECT_NE(imageSubSystem.gdi32, nullptr);
  EXPECT_NE(imageSubSystem.gdiAlphaBlend, nullptr);
  EXPECT_TRUE(win::GetMessageBoxLog().empty());

  win::SetModuleHidden("Gdi32.dll", true);
  StartImageSubSystem(DriverGDI);
  win::SetModuleHidden("Gdi32.dll", false);
  EXPECT_EQ(imageSubSystem.gdiAlphaBlend, nullptr);
  const auto log = win::GetMessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, "Error!");
  EXPECT_EQ(log[0].text, "Can't open Gdi32.dll");
  EXPECT_EQ(log[0].type & win::MB_ICONERROR, win::MB_ICONERROR);

  // Without the entry point no blend draws (a stretched draw, a translucent fill), instead of
  // crashing; copies and opaque fills need no blend and still work.
  BufferImage* a = CreateBufferImage(4, 4);
  BufferImage* b = CreateBufferImage(4, 4);
  test::PaintImage(a, [](int, int) { return test::Rgba(9, 9, 9, 255); });
  ClearBufferImage(b);
  EXPECT_EQ(DrawBufferImageStretched(a, 0, 0, -1, -1, b, 0, 0, -1, -1, 255), 0);
  EXPECT_EQ(GetBufferImagePixel(b, 1, 1), 0u);
  FillBufferImageRect(b, 0, 0, -1, -1, 0x80FFFFFFu);
  EXPECT_EQ(GetBufferImagePixel(b, 1, 1), 0u);
  FillBufferImageRect(b, 0, 0, 2, 2, 0xFF0000FFu);
  EXPECT_EQ(GetBufferImagePixel(b, 1, 1), 0xFF0000FFu);
  DrawBufferImage(a, 0, 0, 0, 0, b, 2, 2);
  EXPECT_EQ(GetBufferImagePixel(b, 3, 3), test::Rgba(9, 9, 9, 255));
  StartImageSubSystem(DriverGDI);
  win::ClearMessageBoxLog();
}

TEST(Words, HighAndLow) {
  EXPECT_EQ(HighWord(-1), 65535);
  EXPECT_EQ(LowWord(-1), 65535);
  EXPECT_EQ(LowWord(0x12345), 0x2345);
  EXPECT_EQ(HighWord(0x12345), 1);
  EXPECT_EQ(HighWord(INT32_MIN), 0x8000);
}

// ---------------------------------------------------------------------------------------------
// Batches. Under Direct2D a nested BeginDraw would make the surface's own EndDraw fail with
// D2DERR_WRONG_STATE, and an EndDraw on a surface outside BeginDraw fails the same way; the test
// probes each surface with its own EndDraw / BeginDraw pair in the middle of the batch.

constexpr std::int32_t kWrongState = static_cast<std::int32_t>(0x88990001u);

class Batches : public test::DriverTest {};

TEST_P(Batches, OnlyTheOutermostPairReachesTheSurfaces) {
  CreateBufferImage(800, 600);  // grow the first buffer
  CreateBufferImage(800, 600);  // and make a second one
  ASSERT_EQ(imageSubSystem.superBuffers.size(), 2u);

  BeginBufferDraw();
  BeginBufferDraw();
  EXPECT_EQ(imageSubSystem.batchDepth, 2);
  if (IsDirect2D()) {
    SuperBufferLock lock;
    for (SuperBuffer& b : imageSubSystem.superBuffers) {
      EXPECT_EQ(_D2D_EndDraw(SurfaceTarget(b)), 0) << "one BeginDraw per surface";
      _D2D_BeginDraw(SurfaceTarget(b));
    }
  }
  EndBufferDraw();
  EXPECT_EQ(imageSubSystem.batchDepth, 1);
  // A surface made while the batch is open enters it at once.
  BufferImage* late = CreateBufferImage(1000, 1000);
  ASSERT_NE(late, nullptr);
  ASSERT_EQ(imageSubSystem.superBuffers.size(), 3u);
  if (IsDirect2D()) {
    SuperBufferLock lock;
    for (SuperBuffer& b : imageSubSystem.superBuffers) {
      EXPECT_EQ(_D2D_EndDraw(SurfaceTarget(b)), 0) << "still open after the inner close";
      _D2D_BeginDraw(SurfaceTarget(b));
    }
  }
  EndBufferDraw();
  EXPECT_EQ(imageSubSystem.batchDepth, 0);
  if (IsDirect2D()) {
    SuperBufferLock lock;
    for (SuperBuffer& b : imageSubSystem.superBuffers)
      EXPECT_EQ(_D2D_EndDraw(SurfaceTarget(b)), kWrongState) << "closed by the outer close";
  }
  EndBufferDraw();
  EXPECT_EQ(imageSubSystem.batchDepth, 0);
}

// A surface replaced by growth inside a batch is drawable at once and closed with the batch.
TEST_P(Batches, GrownSurfaceEntersTheOpenBatch) {
  BufferImage* dst = CreateBufferImage(20, 20);
  BufferImage* src = CreateBufferImage(2000, 10);  // a buffer of its own
  ASSERT_NE(src, nullptr);
  ASSERT_NE(src->node->buffer, dst->node->buffer);
  test::PaintImage(src, [](int, int) { return test::Rgba(200, 100, 50, 255); });
  ClearBufferImage(dst);
  BeginBufferDraw();
  const std::uintptr_t before = dst->node->buffer->surface;
  ASSERT_NE(CreateBufferImage(300, 300), nullptr);  // grows dst's buffer to 512
  ASSERT_NE(dst->node->buffer->surface, before);
  DrawBufferImageStretched(src, 0, 0, 4, 4, dst, 2, 2, 4, 4, 255);
  EndBufferDraw();
  EXPECT_EQ(GetBufferImagePixel(dst, 3, 3), test::Rgba(200, 100, 50, 255));
  EXPECT_EQ(GetBufferImagePixel(dst, 7, 7), 0u);
  if (IsDirect2D()) {
    SuperBufferLock lock;
    EXPECT_EQ(_D2D_EndDraw(SurfaceTarget(*dst->node->buffer)), kWrongState);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Batches, ::testing::Values(DriverGDI, DriverDirect2D),
                         test::DriverName);

}  // namespace
}  // namespace qv
