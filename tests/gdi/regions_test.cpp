// Regions: CombineRgn in every mode with its result kinds, moves, boxes, hit tests, rectangles.
#include <gtest/gtest.h>

#include <vector>

#include "gdi/gdi.h"

namespace {

using namespace win;

// Checks regions by building, combining or moving them and then reading them back as a list of
// rectangles, a bounding box or single hit tests. The lists come in bands from top to bottom, and
// from left to right within a band. The result kind says whether the region is empty, one
// rectangle or several. The tests delete the regions they create.
bool Is(const RECT& r, RECT e) { return EqualRect(&r, &e) != 0; }

// Compares position by position, so an expected list must be in band order. The size check comes
// first to keep b[i] in range.
bool SameRects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!EqualRect(&a[i], &b[i])) return false;
  return true;
}

std::vector<RECT> Rects(HRGN r) {
  std::vector<RECT> out;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(GetRegionRects(r, out));
  return out;
}

struct CombineRow {
  int mode;
  RECT b;  // combined with (0, 0, 10, 10)
  // What CombineRgn itself returns.
  int kind;
  std::vector<RECT> rects;
};

class Combine : public ::testing::TestWithParam<CombineRow> {};

TEST_P(Combine, ResultAndKind) {
  const CombineRow& r = GetParam();
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgnIndirect(&r.b);
  // Starts out as a far-off pixel, so anything left of the old contents would show in the result.
  HRGN dst = CreateRectRgn(100, 100, 101, 101);
  EXPECT_EQ(CombineRgn(dst, a, b, r.mode), r.kind);
  EXPECT_TRUE(SameRects(Rects(dst), r.rects));
  // The sources are untouched.
  EXPECT_TRUE(SameRects(Rects(a), {RECT{0, 0, 10, 10}}));
  for (HRGN h : {a, b, dst}) DeleteObject(h);
}

// OR with (5, 5, 15, 15) gives three bands: rows 0 to 4 come from the first square alone, rows 5
// to 9 span both from 0 to 15, and rows 10 to 14 come from the second alone. Neighbours that form
// one rectangle are merged, as in the OR of two touching squares. RGN_COPY takes the first source
// and ignores the second.
INSTANTIATE_TEST_SUITE_P(
    Modes, Combine,
    ::testing::Values(
        CombineRow{RGN_AND, {5, 5, 15, 15}, SIMPLEREGION, {{5, 5, 10, 10}}},
        CombineRow{RGN_AND, {10, 0, 20, 10}, NULLREGION, {}},  // touching edges share no pixel
        CombineRow{RGN_OR, {5, 5, 15, 15}, COMPLEXREGION, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        CombineRow{RGN_OR, {10, 0, 20, 10}, SIMPLEREGION, {{0, 0, 20, 10}}},
        CombineRow{RGN_XOR, {5, 5, 15, 15}, COMPLEXREGION,
                   {{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}},
        CombineRow{RGN_XOR, {0, 0, 10, 10}, NULLREGION, {}},
        CombineRow{RGN_DIFF, {5, 5, 15, 15}, COMPLEXREGION, {{0, 0, 10, 5}, {0, 5, 5, 10}}},
        CombineRow{RGN_DIFF, {0, 5, 10, 15}, SIMPLEREGION, {{0, 0, 10, 5}}},
        CombineRow{RGN_COPY, {5, 5, 15, 15}, SIMPLEREGION, {{0, 0, 10, 10}}}));

TEST(Regions, BadModeOrHandleIsErrorAndLeavesDestination) {
  HRGN a = CreateRectRgn(0, 0, 4, 4), dst = CreateRectRgn(1, 1, 2, 2);
  // Valid modes run from 1 (RGN_AND) to 5 (RGN_COPY), so 0 and 6 are the nearest values on either
  // side.
  for (int mode : {0, 6, 7, -1}) EXPECT_EQ(CombineRgn(dst, a, a, mode), ERROR) << mode;
  EXPECT_EQ(CombineRgn(dst, a, nullptr, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(dst, a, nullptr, RGN_COPY), SIMPLEREGION);  // the copy needs one source
  EXPECT_TRUE(SameRects(Rects(dst), {RECT{0, 0, 4, 4}}));
  DeleteObject(a);
  EXPECT_EQ(CombineRgn(dst, a, dst, RGN_OR), ERROR);  // a is stale now
  EXPECT_TRUE(SameRects(Rects(dst), {RECT{0, 0, 4, 4}}));
  DeleteObject(dst);
}

TEST(Regions, DestinationMayBeASource) {
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 0, 6, 4);
  // The columns 0 to 3 and 2 to 5 overlap over the same rows, so the union is the single rectangle
  // (0, 0, 6, 4).
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), SIMPLEREGION);
  RECT box;
  EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 6);
  DeleteObject(a);
  DeleteObject(b);
}

