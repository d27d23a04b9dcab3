// The handle table: stale, foreign and wrong-kind handles fail cleanly; selection rules.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/gdi_objects.h"
#include "gdi_fixture.h"

namespace {

using namespace win;
using gditest::Surface;

// Exercises the handle table behind the GDI calls: freed, made-up and wrong-kind handles must fail
// without harm, and selection into a DC decides when a bitmap may be used elsewhere or deleted.
// Surface supplies live bitmaps and DCs and gives them back at scope end, which is also how the
// tests obtain stale handles or check for leaks. FakeIcon is a table object of a kind registered
// at run time; its destructor sets the caller's flag, which must outlive it, and so shows when the
// table destroys it. Counts are compared with their value at the start of a test, not with fixed
// numbers.
struct FakeIcon : TableObject {
  bool* destroyed;
  explicit FakeIcon(bool* d) : destroyed(d) {}
  ~FakeIcon() override { *destroyed = true; }
};

TEST(Handles, StaleHandlesFailAndAreNeverHandedOutAgain) {
  HBITMAP old;
  {
    Surface s(4, 4);
    // Only the handle value is kept; the Surface destructor deletes the bitmap when this block
    // ends.
    old = s.bitmap;
  }
  BITMAP bm;
  EXPECT_EQ(GetObjectA(old, sizeof bm, &bm), 0);
  EXPECT_FALSE(DeleteObject(old));
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(dc, old), nullptr);

  // The freed slot is reused with a new serial: the new handle differs, the old one stays dead.
  Surface again(4, 4);
  EXPECT_NE(again.bitmap, old);
  EXPECT_EQ(GetObjectA(old, sizeof bm, &bm), 0);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  // A deleted DC is refused as a destination even though the source DC is live.
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, again.dc, 0, 0, SRCCOPY));
}

TEST(Handles, ForeignValuesFail) {
  int local = 0;
  // A real address that is not a handle, two small integers, all bits set, and a value with only
  // its top byte set.
  void* foreign[] = {&local, reinterpret_cast<void*>(1), reinterpret_cast<void*>(0x1234),
                     reinterpret_cast<void*>(~uintptr_t(0)),
                     reinterpret_cast<void*>(uintptr_t(0xC7) << 56)};
  Surface s(2, 2);
  BITMAP bm;
  RECT box;
  for (void* v : foreign) {
    EXPECT_EQ(GetObjectA(v, sizeof bm, &bm), 0);
    EXPECT_EQ(SelectObject(s.dc, v), nullptr);
    EXPECT_FALSE(DeleteObject(v));
    EXPECT_FALSE(DeleteDC(static_cast<HDC>(v)));
    EXPECT_FALSE(BitBlt(static_cast<HDC>(v), 0, 0, 1, 1, s.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(s.dc, 0, 0, 1, 1, static_cast<HDC>(v), 0, 0, SRCCOPY));
    // Region calls report failure as ERROR, where the calls above return null, zero or false.
    EXPECT_EQ(GetRgnBox(static_cast<HRGN>(v), &box), ERROR);
    EXPECT_EQ(GetObjectType(v), 0u);
  }
  EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BITMAP), s.bitmap);  // the DC survived all of that
}

TEST(Handles, WrongKindFails) {
  Surface s(2, 2);
  HRGN region = CreateRectRgn(0, 0, 2, 2);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  BITMAP bm;
  EXPECT_EQ(GetObjectA(region, sizeof bm, &bm), 0);
  EXPECT_EQ(GetObjectA(brush, sizeof bm, &bm), 0);
  EXPECT_EQ(SelectObject(s.dc, region), nullptr);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(s.bitmap)));
  // A DC is released only by DeleteDC, just as DeleteDC above refuses a bitmap.
  EXPECT_FALSE(DeleteObject(s.dc));
  EXPECT_EQ(CombineRgn(region, reinterpret_cast<HRGN>(s.bitmap), region, RGN_OR), ERROR);
  EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(s.bitmap), 0, 0, 1, 1, s.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetObjectType(s.bitmap), OBJ_BITMAP);
  EXPECT_EQ(GetObjectType(region), OBJ_REGION);
  EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
  EXPECT_EQ(GetObjectType(s.dc), OBJ_MEMDC);
  EXPECT_TRUE(DeleteObject(region));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(Handles, ObjectsOfOtherKindsShareTheTable) {
  const ObjectKind iconKind = RegisterObjectKind();
  ASSERT_NE(iconKind, ObjectKind::None);
  EXPECT_NE(RegisterObjectKind(), iconKind);  // every caller gets a kind of its own
  bool destroyed = false;
  // The table takes ownership of the object, and the test keeps only the handle.
  const uintptr_t icon = RegisterObject(iconKind, std::make_unique<FakeIcon>(&destroyed));
  ASSERT_NE(icon, 0u);
  EXPECT_NE(LookupObject(icon, iconKind), nullptr);
  // A lookup must name the right kind: a live handle asked for as a bitmap finds nothing.
  EXPECT_EQ(LookupObject(icon, ObjectKind::Bitmap), nullptr);
  EXPECT_EQ(KindOfObject(icon), iconKind);
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(icon)));  // icons go through DestroyIcon
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(icon)), 0u);

  Surface s(1, 1);
  // Removal checks the kind as well, so the bitmap survives and can still be queried below.
  EXPECT_FALSE(RemoveObject(reinterpret_cast<uintptr_t>(s.bitmap), iconKind));
  BITMAP bm;
  EXPECT_NE(GetObjectA(s.bitmap, sizeof bm, &bm), 0);

  // Checked before the removal, to show that the refused DeleteObject above left the icon alive.
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(RemoveObject(icon, iconKind));
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(RemoveObject(icon, iconKind));
  EXPECT_EQ(KindOfObject(icon), ObjectKind::None);
}

