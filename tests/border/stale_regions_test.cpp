// Mask and region handles that are no longer what they were: freed, from before a
// re-initialisation, of the wrong kind, or at an address the allocator could hand out again.
// Every region call on them fails and changes nothing, and no new object takes their address
// while it is held back.
//
// Elements come from a pool that gives a freed slot straight back out (the first test shows it
// with the hold-back turned off), so these results are the hold-back's doing, not the
// allocator's luck.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "border/regions.h"
#include "border_fixture.h"
#include "gdi/gdi_objects.h"  // CountObjects
#include "imagecore/mask_registry.h"
#include "transfer/transfer.h"  // CreateBufferImageMask

namespace qv::bordertest {
namespace {

std::vector<win::RECT> Rects(const MaskObject* live) {
  std::vector<win::RECT> out;
  if (live) win::GetRegionRects(live->region, out);
  return out;
}

bool SameRects(const std::vector<win::RECT>& a, const std::vector<win::RECT>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right ||
        a[i].bottom != b[i].bottom)
      return false;
  return true;
}

BufferImage* OpaqueImage(int32_t w, int32_t h) { return MakeImage(Picture(w, h, Rgba(9, 9, 9, 255))); }

class StaleMasks : public ::testing::TestWithParam<int32_t> {
 protected:
  // A small hold-back, so that a test can also reach the point where an address comes back.
  static constexpr std::size_t kHoldBack = 4;

  void SetUp() override {
    previous_ = SetMaskHoldBackForTesting(kHoldBack);
    ASSERT_EQ(StartImageSubSystem(GetParam()), GetParam());
  }
  void TearDown() override {
    StartImageSubSystem(DriverGDI);
    SetMaskHoldBackForTesting(previous_);
  }
  bool IsDirect2D() const { return GetParam() == DriverDirect2D; }