TEST(Regions, CreateNormalisesAndEmptyRectsAreNullRegions) {
  HRGN r = CreateRectRgn(10, 8, 2, 3);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_TRUE(Is(box, RECT{2, 3, 10, 8}));
  // Zero width still yields a valid handle, to an empty region, and SetRectRgn can later give that
  // same handle an area.
  HRGN e = CreateRectRgn(5, 5, 5, 9);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GetRgnBox(e, &box), NULLREGION);
  EXPECT_TRUE(IsRectEmpty(&box));
  EXPECT_TRUE(SetRectRgn(e, 0, 0, 3, 3));
  EXPECT_EQ(GetRgnBox(e, &box), SIMPLEREGION);
  DeleteObject(r);
  DeleteObject(e);
}

TEST(Regions, OffsetHitTestAndEquality) {
  HRGN r = CreateRectRgn(0, 0, 10, 10), hole = CreateRectRgn(3, 3, 6, 6);
  ASSERT_EQ(CombineRgn(r, r, hole, RGN_DIFF), COMPLEXREGION);
  EXPECT_EQ(OffsetRgn(r, 5, -2), COMPLEXREGION);
  RECT box;
  GetRgnBox(r, &box);
  EXPECT_TRUE(Is(box, RECT{5, -2, 15, 8}));
  EXPECT_TRUE(PtInRegion(r, 5, -2));
  EXPECT_FALSE(PtInRegion(r, 15, 0));  // right edge excluded
  EXPECT_FALSE(PtInRegion(r, 9, 2));   // inside the hole (3..5 moved by 5, -2)
  // Before the move this was (6, 6), the first pixel past the hole's excluded corner.
  EXPECT_TRUE(PtInRegion(r, 11, 4));
  EXPECT_EQ(OffsetRgn(r, INT32_MAX, 0), ERROR);  // would run past 32 bits: refused, unchanged
  EXPECT_TRUE(PtInRegion(r, 5, -2));

  // A count of zero makes an empty region, so the null array is acceptable.
  HRGN same = CreateRegionFromRects(nullptr, 0);
  const std::vector<RECT> parts = Rects(r);
  // A region rebuilt from its own rectangles must compare equal to the original.
  HRGN rebuilt = CreateRegionFromRects(parts.data(), parts.size());
  EXPECT_TRUE(EqualRgn(rebuilt, r));
  EXPECT_FALSE(EqualRgn(same, r));
  EXPECT_FALSE(PtInRegion(nullptr, 0, 0));
  for (HRGN h : {r, hole, same, rebuilt}) EXPECT_TRUE(DeleteObject(h));
}

TEST(Regions, FromRectsMergesAndSkipsEmptyOnes) {
  // The first two join into (0, 0, 10, 5), and the last continues the same columns down to 6. The
  // third has no width; if it counted, the region would reach down to 9.
  const RECT rects[] = {{0, 0, 5, 5}, {5, 0, 10, 5}, {3, 3, 3, 9}, {0, 5, 10, 6}};
  HRGN r = CreateRegionFromRects(rects, 4);
  EXPECT_TRUE(SameRects(Rects(r), {RECT{0, 0, 10, 6}}));
  DeleteObject(r);
}

}  // namespace
