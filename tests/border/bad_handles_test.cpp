// Every public operation that takes an image or a border, given a handle that is not a live one
// of its kind: a freed image, one from before a re-initialisation, garbage, a handle of the other
// kind and a forged copy of a live record (which still points at a live node). Each must give its
// failure value and change nothing: no pixel of any SuperBuffer, no list, no layer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "border/border_internal.h"
#include "border/regions.h"
#include "border_fixture.h"
#include "imagecore/support.h"
#include "border/border_state.h"
#include "import/import.h"
#include "import/import_internal.h"
#include "layers/layers.h"
#include "layers/layers_internal.h"
#include "transfer/transfer.h"

namespace qv::bordertest {
namespace {

// Everything a bad call could disturb.
struct State {
  std::vector<std::vector<uint32_t>> buffers;
  size_t images = 0, masks = 0, borders = 0, dstLayers = 0;
  int32_t dstBounds[4] = {};
  bool operator==(const State&) const = default;
};

struct Row {
  const char* name;
  // Calls the operation with the bad handle; true when the result is the operation's failure
  // value (operations without a result return true and are judged by the state alone).
  std::function<bool(void* bad)> refused;
};

class BadHandles : public BorderDriverTest {
 protected:
  void SetUp() override {
    win::ResetReportedVersion();
    // Handles made before a re-initialisation: their records and buffers are gone after it.
    ASSERT_EQ(StartImageSubSystem(GetParam()), GetParam());
    staleImage = MakeImage(Picture(16, 16, Rgba(9, 9, 9, 255)));
    staleBorder = MakeBorder();
    ASSERT_NE(staleBorder, nullptr);
    BorderDriverTest::SetUp();
    if (HasFatalFailure()) return;

    src = MakeImage(Picture(12, 12, Rgba(0, 200, 0, 255)));
    dst = MakeImage(Picture(16, 16, Rgba(0, 0, 120, 255)));
    frame = MakeImage(FramePicture(40, 40));
    border = MakeBorder();
    ASSERT_NE(border, nullptr);
    freedImage = MakeImage(Picture(16, 16, Rgba(50, 0, 0, 255)));
    ASSERT_EQ(FreeBufferImage(freedImage), 1);
    forgedImage = std::make_unique<BufferImage>(*dst);
    forgedBorder = std::make_unique<BorderImage>(*border);
    garbage.assign(sizeof(BorderImage) + sizeof(BufferImage), 0x5A);
  }

  // A border with companion pieces (so that it can be a layer); its pieces are the frame's.
  static BorderImage* MakeBorder() {
    BufferImage* picture = MakeImage(FramePicture(40, 40));
    BufferImage* companion = MakeImage(Picture(40, 40, Rgba(0, 0, 0, 255)));
    const win::RECT split{10, 10, 30, 30};
    return CreateBorderImageFromRect(picture, companion, &split);
  }

  State Capture() const {
    State s;
    for (const SuperBuffer& b : imageSubSystem.superBuffers) s.buffers.push_back(test::ReadBuffer(b));
    s.images = imageSubSystem.bufferImages.size();
    s.masks = imageSubSystem.masks.size();
    s.borders = GetBorderState().borderImages.size();
    s.dstLayers = dst->layers.size();
    const win::RECT& r = dst->layerBounds;
    s.dstBounds[0] = r.left, s.dstBounds[1] = r.top, s.dstBounds[2] = r.right, s.dstBounds[3] = r.bottom;
    return s;
  }

  // Runs each row with each bad handle; the result and the state must show nothing happened.
  void Check(const std::vector<Row>& rows, const std::vector<std::pair<const char*, void*>>& handles) {
    for (const auto& [kind, bad] : handles) {
      for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " given a " + kind + " handle");
        const State before = Capture();
        EXPECT_TRUE(row.refused(bad));
        EXPECT_TRUE(Capture() == before);
      }
    }
  }

  BufferImage* staleImage = nullptr;
  BorderImage* staleBorder = nullptr;
  BufferImage *src = nullptr, *dst = nullptr, *frame = nullptr, *freedImage = nullptr;
  BorderImage* border = nullptr;
  std::unique_ptr<BufferImage> forgedImage;
  std::unique_ptr<BorderImage> forgedBorder;
  std::vector<unsigned char> garbage;
};

