// Public operations with memory running out part-way: for n = 1, 2, ... the n-th allocation of the
// call and every later one fail, until a run meets no failure. No exception may leave the call; a
// call that fails leaves no image, mask, border, platform object or Direct2D object behind; and
// the same call succeeds once memory is back. Each run starts from a fresh subsystem so that the
// n-th allocation is the same one every time. The sanitizer build also checks, at exit, that
// nothing on the heap leaked.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "border/border_state.h"
#include "border/regions.h"
#include "border/border_fixture.h"  // FramePicture, NotchedCompanionBorder, MakeImage
#include "direct2d/objects.h"  // CountLiveObjects
#include "failing_new.h"
#include "gdi/gdi_objects.h"  // CountObjects
#include "import/import.h"
#include "import/icon_effects.h"
#include "import/import_fixture.h"  // TempFolder, WritePng, WriteBmp24, WriteIcon
#include "layers/layers.h"
#include "runtime/image.h"
#include "transfer/transfer.h"
#include "user/icons.h"

namespace qv {
namespace {

using bordertest::Picture;

// What a failed call must not leave behind.
struct Counts {
  std::size_t images = 0, masks = 0, borders = 0, d2dObjects = 0;
  std::size_t takenNodes = 0, records = 0;  // every leaf in use belongs to a record
  std::vector<std::size_t> platformObjects;  // per handle-table kind
  // Kept caches may add records; a leaf taken without a record is lost for good.
  bool operator==(const Counts& o) const {
    return images == o.images && masks == o.masks && borders == o.borders && d2dObjects == o.d2dObjects &&
           takenNodes - records == o.takenNodes - o.records && platformObjects == o.platformObjects;
  }
};

Counts CountEverything() {
  // The lists, and the Direct2D stand-in's table, are read as the subsystem reads them.
  SuperBufferLock lock;
  Counts c;
  // Images the subsystem keeps (layer caches, scratch images) may stay made for the next call.
  for (const BufferImage& image : imageSubSystem.bufferImages) c.images += IsOwnedImage(&image) ? 0 : 1;
  c.masks = imageSubSystem.masks.size();
  c.records = imageSubSystem.bufferImages.size();
  for (SuperBuffer& buffer : imageSubSystem.superBuffers)
    for (const BufferNode& node : buffer.nodes) c.takenNodes += node.owner ? 1 : 0;
  c.borders = GetBorderState().borderImages.size();
  c.d2dObjects = d2d::detail::CountLiveObjects();
  // GDI's kinds and those the runtime and USER stand-ins registered (runtime images, icons, lists).
  for (int kind = 1; kind < 48; ++kind) c.platformObjects.push_back(win::CountObjects(win::ObjectKind(kind)));
  return c;
}

std::string Describe(const Counts& c) {
  // A stream, not chained `+`: GCC 12 warns falsely (-Wrestrict) on the inlined concatenations.
  std::ostringstream s;
  s << "images " << c.images << " (records " << c.records << ", leaves taken " << c.takenNodes
    << "), masks " << c.masks << ", borders " << c.borders << ", d2d " << c.d2dObjects << ", kinds";
  for (std::size_t k = 0; k < c.platformObjects.size(); ++k)
    if (c.platformObjects[k]) s << " " << (k + 1) << ":" << c.platformObjects[k];
  return s.str();
}

// The files and objects a call works on, made afresh (unarmed) before every run.
struct Inputs {
  std::string png, bmp, ico;           // file names, made before the call (so are all arguments)
  // Frame pictures to cut into borders, one per call: a detection marks the picture's hole.
  BufferImage* frames[2] = {};
  int calls = 0;
  BufferImage* source = nullptr;       // 24 x 20, varied alpha
  BufferImage* destination = nullptr;  // 64 x 64
  BorderImage* border = nullptr;       // detected from a frame picture
  BorderImage* companionBorder = nullptr;
  MaskObject* regionA = nullptr;
  MaskObject* regionB = nullptr;
  win::HANDLE icon = nullptr;
  rt::ImageHandle runtimeImage = 0;
  rt::ImageHandle screen = 0;  // a runtime image drawn into through `screenDC`
  win::HDC screenDC = nullptr;
  std::vector<uint32_t> pixels;  // room for 24 x 20 pixels, in and out
  std::string savedPng;          // where SaveBufferImage writes
};

struct Case {
  const char* name;
  std::function<bool(Inputs&)> call;  // true when the call reports success; frees what it made
  // The call leaves something that cannot be freed (a mask, a border, a layer, a grown scratch
  // image): the counts are compared after failed runs only.
  bool keepsResult = false;
  bool gdiOnly = false;
};

bool Freed(BufferImage* image) { return image && FreeBufferImage(image) == 1; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"CreateBufferImage", [](Inputs&) { return Freed(CreateBufferImage(37, 23)); }},
      {"CreateBufferImageGrowingTheBuffer", [](Inputs&) { return Freed(CreateBufferImage(300, 200)); }},
      {"CreateBufferImageInANewBuffer", [](Inputs&) { return Freed(CreateBufferImage(1500, 40)); }},
      {"LoadPng", [](Inputs& in) { return Freed(LoadBufferImage(in.png, 0, 0, 0)); }},
      {"LoadPngResized", [](Inputs& in) { return Freed(LoadBufferImage(in.png, 13, 0, 0)); }},
      {"LoadPngViaIconStraight",
       [](Inputs& in) { return Freed(LoadBufferImage(in.png, 0, 0, LoadViaIcon | LoadStraightAlpha)); }},
      {"LoadBmp", [](Inputs& in) { return Freed(LoadBufferImage(in.bmp, 0, 0, 0)); }},
      {"LoadIcon", [](Inputs& in) { return Freed(LoadBufferImage(in.ico, 0, 0, 0)); }},
      {"LoadIconResized", [](Inputs& in) { return Freed(LoadBufferImage(in.ico, 24, 24, 0)); }},
      {"CreateBufferImageFromImage", [](Inputs& in) { return Freed(CreateBufferImageFromImage(in.runtimeImage)); }},
      {"CopyBufferImageRect", [](Inputs& in) { return Freed(CopyBufferImageRect(in.source, 2, 3, 11, 9)); }},
      {"AutoCropBufferImage", [](Inputs& in) { return Freed(AutoCropBufferImage(in.source)); }},
      {"FillBufferImageRect",
       [](Inputs& in) {
         FillBufferImageRect(in.destination, 3, 4, 20, 10, 0x80402010u);
         return true;
       }},
      {"DrawBufferImage",
       [](Inputs& in) {
         DrawBufferImage(in.source, 0, 0, 0, 0, in.destination, 5, 5);
         return true;
       }},
      {"DrawBufferImageStretched",
       [](Inputs& in) {
         DrawBufferImageStretched(in.source, 0, 0, 24, 20, in.destination, 1, 1, 50, 37, 255);
         return true;
       }},
      {"DrawIntoALayeredImage",
       [](Inputs& in) {
         if (SetBufferImageLayer(in.destination, in.source, 4, 4) != 1) return false;
         DrawBufferImageStretched(in.source, 0, 0, -1, -1, in.destination, 10, 10, 30, 30, 255);
         return true;
       },
       true},
      {"DrawBufferImageToDC",
       [](Inputs& in) {
         DrawBufferImageToDC(in.source, in.screenDC);
         return true;
       }},
      {"ClearBufferImage",
       [](Inputs& in) {
         ClearBufferImage(in.destination);
         return true;
       }},
      {"BorderLayerAndFill",
       [](Inputs& in) {
         if (SetBorderImageLayer(in.destination, in.companionBorder, 2, 2, 50, 40) != 1) return false;
         FillBufferImageRect(in.destination, 0, 0, -1, -1, 0x80808080u);
         return true;
       },
       true},
      {"BufferImageToBitmap",
       [](Inputs& in) {
         win::HBITMAP bitmap = BufferImageToBitmap(in.source);
         return bitmap && win::DeleteObject(bitmap);
       }},
      {"BufferImageToImage",
       [](Inputs& in) {
         rt::ImageHandle image = BufferImageToImage(in.source);
         return image && rt::FreeImage(image);
       }},
      {"CreateBufferImageMask", [](Inputs& in) { return CreateBufferImageMask(in.source) != nullptr; }, true},
      {"CreateBorderImage",
       [](Inputs& in) { return CreateBorderImage(in.frames[in.calls++ % 2], 0, nullptr, nullptr, 0) != nullptr; },
       true},
      {"DrawBorderImage",
       [](Inputs& in) { return DrawBorderImage(in.destination, in.border, 0, 0, 60, 20, 255) == 1; }, true},
      {"DrawBorderImageFrame",
       [](Inputs& in) { return DrawBorderImageFrame(in.destination, in.border, 0, 0, 61, 47, 255) == 1; }, true},
      {"CreateRegion", [](Inputs&) { return FreeRegion(CreateRegion(9, 9)) == 1; }, false, true},
      {"CombineRegion",
       [](Inputs& in) { return CombineRegion(in.regionA, in.regionA, in.regionB, RegionXor) == 1; }, false, true},
      {"CreateBorderRegion",
       [](Inputs& in) { return FreeRegion(CreateBorderRegion(in.companionBorder, 70, 50)) == 1; }, false, true},
      {"CreateColorizedIcon",
       [](Inputs& in) {
         win::HANDLE bitmap = CreateColorizedIcon(in.icon, 255.0f, 0x3060C0u, 0.2f, 0.6f, 0, 0.0f, 0);
         return bitmap && win::DeleteObject(bitmap);
       }},
      {"CreateBufferImageFromPixels",
       [](Inputs& in) {
         return Freed(CreateBufferImageFromPixels(13, 9, in.pixels.data(), 13 * 4, LoadStraightAlpha));
       }},
      {"ReadBufferImagePixels",
       [](Inputs& in) {
         return ReadBufferImagePixels(in.source, in.pixels.data(), 24 * 4, LoadStraightAlpha) == 1;
       }},
      {"SaveBufferImage",
       [](Inputs& in) { return SaveBufferImage(in.source, in.savedPng) == 1; }},
      {"CreateAdjustedIcon",
       [](Inputs& in) {
         win::HANDLE icon = CreateAdjustedIcon(in.icon, 200.0f, 30.0f, 10.0f, 0x204080u, 64.0f, IconResultIcon);
         return icon && win::DestroyIcon(static_cast<win::HICON>(icon));
       }},
  };
  return cases;
}