 private:
  std::size_t previous_ = 0;
};

TEST_P(StaleMasks, WithoutTheHoldBackTheNextObjectTakesTheFreedAddress) {
  if (IsDirect2D()) GTEST_SKIP() << "regions exist under GDI only";
  SetMaskHoldBackForTesting(0);
  MaskObject* freed = CreateRegion(4, 4);
  ASSERT_NE(freed, nullptr);
  ASSERT_EQ(FreeRegion(freed), 1);
  EXPECT_EQ(CreateRegion(6, 6), freed);
}

// Each bad handle against each region operation, with live regions around it that a stale
// handle would otherwise reach.
TEST_P(StaleMasks, EveryRegionCallFailsOnABadHandleAndChangesNothing) {
  if (IsDirect2D()) GTEST_SKIP() << "regions exist under GDI only";
  // Made before the re-initialisation below: a region and an opacity mask.
  MaskObject* oldRegion = CreateRegion(3, 3);
  MaskObject* oldMask = CreateBufferImageMask(OpaqueImage(5, 5));
  ASSERT_NE(oldRegion, nullptr);
  ASSERT_NE(oldMask, nullptr);
  ASSERT_EQ(StartImageSubSystem(DriverGDI), DriverGDI);

  MaskObject* freed = CreateRegion(7, 7);
  ASSERT_NE(freed, nullptr);
  ASSERT_EQ(FreeRegion(freed), 1);
  BufferImage* image = OpaqueImage(6, 6);
  MaskObject* mask = CreateBufferImageMask(image);  // live, but not a region
  ASSERT_NE(mask, nullptr);
  BorderImage* border = CreateBorderImageFromRect(OpaqueImage(30, 30), nullptr, nullptr);
  ASSERT_NE(border, nullptr);

  // The victims: fresh regions made after every retirement above.
  MaskObject* a = CreateRegion(10, 10);
  MaskObject* b = CreateRegion(4, 4);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(OffsetRegion(b, 2, 2), 1);
  for (const MaskObject* fresh : {a, b, mask}) {
    EXPECT_NE(fresh, freed);
    EXPECT_NE(fresh, oldRegion);
    EXPECT_NE(fresh, oldMask);
  }

  struct Bad {
    const char* what;
    MaskObject* handle;
  };
  const Bad bad[] = {
      {"freed region", freed},
      {"region from before the re-initialisation", oldRegion},
      {"mask from before the re-initialisation", oldMask},
      {"live opacity mask", mask},
      {"image", reinterpret_cast<MaskObject*>(image)},
      {"border", reinterpret_cast<MaskObject*>(border)},
  };
  const std::vector<win::RECT> rectsA = Rects(a), rectsB = Rects(b);
  const std::size_t elements = imageSubSystem.masks.size();
  const std::size_t regions = win::CountObjects(win::ObjectKind::Region);
  for (const Bad& h : bad) {
    SCOPED_TRACE(h.what);
    EXPECT_EQ(FreeRegion(h.handle), 0);
    EXPECT_EQ(OffsetRegion(h.handle, 5, 5), 0);
    EXPECT_EQ(CombineRegion(h.handle, a, b, RegionOr), 0);     // as the destination
    EXPECT_EQ(CombineRegion(a, h.handle, b, RegionCopy), 0);   // as the first source
    EXPECT_EQ(CombineRegion(a, b, h.handle, RegionOr), 0);     // as the second source
    EXPECT_TRUE(SameRects(Rects(LiveMaskObject(a, MaskKind::Region)), rectsA));
    EXPECT_TRUE(SameRects(Rects(LiveMaskObject(b, MaskKind::Region)), rectsB));
    EXPECT_EQ(imageSubSystem.masks.size(), elements);
    EXPECT_EQ(win::CountObjects(win::ObjectKind::Region), regions);
  }
  // The mask itself is untouched and still the mask it was.
  EXPECT_EQ(LiveMaskObject(mask, MaskKind::Opacity), mask);
  EXPECT_EQ(CombineRegion(a, a, b, RegionDiff), 1);  // and the victims still work
}

// A freed address stays out of use for exactly the hold-back: the next kHoldBack new objects
// (regions and masks alike) take other addresses, and only then may it come back.
TEST_P(StaleMasks, AFreedAddressComesBackOnlyAfterTheHoldBack) {
  if (IsDirect2D()) GTEST_SKIP() << "regions exist under GDI only";
  MaskObject* first = CreateRegion(2, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(FreeRegion(first), 1);
  BufferImage* image = OpaqueImage(3, 3);
  for (std::size_t i = 0; i < kHoldBack; ++i) {
    MaskObject* r = CreateRegion(2, 2);
    MaskObject* m = CreateBufferImageMask(image);
    EXPECT_NE(r, first);
    EXPECT_NE(m, first);
    EXPECT_EQ(FreeRegion(first), 0);
    EXPECT_EQ(OffsetRegion(first, 1, 1), 0);
    ASSERT_EQ(FreeRegion(r), 1);  // each free pushes `first` one step nearer its release
  }
  // `first` has now left the held-back elements, and the allocator hands its slot out again.
  EXPECT_EQ(CreateRegion(2, 2), first);
}

// With the real hold-back: masks and regions retired by a re-initialisation and by frees never
// reappear among the objects made afterwards, under either driver (masks are Direct2D targets
// there).
TEST_P(StaleMasks, RetiredAddressesStayOutOfUseUnderTheRealHoldBack) {
  SetMaskHoldBackForTesting(kRetiredMaskLimit);
  BufferImage* image = OpaqueImage(4, 4);
  std::unordered_set<const void*> retired;
  for (int i = 0; i < 16; ++i) retired.insert(CreateBufferImageMask(image));
  if (!IsDirect2D())
    for (int i = 0; i < 16; ++i) retired.insert(CreateRegion(1 + i, 1));
  retired.erase(nullptr);
  ASSERT_EQ(retired.size(), IsDirect2D() ? 16u : 32u);
  ASSERT_EQ(StartImageSubSystem(GetParam()), GetParam());
  image = OpaqueImage(4, 4);
  std::size_t reused = 0;
  for (int i = 0; i < 2000; ++i) {
    MaskObject* made = (IsDirect2D() || i % 2) ? CreateBufferImageMask(image) : CreateRegion(3, 3);
    ASSERT_NE(made, nullptr);
    reused += retired.count(made);
    if (made->region) {
      ASSERT_EQ(FreeRegion(made), 1);
      retired.insert(made);
    }
  }
  EXPECT_EQ(reused, 0u);
  for (const void* old : retired) {
    EXPECT_EQ(LiveMaskObject(old, MaskKind::Region), nullptr);
    EXPECT_EQ(LiveMaskObject(old, MaskKind::Opacity), nullptr);
  }
}

// The outlines a border keeps for its pieces are the border's: FreeRegion refuses them, and the
// border's outline is still cut from them afterwards.
TEST_P(StaleMasks, ABordersPieceOutlinesAreNotTheCallersToFree) {
  if (IsDirect2D()) GTEST_SKIP() << "regions exist under GDI only";
  BorderImage* border = NotchedCompanionBorder();
  ASSERT_NE(border, nullptr);
  MaskObject* before = CreateBorderRegion(border, 50, 40);
  ASSERT_NE(before, nullptr);
  for (int32_t slot = SlotCompanionTopLeft; slot <= SlotCompanionBottom; ++slot) {
    MaskObject* piece = border->pieces[slot].region;
    ASSERT_NE(LiveMaskObject(piece, MaskKind::Region), nullptr) << slot;
    EXPECT_EQ(FreeRegion(piece), 0) << slot;
  }
  MaskObject* after = CreateBorderRegion(border, 50, 40);
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(SameRects(Rects(after), Rects(before)));
  EXPECT_EQ(FreeRegion(after), 1);  // an outline made for the caller is the caller's
}

INSTANTIATE_TEST_SUITE_P(Drivers, StaleMasks, ::testing::Values(DriverGDI, DriverDirect2D), DriverName);

}  // namespace
}  // namespace qv::bordertest