// A memory DC over an 8 x 8 DIB filled with one colour, to see that nothing is drawn on it.
struct ProbeDC {
  std::vector<uint32_t> fill = std::vector<uint32_t>(64, Rgba(1, 2, 3, 255));
  win::HBITMAP bitmap = test::MakeDib(8, 8, fill);
  win::HDC dc = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ previous = win::SelectObject(dc, bitmap);
  ~ProbeDC() {
    win::SelectObject(dc, previous);
    win::DeleteDC(dc);
    win::DeleteObject(bitmap);
  }
  bool Untouched() const {
    win::BITMAP bm{};
    if (!win::GetObjectA(bitmap, sizeof bm, &bm) || !bm.bmBits) return false;
    const auto* p = static_cast<const uint8_t*>(bm.bmBits);
    for (int i = 0; i < 64; ++i)
      if (p[i * 4] != 3 || p[i * 4 + 1] != 2 || p[i * 4 + 2] != 1 || p[i * 4 + 3] != 255) return false;
    return true;
  }
};

TEST_P(BadHandles, EveryImageOperationRefusesWhatIsNotALiveImage) {
  ProbeDC probe;
  ASSERT_TRUE(probe.Untouched());
  win::HBITMAP bitmap = test::MakeDib(4, 4, std::vector<uint32_t>(16, Rgba(200, 0, 0, 255)));
  const win::RECT split{10, 10, 30, 30};
  auto image = [](void* p) { return static_cast<BufferImage*>(p); };
  const std::vector<Row> rows = {
      {"IsBufferImage", [&](void* b) { return !IsBufferImage(b); }},
      {"FreeBufferImage", [&](void* b) { return FreeBufferImage(b) == 0; }},
      {"ClearBufferImage", [&](void* b) { return ClearBufferImage(image(b)) == 0; }},
      {"GetBufferImagePixel", [&](void* b) { return GetBufferImagePixel(image(b), 1, 1) == 0; }},
      {"DrawBufferImage from", [&](void* b) { return DrawBufferImage(image(b), 0, 0, 0, 0, dst, 0, 0) == 0; }},
      {"DrawBufferImage into", [&](void* b) { return DrawBufferImage(src, 0, 0, 0, 0, image(b), 0, 0) == 0; }},
      {"DrawBufferImageStretched from",
       [&](void* b) { return DrawBufferImageStretched(image(b), 0, 0, -1, -1, dst, 0, 0, 16, 16, 255) == 0; }},
      {"DrawBufferImageStretched into",
       [&](void* b) { return DrawBufferImageStretched(src, 0, 0, -1, -1, image(b), 0, 0, 16, 16, 255) == 0; }},
      {"BufferImageToBitmap", [&](void* b) { return BufferImageToBitmap(image(b)) == nullptr; }},
      {"DrawBufferImageToDC",
       [&](void* b) { return DrawBufferImageToDC(image(b), probe.dc) == 0 && probe.Untouched(); }},
      {"BufferImageToImage", [&](void* b) { return BufferImageToImage(image(b)) == 0; }},
      {"CreateBufferImageMask", [&](void* b) { return CreateBufferImageMask(image(b)) == nullptr; }},
      {"BufferImageWidth", [&](void* b) { return BufferImageWidth(b) == 0 && BufferImageHeight(b) == 0; }},
      {"CopyBufferImageRect", [&](void* b) { return CopyBufferImageRect(image(b), 0, 0, 4, 4) == nullptr; }},
      {"CropBufferImage",
       [&](void* b) {
         CropMargins m{-7, -7, -7, -7};
         return CropBufferImage(image(b), &m, 0) == nullptr && m.left == -7 && m.bottom == -7;
       }},
      {"AutoCropBufferImage", [&](void* b) { return AutoCropBufferImage(image(b)) == nullptr; }},
      {"FillBufferImageRect", [&](void* b) { return FillBufferImageRect(image(b), 0, 0, -1, -1, ~0u) == 0; }},
      {"FillBufferImageBounds",
       [&](void* b) { return FillBufferImageBounds(image(b), win::RECT{0, 0, 8, 8}, ~0u) == 0; }},
      {"CopyBitmapToBufferImage", [&](void* b) { return CopyBitmapToBufferImage(bitmap, image(b)) == nullptr; }},
      {"CopyDCToBufferImage", [&](void* b) { return CopyDCToBufferImage(probe.dc, image(b)) == nullptr; }},
      {"SetBufferImageLayer base", [&](void* b) { return SetBufferImageLayer(image(b), src, 0, 0) == 0; }},
      {"SetBufferImageLayer layer", [&](void* b) { return SetBufferImageLayer(dst, image(b), 0, 0) == 0; }},
      {"SetBorderImageLayer base",
       [&](void* b) { return SetBorderImageLayer(image(b), border, 0, 0, 20, 20) == 0; }},
      {"UpdateLayerBounds", [&](void* b) { return UpdateLayerBounds(image(b)), true; }},
      {"CompositeLayers", [&](void* b) { return CompositeLayers(image(b)), true; }},
      {"CreateBorderImage",
       [&](void* b) { return CreateBorderImage(image(b), 0, nullptr, nullptr, 0) == nullptr; }},
      {"CreateBorderImageFromRect image",
       [&](void* b) { return CreateBorderImageFromRect(image(b), nullptr, &split) == nullptr; }},
      {"CreateBorderImageFromRect companion",
       [&](void* b) { return CreateBorderImageFromRect(frame, image(b), &split) == nullptr; }},
      {"DrawBorderImage target",
       [&](void* b) { return DrawBorderImage(image(b), border, 0, 0, 60, 60, 255) == 0; }},
      {"DrawBorderImageFrame target",
       [&](void* b) { return DrawBorderImageFrame(image(b), border, 0, 0, 60, 60, 255) == 0; }},
  };
  Check(rows, {{"freed", freedImage},
               {"stale", staleImage},
               {"garbage", garbage.data()},
               {"border", border},
               {"forged", forgedImage.get()}});
  win::DeleteObject(bitmap);
}