class AllocationFailure : public ::testing::TestWithParam<std::tuple<int32_t, std::size_t>> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder;
    const testing::TestPicture picture = testing::RandomPicture(21, 17, 7);
    testing::WritePng(folder_->File("a.png"), picture);
    testing::WriteBmp24(folder_->File("b.bmp"), testing::RandomPicture(19, 15, 8, true));
    std::vector<uint8_t> transparent(std::size_t(16) * 16, 0);
    for (std::size_t i = 0; i < transparent.size(); i += 3) transparent[i] = 1;
    testing::WriteIcon(folder_->File("c.ico"), testing::RandomPicture(16, 16, 9), 32, transparent, true);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  int32_t Driver() const { return std::get<0>(GetParam()); }
  const Case& TheCase() const { return Cases()[std::get<1>(GetParam())]; }

  // A fresh subsystem and fresh inputs; false when the driver is not available.
  bool Prepare(Inputs& in) {
    if (StartImageSubSystem(Driver()) != Driver()) return false;
    in = Inputs{};
    in.png = folder_->File("a.png");
    in.bmp = folder_->File("b.bmp");
    in.ico = folder_->File("c.ico");
    in.savedPng = folder_->File("saved.png");
    in.pixels.assign(std::size_t(24) * 20, 0x80402010u);
    for (BufferImage*& frame : in.frames) frame = bordertest::MakeImage(bordertest::FramePicture(40, 40));
    Picture source(24, 20);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        const uint32_t a = (x + y) % 3 == 0 ? 0 : 90 + x * 5;
        source.at(x, y) = bordertest::Rgba(a / 2, a / 3, a / 4, a);
      }
    in.source = bordertest::MakeImage(source);
    in.destination = bordertest::MakeImage(Picture(64, 64, bordertest::Rgba(10, 20, 30, 255)));
    in.border = CreateBorderImage(bordertest::MakeImage(bordertest::FramePicture(40, 40)), 0, nullptr, nullptr, 0);
    in.companionBorder = bordertest::NotchedCompanionBorder();
    in.regionA = CreateRegion(20, 20);
    in.regionB = CreateRegion(7, 30);
    in.icon = win::LoadImageA(nullptr, in.ico.c_str(), win::IMAGE_ICON, 0, 0, win::LR_LOADFROMFILE);
    in.runtimeImage = rt::CreateImage(18, 14, 32);
    in.screen = rt::CreateImage(40, 40, 32);
    in.screenDC = in.screen ? rt::StartDrawing(in.screen) : nullptr;
    if (Driver() == DriverDirect2D) BeginBufferDraw();  // draws and fills run inside a batch there
    return in.screenDC && in.frames[0] && in.frames[1] && in.source && in.destination && in.border &&
           in.companionBorder && in.icon && in.runtimeImage;
  }

  void Release(Inputs& in) {
    while (imageSubSystem.batchDepth > 0) EndBufferDraw();
    if (in.icon) win::DestroyIcon(static_cast<win::HICON>(in.icon));
    if (in.runtimeImage) rt::FreeImage(in.runtimeImage);
    if (in.screenDC) rt::StopDrawing();
    if (in.screen) rt::FreeImage(in.screen);
  }

  static testing::TempFolder* folder_;
};

