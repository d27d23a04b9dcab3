// Region objects: creation, combining, moving, freeing, and the outline of a border with
// companion pieces. GDI only; every operation fails under Direct2D.
#include <gtest/gtest.h>

#include <vector>

#include "border/border_internal.h"
#include "border/regions.h"
#include "border_fixture.h"

namespace qv::bordertest {
namespace {

win::HRGN Handle(MaskObject* region) { return region ? region->region : nullptr; }

std::vector<win::RECT> Rects(MaskObject* region) {
  std::vector<win::RECT> out;
  win::GetRegionRects(Handle(region), out);
  return out;
}

int64_t Area(MaskObject* region) {
  int64_t area = 0;
  for (const win::RECT& r : Rects(region)) area += int64_t(r.right - r.left) * (r.bottom - r.top);
  return area;
}

class Regions : public BorderDriverTest {};

TEST_P(Regions, UnderDirect2DEveryOperationFails) {
  if (!IsDirect2D()) GTEST_SKIP() << "Direct2D only";
  EXPECT_EQ(CreateRegion(10, 10), nullptr);
  BorderImage* border = CreateBorderImageFromRect(MakeImage(Picture(10, 10, Rgba(0, 0, 0, 255))),
                                                  MakeImage(Picture(10, 10, Rgba(0, 0, 0, 255))), nullptr);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->pieces[SlotCompanionBottomRight].region, nullptr);
  EXPECT_EQ(CreateBorderRegion(border, 10, 10), nullptr);
  MaskObject fake;
  EXPECT_EQ(CombineRegion(&fake, &fake, &fake, RegionOr), 0);
  EXPECT_EQ(OffsetRegion(&fake, 1, 1), 0);
  EXPECT_TRUE(imageSubSystem.masks.empty());
}

TEST_P(Regions, CreateCombineAndOffset) {
  if (IsDirect2D()) GTEST_SKIP() << "GDI only";
  EXPECT_EQ(CreateRegion(0, 10), nullptr);
  EXPECT_EQ(CreateRegion(10, -1), nullptr);
  MaskObject* a = CreateRegion(10, 10);
  MaskObject* b = CreateRegion(4, 4);
  MaskObject* dest = CreateRegion(1, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(OffsetRegion(b, 8, 8), 1);  // b is now (8, 8, 12, 12)
  struct Case {
    int32_t mode;
    int64_t area;
  };
  for (const Case& c : {Case{RegionAnd, 4}, Case{RegionCopy, 100}, Case{RegionDiff, 96}, Case{RegionOr, 112},
                        Case{RegionXor, 108}}) {
    EXPECT_EQ(CombineRegion(dest, a, b, c.mode), 1) << c.mode;
    EXPECT_EQ(Area(dest), c.area) << c.mode;
  }
  // An unknown mode is refused and leaves the destination as it was.
  EXPECT_EQ(CombineRegion(dest, a, b, 7), 0);
  EXPECT_EQ(Area(dest), 108);
  // An empty result is a success.
  EXPECT_EQ(OffsetRegion(b, 100, 0), 1);
  EXPECT_EQ(CombineRegion(dest, a, b, RegionAnd), 1);
  EXPECT_EQ(Area(dest), 0);
  // Missing, foreign and non-region handles fail.
  MaskObject outsider;
  outsider.region = Handle(a);
  MaskObject& mask = imageSubSystem.masks.emplace_back();  // an opacity mask element: no region
  EXPECT_EQ(CombineRegion(nullptr, a, b, RegionOr), 0);
  EXPECT_EQ(CombineRegion(dest, &outsider, b, RegionOr), 0);
  EXPECT_EQ(CombineRegion(dest, a, &mask, RegionOr), 0);
  EXPECT_EQ(OffsetRegion(nullptr, 1, 1), 0);
  EXPECT_EQ(OffsetRegion(&outsider, 1, 1), 0);
}

TEST_P(Regions, FreeRegionDeletesAndUnlists) {
  if (IsDirect2D()) GTEST_SKIP() << "GDI only";
  MaskObject* a = CreateRegion(5, 5);
  ASSERT_NE(a, nullptr);
  win::HRGN handle = Handle(a);
  const size_t count = imageSubSystem.masks.size();
  EXPECT_EQ(FreeRegion(a), 1);
  EXPECT_EQ(imageSubSystem.masks.size(), count - 1);
  win::RECT box;
  EXPECT_EQ(win::GetRgnBox(handle, &box), win::ERROR);  // the HRGN is gone
  MaskObject& mask = imageSubSystem.masks.emplace_back();
  EXPECT_EQ(FreeRegion(&mask), 0);
  EXPECT_EQ(FreeRegion(nullptr), 0);
}

TEST_P(Regions, BorderOutlineCutsTheTransparentPartsOfTheCompanion) {
  if (IsDirect2D()) GTEST_SKIP() << "GDI only";
  BorderImage* border = NotchedCompanionBorder();
  ASSERT_NE(border, nullptr);
  ASSERT_NE(border->pieces[SlotCompanionTopLeft].region, nullptr);
  EXPECT_EQ(Area(border->pieces[SlotCompanionTopLeft].region), 4);

  MaskObject* outline = CreateBorderRegion(border, 50, 40);
  ASSERT_NE(outline, nullptr);
  // Four notches of 4 pixels, and one clear pixel per top-edge piece: at x = 10, 20, 30.
  EXPECT_EQ(Area(outline), 50 * 40 - 4 * 4 - 3);
  EXPECT_FALSE(win::PtInRegion(Handle(outline), 49, 39));
  EXPECT_FALSE(win::PtInRegion(Handle(outline), 30, 0));
  EXPECT_TRUE(win::PtInRegion(Handle(outline), 31, 0));
  EXPECT_TRUE(win::PtInRegion(Handle(outline), 25, 20));
  // The pieces' own regions are back at their origin afterwards.
  EXPECT_EQ(Area(border->pieces[SlotCompanionTop].region), 1);
  EXPECT_TRUE(win::PtInRegion(Handle(border->pieces[SlotCompanionTop].region), 0, 0));

  // Narrower than both top corners: one top-edge piece is still placed (its clear pixel at 10).
  MaskObject* narrow = CreateBorderRegion(border, 12, 30);
  ASSERT_NE(narrow, nullptr);
  EXPECT_FALSE(win::PtInRegion(Handle(narrow), 10, 0));

  EXPECT_EQ(CreateBorderRegion(nullptr, 10, 10), nullptr);
  EXPECT_EQ(CreateBorderRegion(border, -1, 10), nullptr);
  const win::RECT split{10, 10, 20, 20};
  BorderImage* plain = CreateBorderImageFromRect(MakeImage(Picture(30, 30, Rgba(9, 9, 9, 255))), nullptr, &split);
  EXPECT_EQ(CreateBorderRegion(plain, 30, 30), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Regions, ::testing::Values(DriverGDI, DriverDirect2D), DriverName);

}  // namespace
}  // namespace qv::bordertest