TEST_P(BadHandles, EveryBorderOperationRefusesWhatIsNotALiveBorder) {
  auto asBorder = [](void* p) { return static_cast<BorderImage*>(p); };
  const std::vector<Row> rows = {
      {"IsBorderImage", [&](void* b) { return !IsBorderImage(asBorder(b)); }},
      {"DrawBorderImage", [&](void* b) { return DrawBorderImage(dst, asBorder(b), 0, 0, 60, 60, 255) == 0; }},
      {"DrawBorderImageFrame",
       [&](void* b) { return DrawBorderImageFrame(dst, asBorder(b), 0, 0, 60, 60, 255) == 0; }},
      {"CreateBorderRegion", [&](void* b) { return CreateBorderRegion(asBorder(b), 50, 50) == nullptr; }},
      {"SetBorderImageLayer", [&](void* b) { return SetBorderImageLayer(dst, asBorder(b), 0, 0, 20, 20) == 0; }},
  };
  Check(rows, {{"stale", staleBorder},
               {"garbage", garbage.data()},
               {"image", src},
               {"forged", forgedBorder.get()}});
}

// The table's own control: the same calls with live handles do act, so the refusals above are
// the handle check and not an operation that never works in this fixture.
TEST_P(BadHandles, LiveHandlesStillWork) {
  EXPECT_TRUE(IsBufferImage(dst));
  EXPECT_EQ(DrawBufferImage(src, 0, 0, 0, 0, dst, 2, 2), 0);
  EXPECT_EQ(GetBufferImagePixel(dst, 2, 2), Rgba(0, 200, 0, 255));
  EXPECT_EQ(DrawBorderImageFrame(dst, border, 0, 0, 60, 60, 255), 1);
  EXPECT_NE(CopyBufferImageRect(dst, 0, 0, 4, 4), nullptr);
  const win::RECT split{10, 10, 30, 30};
  EXPECT_NE(CreateBorderImageFromRect(frame, nullptr, &split), nullptr);
  EXPECT_EQ(SetBorderImageLayer(dst, border, 0, 0, 20, 20), 1);
}