TEST(Selection, NewDcHoldsStockBitmapAndSelectionsPutBack) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = GetCurrentObject(dc, OBJ_BITMAP);
  ASSERT_NE(stock, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(stock, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_FALSE(DeleteObject(stock));

  Surface s(3, 3);  // selected into its own DC
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, s.bitmap), nullptr) << "a bitmap lives in one DC at a time";
  EXPECT_FALSE(DeleteObject(s.bitmap)) << "a selected bitmap cannot be deleted";
  // Put back the first DC's previous selection: now the bitmap is free for the other DC.
  EXPECT_EQ(SelectObject(s.dc, s.previous), s.bitmap);
  // The return value is what the DC held before. It equals the stock bitmap of the first DC, so
  // new DCs share one stock object.
  EXPECT_EQ(SelectObject(other, s.bitmap), stock);
  EXPECT_EQ(GetCurrentObject(other, OBJ_BITMAP), s.bitmap);
  // Deleting the DC deselects without deleting.
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_EQ(GetObjectA(s.bitmap, sizeof bm, &bm), int(sizeof bm));
  // s.dc went back to the stock bitmap earlier, so that is what this call hands back.
  EXPECT_EQ(SelectObject(s.dc, s.bitmap), stock);
  // The stock bitmap may sit in many DCs at once.
  EXPECT_EQ(SelectObject(dc, stock), stock);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(Selection, BrushesSwapAndComeBack) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ original = GetCurrentObject(dc, OBJ_BRUSH);
  EXPECT_EQ(GetObjectType(original), OBJ_BRUSH);
  EXPECT_EQ(SelectObject(dc, red), original);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), red);
  EXPECT_EQ(SelectObject(dc, original), red);
  // Deleted only after the original brush is back in the DC, so red is no longer selected at this
  // point.
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_EQ(SelectObject(dc, red), nullptr);
  DeleteDC(dc);
}

TEST(Handles, TableServesSeveralThreads) {
  const size_t bitmaps = CountObjects(ObjectKind::Bitmap);
  std::vector<std::thread> threads;
  // One counter per thread, so the threads write to separate elements and need no lock of their
  // own.
  std::vector<int> failures(3, 0);
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 300; ++i) {
        Surface a(16, 16), b(16, 16);
        // The colour differs by thread and round: i stays below 300, so thread 1 uses 1000 to 1299
        // and never meets the values of thread 2. A pixel from another thread's surface would
        // therefore show.
        a.Fill(0xFF000000u | uint32_t(t * 1000 + i));
        // Pixel (15, 15) lies outside the blended square, which covers 2 to 9, and so checks
        // BitBlt; (5, 5) lies inside it and checks the blend. An opaque source at constant alpha
        // 255 must come through unchanged, and shrinking a single colour does not alter it.
        if (!BitBlt(b.dc, 0, 0, 16, 16, a.dc, 0, 0, SRCCOPY) ||
            !GdiAlphaBlend(b.dc, 2, 2, 8, 8, a.dc, 0, 0, 16, 16, BLENDFUNCTION{0, 0, 255, 1}) ||
            b.Get(15, 15) != a.Get(0, 0) || b.Get(5, 5) != a.Get(0, 0))
          ++failures[size_t(t)];
      }
    });
  // The failure counts may be read only once every thread has finished.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(CountObjects(ObjectKind::Bitmap), bitmaps);
}

TEST(Selection, TableDoesNotLeak) {
  const size_t bitmaps = CountObjects(ObjectKind::Bitmap);
  const size_t dcs = CountObjects(ObjectKind::DC);
  // Each round creates and destroys a Surface, so one lost bitmap or DC per round would raise the
  // count by 50.
  for (int i = 0; i < 50; ++i) Surface s(8, 8);
  EXPECT_EQ(CountObjects(ObjectKind::Bitmap), bitmaps);
  EXPECT_EQ(CountObjects(ObjectKind::DC), dcs);
}

}  // namespace