testing::TempFolder* AllocationFailure::folder_ = nullptr;

TEST_P(AllocationFailure, NothingEscapesNothingIsLeftAndTheCallWorksAgain) {
  const Case& c = TheCase();
  if (c.gdiOnly && Driver() != DriverGDI) GTEST_SKIP() << "regions exist under GDI only";
  constexpr std::size_t kMaxRuns = 100000;
  std::size_t n = 1;
  for (; n < kMaxRuns; ++n) {
    Inputs in;
    if (!Prepare(in)) GTEST_SKIP() << "the driver or an input is not available";
    const Counts before = CountEverything();
    bool ok = false;
    failing::FailFrom(n);
    try {
      ok = c.call(in);
    } catch (...) {
      failing::Disarm();
      Release(in);
      FAIL() << "an exception left the call with allocation " << n << " failing";
    }
    const std::size_t asked = failing::Disarm();
    if (asked < n) {  // no allocation failed: the sweep is over
      EXPECT_TRUE(ok) << "fails with every allocation granted";
      Release(in);
      break;
    }
    if (!ok || !c.keepsResult) {
      const Counts after = CountEverything();
      EXPECT_EQ(after, before) << "allocation " << n << " failing (" << (ok ? "reported done" : "reported failure")
                               << "): before " << Describe(before) << "; after " << Describe(after);
    }
    EXPECT_TRUE(c.call(in)) << "the call fails once memory is back, after allocation " << n << " failed";
    Release(in);
    if (HasFailure()) break;
  }
  EXPECT_LT(n, kMaxRuns);
  RecordProperty("allocations", int(n - 1));
}

