// The library's life as a program sees it through <quorvane/quorvane.h>: nothing works before
// start-up, a stop frees everything it made and leaves every old handle stale, and the next start
// works. Each test runs in a process of its own (CTest), so "before start-up" is real here.
#include <gtest/gtest.h>

#include <quorvane/quorvane.h>

#include <cstdint>
#include <vector>

#include "direct2d/objects.h"  // live object counts, for the "nothing left" checks
#include "gdi/gdi_objects.h"
#include "imagecore/imagecore.h"
#include "imagecore/records.h"

namespace {

// Every live object of the GDI handle table (all kinds, those of the stand-ins above it included)
// and of the Direct2D stand-in.
std::size_t LiveObjects() {
  // The Direct2D stand-in's table is read as the subsystem reads it (its lock may not exist yet).
  qv::SuperBufferLock lock;
  std::size_t n = d2d::detail::CountLiveObjects();
  for (int kind = 1; kind < 256; ++kind) n += win::CountObjects(win::ObjectKind(kind));
  return n;
}

// A 24 x 24 frame picture: an opaque ring 8 pixels wide around a transparent hole.
std::vector<std::uint8_t> FramePixels() {
  std::vector<std::uint8_t> bgra(24 * 24 * 4, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      if (x < 8 || x >= 16 || y < 8 || y >= 16) {
        std::uint8_t* px = &bgra[(y * 24 + x) * 4];
        px[0] = 200, px[1] = 100, px[2] = 50, px[3] = 255;
      }
  return bgra;
}

// What a program typically holds: images, a border, a layer, a mask, a region and a batch.
struct Holdings {
  qv::BufferImage* image = nullptr;
  qv::BufferImage* frame = nullptr;
  qv::BorderImage* border = nullptr;
  qv::MaskObject* mask = nullptr;
  qv::MaskObject* region = nullptr;
};

Holdings MakeEverything(std::int32_t driver) {
  Holdings h;
  const std::vector<std::uint8_t> frame = FramePixels();
  h.frame = qv::CreateBufferImageFromPixels(24, 24, frame.data(), 24 * 4, 0);
  h.image = qv::CreateBufferImage(300, 120);
  EXPECT_NE(h.frame, nullptr);
  EXPECT_NE(h.image, nullptr);
  for (int i = 0; i < 50; ++i) EXPECT_NE(qv::CreateBufferImage(64 + i, 33), nullptr);  // more buffers
  EXPECT_NE(qv::CreateBufferImage(2000, 1500), nullptr);
  h.border = qv::CreateBorderImage(h.frame, 0, nullptr, nullptr, 0);
  EXPECT_NE(h.border, nullptr);
  qv::BeginBufferDraw();
  qv::FillBufferImageRect(h.image, 0, 0, -1, -1, 0x80FFFFFFu);  // translucent: the fill scratch
  EXPECT_EQ(qv::DrawBorderImage(h.image, h.border, 0, 0, 300, 120, 255), 1);
  EXPECT_EQ(qv::DrawBorderImageFrame(h.image, h.border, 0, 0, 300, 120, 255), 1);
  EXPECT_EQ(qv::SetBufferImageLayer(h.image, h.frame, 5, 5), 1);
  qv::EndBufferDraw();
  h.mask = qv::CreateBufferImageMask(h.image);
  EXPECT_NE(h.mask, nullptr);
  if (driver == qv::DriverGDI) {
    h.region = qv::CreateRegion(10, 10);
    EXPECT_NE(h.region, nullptr);
  }
  qv::BeginBufferDraw();  // left open on purpose: a stop must not need the caller to close it
  return h;
}

void ExpectStale(const Holdings& h) {
  std::uint8_t pixels[16];
  EXPECT_EQ(qv::GetBufferImagePixel(h.image, 0, 0), 0u);
  EXPECT_EQ(qv::BufferImageWidth(h.image), 0);
  EXPECT_EQ(qv::ReadBufferImagePixels(h.frame, pixels, 16, 0), 0);
  EXPECT_EQ(qv::CopyBufferImageRect(h.frame, 0, 0, 2, 2), nullptr);
  EXPECT_EQ(qv::DrawBorderImage(h.image, h.border, 0, 0, 50, 50, 255), 0);
  EXPECT_EQ(qv::SetBufferImageLayer(h.image, h.frame, 0, 0), 0);
  EXPECT_EQ(qv::CreateBorderRegion(h.border, 10, 10), nullptr);
  EXPECT_EQ(qv::OffsetRegion(h.region, 1, 1), 0);
  EXPECT_EQ(qv::FreeRegion(h.region), 0);
  EXPECT_EQ(qv::FreeBufferImage(h.image), 0);
}

// Every call that makes something, or works on what exists, fails while the library is down.
void ExpectEverythingRefused() {
  const std::vector<std::uint8_t> frame = FramePixels();
  EXPECT_EQ(qv::CreateBufferImage(10, 10), nullptr);
  EXPECT_EQ(qv::CreateBufferImageFromPixels(24, 24, frame.data(), 24 * 4, 0), nullptr);
  EXPECT_EQ(qv::LoadBufferImage("examples/data/missing.png", 0, 0, 0), nullptr);
  EXPECT_EQ(qv::CreateRegion(10, 10), nullptr);
  EXPECT_EQ(qv::ShowSuperBufferDebugUI(), 0);
  EXPECT_EQ(qv::GetSuperBufferCount(), 0);
  EXPECT_EQ(qv::GetRenderingDriver(), 0);  // the zeroed state of a fresh process
  qv::SuperBufferInfo info;
  EXPECT_EQ(qv::GetSuperBufferInfo(0, &info), 0);
  EXPECT_EQ(qv::SaveSuperBuffer(0, "never-written.png"), 0);
  EXPECT_EQ(qv::StopImageSubSystem(), 0);
}

class Lifecycle : public ::testing::TestWithParam<std::int32_t> {
 protected:
  void SetUp() override {
    if (GetParam() == qv::DriverDirect2D && win::OSVersionCode() < 70) GTEST_SKIP();
  }
};

TEST_P(Lifecycle, CallsBeforeStartUpFailCleanly) {
  ExpectEverythingRefused();
  EXPECT_TRUE(qv::imageSubSystem.superBuffers.empty());
  EXPECT_TRUE(qv::imageSubSystem.bufferImages.empty());
  EXPECT_EQ(qv::StartImageSubSystem(GetParam()), GetParam());
  EXPECT_NE(qv::CreateBufferImage(10, 10), nullptr);
  // Run in one process with other cases, the next one finds the library down again.
  EXPECT_EQ(qv::StopImageSubSystem(), 1);
}

TEST_P(Lifecycle, StopFreesEverythingAndTheNextStartWorks) {
  // One full cycle first, so that whatever the stand-ins make once per process exists already.
  ASSERT_EQ(qv::StartImageSubSystem(GetParam()), GetParam());
  MakeEverything(GetParam());
  ASSERT_EQ(qv::StopImageSubSystem(), 1);
  const std::size_t baseline = LiveObjects();

  ASSERT_EQ(qv::StartImageSubSystem(GetParam()), GetParam());
  const Holdings h = MakeEverything(GetParam());
  EXPECT_GT(LiveObjects(), baseline);
  EXPECT_GT(qv::imageSubSystem.superBuffers.size(), 1u);
  if (GetParam() == qv::DriverGDI) {
    EXPECT_EQ(qv::ShowSuperBufferDebugUI(), 0);
  }

  ASSERT_EQ(qv::StopImageSubSystem(), 1);
  EXPECT_EQ(LiveObjects(), baseline);
  EXPECT_TRUE(qv::imageSubSystem.superBuffers.empty());
  EXPECT_TRUE(qv::imageSubSystem.bufferImages.empty());
  EXPECT_TRUE(qv::imageSubSystem.masks.empty());
  EXPECT_EQ(qv::imageSubSystem.d2dTarget, 0u);
  EXPECT_EQ(qv::imageSubSystem.fillScratch, 0u);
  ExpectStale(h);
  ExpectEverythingRefused();

  // A new start: old handles stay stale, new ones work, drawing works again.
  ASSERT_EQ(qv::StartImageSubSystem(GetParam()), GetParam());
  ExpectStale(h);
  const Holdings again = MakeEverything(GetParam());
  qv::EndBufferDraw();
  EXPECT_NE(qv::GetBufferImagePixel(again.image, 150, 0), 0u);  // the border's top row
  EXPECT_EQ(qv::StopImageSubSystem(), 1);
  EXPECT_EQ(LiveObjects(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Lifecycle, ::testing::Values(qv::DriverGDI, qv::DriverDirect2D),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                           return info.param == qv::DriverDirect2D ? "Direct2D" : "GDI";
                         });

}  // namespace
