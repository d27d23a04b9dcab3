// Regions over pixman_region32.
#include <algorithm>
#include <vector>

#include "gdi/gdi_internal.h"

namespace win {
namespace gdi {
namespace {

// Regions are sets of pixel boxes held by pixman and reached through handles in the shared table.
// Calls on existing regions look them up and work on them under the table lock, while new regions
// are built without it and then registered. Most results that describe a region go through KindOf,
// and FillRgn passes the boxes one by one to FillBoxLocked.
Region* RegionLocked(HRGN r) {
  return static_cast<Region*>(LookupLocked(HandleValue(r), ObjectKind::Region));
}

// Classifies by how many boxes pixman needs: none is empty, one is a plain rectangle, and an L
// shape needs two and is complex.
int KindOf(const pixman_region32_t& r) {
  const int n = pixman_region32_n_rects(&r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Orders the corners so that they may come in any order: (10, 20, 0, 5) becomes (0, 5, 10, 20).
// Equal edges stay equal, so the callers still test for an empty box.
pixman_box32_t Normalised(int left, int top, int right, int bottom) {
  return pixman_box32_t{std::min(left, right), std::min(top, bottom), std::max(left, right),
                        std::max(top, bottom)};
}

// RegisterObject takes the table lock itself, so this must not be called with the lock held. The
// result is null when the table is full.
HRGN Register(std::unique_ptr<Region> r) {
  return reinterpret_cast<HRGN>(RegisterObject(ObjectKind::Region, std::move(r)));
}

}  // namespace
}  // namespace gdi

HRGN CreateRectRgn(int left, int top, int right, int bottom) try {
  auto r = std::make_unique<gdi::Region>();
  const pixman_box32_t b = gdi::Normalised(left, top, right, bottom);
  // An empty box keeps the empty region the constructor made. The sizes are subtracted in 64 bits
  // because an int could overflow: -2000000000 to 2000000000 is 4000000000 wide, which still fits
  // in unsigned.
  if (b.x1 < b.x2 && b.y1 < b.y2)
    pixman_region32_init_rect(&r->region, b.x1, b.y1, unsigned(int64_t(b.x2) - b.x1),
                              unsigned(int64_t(b.y2) - b.y1));
  return gdi::Register(std::move(r));
} catch (...) {
  return nullptr;
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) try {
  if (mode < RGN_AND || mode > RGN_COPY) return ERROR;
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Region* d = gdi::RegionLocked(dst);
  gdi::Region* a = gdi::RegionLocked(src1);
  // RGN_COPY does not use src2; pointing b at a lets the null check below pass whatever was given
  // there.
  gdi::Region* b = mode == RGN_COPY ? a : gdi::RegionLocked(src2);
  if (!d || !a || !b) return ERROR;
  // Built aside and swapped in, so that a failure leaves the destination as it was.
  pixman_region32_t result;
  pixman_region32_init(&result);
  bool ok = true;
  switch (mode) {
    case RGN_AND: ok = pixman_region32_intersect(&result, &a->region, &b->region); break;
    case RGN_OR: ok = pixman_region32_union(&result, &a->region, &b->region); break;
    case RGN_DIFF: ok = pixman_region32_subtract(&result, &a->region, &b->region); break;
    case RGN_COPY: ok = pixman_region32_copy(&result, &a->region); break;
    // XOR is the union minus the overlap. For spans 0 to 10 and 5 to 15 the union is 0 to 15 and
    // the overlap 5 to 10, leaving 0 to 5 and 10 to 15.
    case RGN_XOR: {
      pixman_region32_t both;
      pixman_region32_init(&both);
      ok = pixman_region32_union(&result, &a->region, &b->region) &&
           pixman_region32_intersect(&both, &a->region, &b->region) &&
           pixman_region32_subtract(&result, &result, &both);
      // Reached whether or not the three steps succeeded, so the helper region is released either
      // way.
      pixman_region32_fini(&both);
      break;
    }
  }
  if (!ok) {
    pixman_region32_fini(&result);
    return ERROR;
  }
  // Frees the old boxes, then the struct copy hands those of result to d. result must not be
  // finished after this, or d would point at freed memory. Waiting until here also lets dst be one
  // of the sources.
  pixman_region32_fini(&d->region);
  d->region = result;
  return gdi::KindOf(d->region);
} catch (...) {
  return ERROR;
}

int OffsetRgn(HRGN region, int dx, int dy) try {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Region* r = gdi::RegionLocked(region);
  if (!r) return ERROR;
  if (pixman_region32_not_empty(&r->region)) {
    // A move that would push coordinates past 32 bits is refused rather than wrapped.
    const pixman_box32_t* e = pixman_region32_extents(&r->region);
    // Summed in 64 bits so the test itself cannot overflow: a right edge of 2147483647 moved by 1
    // gives 2147483648 and is refused, with the region unchanged.
    const int64_t x1 = int64_t(e->x1) + dx, x2 = int64_t(e->x2) + dx;
    const int64_t y1 = int64_t(e->y1) + dy, y2 = int64_t(e->y2) + dy;
    if (x1 < INT32_MIN || x2 > INT32_MAX || y1 < INT32_MIN || y2 > INT32_MAX) return ERROR;
    pixman_region32_translate(&r->region, dx, dy);
  }
  return gdi::KindOf(r->region);
} catch (...) {
  return ERROR;
}

int GetRgnBox(HRGN region, RECT* box) {
  if (!box) return ERROR;
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Region* r = gdi::RegionLocked(region);
  if (!r) return ERROR;
  if (!pixman_region32_not_empty(&r->region)) {
    *box = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  // The extents are the bounding box of all parts, so for a complex region they also cover its
  // gaps.
  const pixman_box32_t* e = pixman_region32_extents(&r->region);
  *box = RECT{e->x1, e->y1, e->x2, e->y2};
  return gdi::KindOf(r->region);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) try {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Region* r = gdi::RegionLocked(region);
  if (!r) return FALSE;
  pixman_box32_t b = gdi::Normalised(left, top, right, bottom);
  // Replaces the contents in place, so the handle stays valid. An empty box goes to clear instead,
  // since reset expects a box with some area.
  if (b.x1 < b.x2 && b.y1 < b.y2) pixman_region32_reset(&r->region, &b);
  else pixman_region32_clear(&r->region);
  return TRUE;
} catch (...) {
  return FALSE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Region* r = gdi::RegionLocked(region);
  return r && pixman_region32_contains_point(&r->region, x, y, nullptr);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Region* ra = gdi::RegionLocked(a);
  gdi::Region* rb = gdi::RegionLocked(b);
  if (!ra || !rb) return ERROR;
  return pixman_region32_equal(&ra->region, &rb->region) ? TRUE : FALSE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) try {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::DC* d = gdi::DCLocked(dc);
  gdi::Region* r = gdi::RegionLocked(region);
  COLORREF colour;
  if (!d || !r || !gdi::BrushColourLocked(brush, &colour)) return FALSE;
  int n = 0;
  // The array belongs to the region, so it is used only while the lock is held. An empty region
  // gives n = 0, paints nothing and still succeeds.
  const pixman_box32_t* boxes = pixman_region32_rectangles(&r->region, &n);
  for (int i = 0; i < n; ++i)
    gdi::FillBoxLocked(*d->bitmap, RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2},
                       colour);
  return TRUE;
} catch (...) {
  return FALSE;
}

bool GetRegionRects(HRGN region, std::vector<RECT>& out) try {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Region* r = gdi::RegionLocked(region);
  if (!r) return false;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&r->region, &n);
  // Emptied only after the handle has proved good: a bad handle leaves out as it was, while an
  // exception empties it.
  out.clear();
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) out.push_back(RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return true;
} catch (...) {
  out.clear();
  return false;
}

HRGN CreateRegionFromRects(const RECT* rects, size_t count) try {
  // Null is accepted with a count of 0 and gives an empty region.
  if (!rects && count) return nullptr;
  std::vector<pixman_box32_t> boxes;
  boxes.reserve(count);
  // Empty and inverted rectangles are dropped here, not put in order as CreateRectRgn does.
  // Overlapping ones may stay; pixman merges them.
  for (size_t i = 0; i < count; ++i)
    if (!IsRectEmpty(&rects[i]))
      boxes.push_back(pixman_box32_t{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
  auto r = std::make_unique<gdi::Region>();
  if (!boxes.empty()) {
    // The constructor has already initialised the region, so it is finished before init_rects sets
    // it up anew.
    pixman_region32_fini(&r->region);
    if (!pixman_region32_init_rects(&r->region, boxes.data(), int(boxes.size()))) {
      // Puts back a valid empty region, because the destructor will finish it when r goes out of
      // scope.
      pixman_region32_init(&r->region);
      return nullptr;
    }
  }
  return gdi::Register(std::move(r));
} catch (...) {
  return nullptr;
}

}  // namespace win