// Image records come from pools, so most creations allocate nothing; now and then one needs a new
// block or a larger hash. Made to fail there, the creation gives none and its node goes back: no
// leaf stays taken without a record.
TEST(CreateBufferImageOutOfMemory, ReleasesTheNodeWhenNoRecordCanBeAdded) {
  ASSERT_EQ(StartImageSubSystem(DriverGDI), DriverGDI);
  bool met = false;
  for (int i = 0; i < 200000 && !met; ++i) {
    const Counts before = CountEverything();
    failing::FailFrom(1);
    BufferImage* image = CreateBufferImage(1 + i % 3, 2);
    met = failing::Disarm() > 0;
    if (!met) {
      ASSERT_NE(image, nullptr);
      continue;
    }
    EXPECT_EQ(image, nullptr);
    const Counts after = CountEverything();
    EXPECT_EQ(after, before) << "before " << Describe(before) << "; after " << Describe(after);
  }
  EXPECT_TRUE(met) << "no creation ever allocated";
  EXPECT_NE(CreateBufferImage(5, 5), nullptr);
  StartImageSubSystem(DriverGDI);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int32_t, std::size_t>>& info) {
  return std::string(std::get<0>(info.param) == DriverDirect2D ? "Direct2D_" : "GDI_") +
         Cases()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Calls, AllocationFailure,
                         ::testing::Combine(::testing::Values(DriverGDI, DriverDirect2D),
                                            ::testing::Range(std::size_t{0}, Cases().size())),
                         CaseName);

}  // namespace
}  // namespace qv