TEST_P(BadHandles, ImagesTheSubsystemKeepsAreNotTheCallersToFree) {
  ASSERT_EQ(SetBufferImageLayer(dst, src, 2, 2), 1);
  BufferImage* cache = dst->layerCache;
  // Squeezing and bending make their scratch images.
  BufferImage* target = MakeClearImage(40, 12);
  const BorderPiece start = MakePiece(KindTopStartCap, Picture(4, 8, Rgba(0, 255, 0, 255)));
  const BorderPiece end = MakePiece(KindTopEndCap, Band(4, 8, 2, 6, Rgba(0, 0, 255, 255)));
  SqueezeBorderEdge(0, 0, 30, 8, nullptr, start, end, target, 255);
  FinishBorderEdge(0, 0, 0, 0, 3, 6, MakePiece(KindTopSpan, Picture(12, 6, Rgba(0, 255, 0, 255))), end,
                   target, 255);
  const std::pair<const char*, BufferImage*> owned[] = {{"border piece", border->pieces[SlotTopLeft].image},
                                                        {"layer cache", cache},
                                                        {"squeeze scratch", GetBorderState().squeezeScratch},
                                                        {"edge scratch", GetBorderState().edgeScratch}};
  for (const auto& [what, image] : owned) {
    SCOPED_TRACE(what);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FreeBufferImage(image), 0);
    EXPECT_TRUE(IsBufferImage(image));
  }
  // Nobody else could free the cache, so it goes with its base.
  EXPECT_EQ(FreeBufferImage(dst), 1);
  EXPECT_FALSE(IsBufferImage(cache));
}

// One thread draws from and reads images while this one frees them: every call either works on a
// live image or is refused, never on a freed one (the sanitizer builds see any use after free).
TEST_P(BadHandles, FreeingWhileAnotherThreadDrawsIsClean) {
  constexpr int kImages = 48, kRounds = 12;
  std::vector<BufferImage*> images;
  for (int i = 0; i < kImages; ++i) images.push_back(MakeImage(Picture(8, 8, Rgba(uint32_t(i + 1), 0, 0, 255))));
  const size_t liveBefore = imageSubSystem.bufferImages.size();
  std::atomic<int> calls{0};
  std::thread drawer([&] {
    for (int round = 0; round < kRounds; ++round) {
      for (BufferImage* image : images) {
        DrawBufferImage(image, 0, 0, 0, 0, dst, 0, 0);
        DrawBufferImage(dst, 0, 0, 4, 4, image, 0, 0);
        GetBufferImagePixel(image, 1, 1);
        BufferImageWidth(image);
        calls.fetch_add(1);
      }
    }
  });
  for (int i = 0; i < kImages; ++i) {
    // Free each image only once the drawer is under way, so that the frees meet its calls.
    while (calls.load() < i * kRounds / 2) std::this_thread::yield();
    EXPECT_EQ(FreeBufferImage(images[size_t(i)]), 1);
  }
  drawer.join();
  EXPECT_EQ(calls.load(), kImages * kRounds);
  EXPECT_EQ(imageSubSystem.bufferImages.size(), liveBefore - kImages);
  // Whatever image the last successful copy came from, its pixels arrived: a red level of 1..48.
  const uint32_t corner = GetBufferImagePixel(dst, 7, 7);
  EXPECT_GE(corner & 0xFF, 1u);
  EXPECT_LE(corner & 0xFF, uint32_t(kImages));
  EXPECT_EQ(corner & 0xFFFFFF00u, 0xFF000000u);
  // The freed handles copy nothing any more.
  ClearBufferImage(dst);
  for (BufferImage* image : images) DrawBufferImage(image, 0, 0, 0, 0, dst, 0, 0);
  EXPECT_EQ(GetBufferImagePixel(dst, 7, 7), 0u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, BadHandles, ::testing::Values(DriverGDI, DriverDirect2D), DriverName);

}  // namespace
}  // namespace qv::bordertest
