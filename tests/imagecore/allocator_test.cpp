// The SuperBuffer atlas allocator under both drivers: exact placements, growth, new buffers,
// reuse of freed leaves, statistics, and a seeded churn compared with a plain first-fit walk.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "imagecore/imagecore_internal.h"
#include "imagecore/support.h"

namespace qv {
namespace {

using test::BufferAt;
using test::DriverTest;

bool SameRect(const win::RECT& r, int l, int t, int rr, int b) {
  return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}
// A macro rather than a function, so a failure reports the line of the caller. It evaluates r
// several times, so pass an expression without side effects.
#define EXPECT_RECT(r, l, t, rr, b)                                                         \
  EXPECT_TRUE(SameRect((r), l, t, rr, b)) << "got (" << (r).left << ", " << (r).top << ", " \
                                           << (r).right << ", " << (r).bottom << ")"

TEST(NextPowerOfTwo, Table) {
  const std::int32_t cases[][2] = {{0, 0},     {1, 1},       {2, 2},       {3, 4},
                                   {127, 128}, {128, 128},   {129, 256},   {1000, 1024},
                                   {1023, 1024}, {1025, 2048}, {1 << 30, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
  // Past 2^30 there is no int32 power of two; the result is negative and refused as a size.
  EXPECT_LT(NextPowerOfTwo((1 << 30) + 1), 0);
}

// Each TEST_P on this class runs once per driver listed at the end, and both must give the same
// placements.
class Allocator : public DriverTest {};

TEST_P(Allocator, FreshStateIsOneEnabled128Buffer) {
  SuperBuffer* b = BufferAt(0);
  EXPECT_EQ(b->width, 128);
  EXPECT_EQ(b->height, 128);
  EXPECT_EQ(b->enabled, 1);
  EXPECT_EQ(b->isDirect2D, IsDirect2D() ? 1 : 0);
  EXPECT_EQ(b->nodes.size(), 1u);
  EXPECT_EQ(imageSubSystem.debugSelectedIndex, 0);
  EXPECT_EQ(imageSubSystem.debugTexts[1], "SuperBuffer List: Rendering Driver = ");
}

// The sequence of placements that the allocator's own edge cases fix.
TEST_P(Allocator, GrowthNewBufferAndStripPlacements) {
  // The lock is held for the whole test because it calls the node functions directly and reads
  // buffer state between calls.
  SuperBufferLock lock;
  // The 128 square cannot hold this, but 128 + 800 = 928 and 128 + 600 = 728 both stay within
  // 1023, so the buffer grows. Each sum rounds up to 1024, and the node goes to the right of the
  // old square, at x = 128.
  BufferNode* a = AllocateBufferNode(800, 600);
  ASSERT_NE(a, nullptr);
  SuperBuffer* first = BufferAt(0);
  EXPECT_EQ(a->buffer, first);
  EXPECT_EQ(first->width, 1024);
  EXPECT_EQ(first->height, 1024);
  EXPECT_RECT(a->rect, 128, 0, 928, 600);
  // A node allocated directly, without an image, is marked as taken by owning itself.
  EXPECT_EQ(a->owner, a);
  // 800 * 600 = 480000, which is 45.78 percent of 1024 * 1024.
  EXPECT_FLOAT_EQ(first->usedArea, 480000.0f);
  EXPECT_NEAR(first->percentUsed, 45.78, 0.005);
  EXPECT_EQ(first->enabled, 1);
  ASSERT_NE(first->root->nextRoot, nullptr);  // the old 128 x 128 tree stays searchable
  EXPECT_RECT(first->root->rect, 0, 0, 0, 0);

  // The space right of the old square has only 424 rows left under the first node, and 1024 + 800
  // exceeds 1023, so growth is ruled out. A second buffer is made, with both sides rounded up to
  // 1024.
  BufferNode* b = AllocateBufferNode(800, 600);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(imageSubSystem.superBuffers.size(), 2u);
  SuperBuffer* second = BufferAt(1);
  EXPECT_EQ(b->buffer, second);
  EXPECT_EQ(second->width, 1024);
  EXPECT_EQ(second->height, 1024);
  EXPECT_EQ(second->enabled, 1);
  EXPECT_RECT(b->rect, 0, 0, 800, 600);

  // The old 128 square is still free, yet the node lands below it at (0, 128): the tree added by
  // growth is searched before the old one, which hangs behind it on nextRoot.
  BufferNode* c = AllocateBufferNode(64, 64);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->buffer, first);
  EXPECT_RECT(c->rect, 0, 128, 64, 192);

  // No 1024-wide buffer holds 2000 columns or may grow further. The new one is 2048 wide; its
  // height is 128, although 10 would round up to 16, so a minimum applies.
  BufferNode* d = AllocateBufferNode(2000, 10);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(imageSubSystem.superBuffers.size(), 3u);
  EXPECT_EQ(BufferAt(2)->width, 2048);
  EXPECT_EQ(BufferAt(2)->height, 128);
  EXPECT_RECT(d->rect, 0, 0, 2000, 10);
}

TEST_P(Allocator, ExactFitTakesTheRootAndSplitsFollowTheCutRule) {
  SuperBufferLock lock;
  SuperBuffer* b = BufferAt(0);
  // An exact fit takes the leaf itself and cuts nothing, so the root is returned and the node
  // count stays at 1.
  BufferNode* whole = AllocateBufferNode(128, 128);
  EXPECT_EQ(whole, b->root);
  EXPECT_EQ(b->nodes.size(), 1u);

  // Starting again replaces the buffers, so b has to be fetched afresh; the earlier pointer
  // belongs to the previous state.
  ASSERT_TRUE(StartImageSubSystem(GetParam()) == GetParam());
  b = BufferAt(0);
  BufferNode* n = AllocateBufferNode(64, 64);
  ASSERT_NE(n, nullptr);
  BufferNode* root = b->root;
  ASSERT_NE(root->child1, nullptr);
  EXPECT_RECT(root->child1->rect, 0, 0, 128, 64);  // rw == rh: horizontal cut
  EXPECT_RECT(root->child2->rect, 0, 64, 128, 128);
  EXPECT_EQ(root->child1->child1, n);              // then rw > rh: vertical cut
  EXPECT_RECT(root->child1->child2->rect, 64, 0, 128, 64);
  EXPECT_RECT(n->rect, 0, 0, 64, 64);
}

TEST_P(Allocator, ReleasedLeafIsReusedAndStatisticsKeepCounting) {
  SuperBufferLock lock;
  SuperBuffer* b = BufferAt(0);
  BufferNode* n = AllocateBufferNode(64, 64);
  const std::size_t nodes = b->nodes.size();
  EXPECT_EQ(ReleaseBufferNode(n), 1);
  EXPECT_EQ(n->owner, nullptr);
  // The first release cleared the owner, and a node without an owner has nothing to release, so
  // the repeat returns 0.
  EXPECT_EQ(ReleaseBufferNode(n), 0);
  EXPECT_EQ(ReleaseBufferNode(nullptr), 0);
  // The very same node comes back, and the unchanged node count shows that nothing was cut again.
  EXPECT_EQ(AllocateBufferNode(64, 64), n);
  EXPECT_EQ(b->nodes.size(), nodes);
  // Releasing does not subtract: two allocations of 64 * 64 count 8192, half of the buffer's
  // 16384, although just one is live. percentUsed is thus a running total, not the current
  // occupancy.
  EXPECT_FLOAT_EQ(b->usedArea, 8192.0f);
  EXPECT_FLOAT_EQ(b->percentUsed, 50.0f);
}

TEST_P(Allocator, RefusedSizesChangeNothing) {
  SuperBufferLock lock;
  // The last pair matters because the product of two negative sizes is positive, so a test of the
  // area alone would let it through.
  const std::int32_t sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {5, -7}, {INT32_MIN, INT32_MIN}};
  for (const auto& s : sizes) {
    EXPECT_EQ(AllocateBufferNode(s[0], s[1]), nullptr);
    EXPECT_EQ(CreateBufferImage(s[0], s[1]), nullptr);
    EXPECT_EQ(CreateSuperBuffer(s[0], s[1]), nullptr);
  }
  EXPECT_EQ(imageSubSystem.superBuffers.size(), 1u);
  // Refusal must come before any cut, so the root is still the only node.
  EXPECT_EQ(BufferAt(0)->nodes.size(), 1u);
  EXPECT_EQ(GrowSuperBuffer(nullptr, 10, 10), nullptr);
  EXPECT_EQ(FreeSuperBuffer(nullptr), 0);
}

// A request no surface can hold fails cleanly and leaves no buffer behind.
TEST_P(Allocator, UnmakeableSurfaceLeavesNoHalfMadeBuffer) {
  // Three ways to be too large: 2^40 pixels, 40000 squared, whose pixel count fits in 32 bits but
  // whose size at four bytes each does not, and a width with no int32 power of two above it.
  EXPECT_EQ(CreateBufferImage(1 << 20, 1 << 20), nullptr);
  EXPECT_EQ(CreateBufferImage(40000, 40000), nullptr);
  EXPECT_EQ(CreateBufferImage(INT32_MAX, 1), nullptr);
  EXPECT_EQ(imageSubSystem.superBuffers.size(), 1u);
  EXPECT_TRUE(imageSubSystem.bufferImages.empty());
  EXPECT_NE(CreateBufferImage(16, 16), nullptr);  // and the allocator still works
}

// Not parameterised, since only the Direct2D driver draws on the target that is taken away here.
TEST(AllocatorDirect2D, EmptyTargetMakesAllocationFailCleanly) {
  win::ResetReportedVersion();
  ASSERT_EQ(StartImageSubSystem(DriverDirect2D), DriverDirect2D);
  // The target is shared state and must be put back. Between here and the restore only EXPECT is
  // used, because a failed ASSERT would return early and skip it.
  const D2DRef saved = imageSubSystem.d2dTarget;
  imageSubSystem.d2dTarget = 0;
  InitImageSubSystem();
  EXPECT_TRUE(imageSubSystem.superBuffers.empty());
  EXPECT_EQ(CreateBufferImage(10, 10), nullptr);
  EXPECT_TRUE(imageSubSystem.superBuffers.empty());
  imageSubSystem.d2dTarget = saved;
}

TEST_P(Allocator, GrowthKeepsPixelsAndSurfacesAndFreeSuperBufferRemovesIt) {
  BufferImage* img = CreateBufferImage(100, 50);
  ASSERT_NE(img, nullptr);
  // The colour depends on both x and y, so a copy that is shifted or has rows mixed up will not
  // match.
  auto pattern = [](int x, int y) { return test::Rgba(x, y, x ^ y, 255); };
  test::PaintImage(img, pattern);
  const std::uintptr_t oldSurface = BufferAt(0)->surface;
  BufferImage* big = CreateBufferImage(300, 300);  // 128 + 300 fits 1023: grows to 512
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->node->buffer, BufferAt(0));
  EXPECT_EQ(BufferAt(0)->width, 512);
  // Growing moves the content to a new surface, so a surface value read before an allocation may
  // be out of date after it. The pixel check below covers the copying.
  EXPECT_NE(BufferAt(0)->surface, oldSurface);
  for (int y = 0; y < 50; y += 7)
    for (int x = 0; x < 100; x += 9) EXPECT_EQ(GetBufferImagePixel(img, x, y), pattern(x, y));

  // Taken only now: the image calls above run without the caller holding the lock, while the
  // buffer functions below are called directly.
  SuperBufferLock lock;
  SuperBuffer* extra = CreateSuperBuffer(64, 32);
  ASSERT_NE(extra, nullptr);
  // A buffer made directly starts disabled, unlike those made during an allocation, which the
  // tests above find enabled.
  EXPECT_EQ(extra->enabled, 0);
  EXPECT_EQ(imageSubSystem.superBuffers.size(), 2u);
  EXPECT_EQ(FreeSuperBuffer(extra), 1);
  EXPECT_EQ(imageSubSystem.superBuffers.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Seeded churn: after every step no two live images overlap, every leaf lies in its buffer, the
// search bounds of every node admit each free leaf below it, and each placement is the one a
// plain first-fit walk of every leaf predicts.

std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Depth first, child1 before child2, which is the order the allocator must follow. An inner node
// has both children and holds nothing itself; only a leaf without an owner that is large enough in
// both directions is returned.
const BufferNode* PlainFirstFit(const BufferNode* node, int w, int h) {
  if (node->child1) {
    if (const BufferNode* n = PlainFirstFit(node->child1, w, h)) return n;
    return PlainFirstFit(node->child2, w, h);
  }
  if (node->owner) return nullptr;
  const int dw = node->rect.right - node->rect.left, dh = node->rect.bottom - node->rect.top;
  return (w <= dw && h <= dh) ? node : nullptr;
}

// Walks the buffers in order with the allocator's own conditions. Null means that there is no
// prediction, because the request would grow a buffer or need a new one; it does not mean that the
// request fails.
const BufferNode* PredictPlacement(int w, int h) {
  for (const SuperBuffer& b : imageSubSystem.superBuffers) {
    if (!b.root || !b.enabled) continue;
    // percentUsed does not fall on release, so a full-sized buffer can reach 95 with free leaves
    // left; it is passed over all the same, and the prediction must do likewise.
    if (b.width >= 1024 && b.height >= 1024 && b.percentUsed >= 95.0f) continue;
    for (const BufferNode* r = b.root; r; r = r->nextRoot)
      if (const BufferNode* n = PlainFirstFit(r, w, h)) return n;
    // For example, 128 + 300 = 428 allows growth, so a later buffer is not considered. At 1024 the
    // sum exceeds 1023 for any positive size, and the walk moves on.
    if (b.width + w <= 1023 && b.height + h <= 1023) return nullptr;  // grows: not predicted
  }
  return nullptr;
}

// Every free leaf must be admitted by the bounds of each node above it, or the search could skip
// a place the plain walk would take. Returns the free leaves below `node`.
std::vector<const BufferNode*> CheckBounds(const BufferNode* node) {
  std::vector<const BufferNode*> free;
  if (node->child1) {
    free = CheckBounds(node->child1);
    const auto more = CheckBounds(node->child2);
    free.insert(free.end(), more.begin(), more.end());
  } else if (!node->owner) {
    free.push_back(node);
  }
  // The list holds all free leaves below this node, and the same check runs at every level of the
  // recursion, so a leaf is tested against each of its ancestors.
  for (const BufferNode* leaf : free) {
    const int w = leaf->rect.right - leaf->rect.left, h = leaf->rect.bottom - leaf->rect.top;
    EXPECT_TRUE(node->free.Admits(w, h))
        << "free leaf " << w << " x " << h << " at (" << leaf->rect.left << ", " << leaf->rect.top
        << ") hidden from the node at (" << node->rect.left << ", " << node->rect.top << ")";
  }
  EXPECT_LE(node->free.count, FreeBounds::kCapacity);
  return free;
}

// An ASSERT that fails in here leaves this function only; the calling test records the failure but
// carries on.
void CheckLayout(const std::vector<BufferImage*>& live) {
  for (const SuperBuffer& b : imageSubSystem.superBuffers)
    for (const BufferNode* r = b.root; r; r = r->nextRoot) CheckBounds(r);
  for (const BufferImage* img : live) {
    const win::RECT& r = img->node->rect;
    const SuperBuffer& b = *img->node->buffer;
    // A node taken for an image is owned by that image, unlike the directly allocated nodes that
    // own themselves.
    ASSERT_EQ(img->node->owner, img);
    ASSERT_EQ(r.right - r.left, img->width);
    ASSERT_EQ(r.bottom - r.top, img->height);
    ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= b.width && r.bottom <= b.height);
  }
  std::vector<const BufferImage*> sorted(live.begin(), live.end());
  // Sorting by left edge lets the inner loop stop early: once one rectangle starts at or past
  // a.right, those after it do too.
  std::sort(sorted.begin(), sorted.end(), [](const BufferImage* a, const BufferImage* b) {
    return a->node->rect.left < b->node->rect.left;
  });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const win::RECT& a = sorted[i]->node->rect;
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      const win::RECT& c = sorted[j]->node->rect;
      if (c.left >= a.right) break;
      // All buffers share one sorted list, so rectangles from different buffers meet here and must
      // not be taken for overlaps.
      if (sorted[i]->node->buffer != sorted[j]->node->buffer) continue;
      // The sort order and the break already establish that the two share columns, so only the
      // rows remain to be compared.
      ASSERT_FALSE(c.top < a.bottom && a.top < c.bottom) << "overlap";
    }
  }
}

TEST_P(Allocator, SeededChurnMatchesPlainFirstFitWithoutOverlaps) {
  for (std::uint64_t seed : {0x5EED1234ull, 42ull}) {
    ASSERT_EQ(StartImageSubSystem(GetParam()), GetParam());
    std::uint64_t state = seed;
    // Both ends are included: uni(4, 24) takes the remainder by 21 and gives 4 to 24.
    auto uni = [&](int a, int b) { return a + int(SplitMix(state) % std::uint64_t(b - a + 1)); };
    std::vector<BufferImage*> live;
    int predicted = 0;
    for (int step = 0; step < 1500; ++step) {
      // An empty list short-circuits, so no number is drawn then. Otherwise about one step in
      // three frees an image instead of making one.
      if (!live.empty() && SplitMix(state) % 3 == 0) {
        const std::size_t k = SplitMix(state) % live.size();
        ASSERT_EQ(FreeBufferImage(live[k]), 1);
        // The last element fills the gap, which changes the order of live; that is harmless, as
        // CheckLayout sorts its own copy.
        live[k] = live.back();
        live.pop_back();
        continue;
      }
      const int c = int(SplitMix(state) % 100);
      // One draw picks the size class for both sides: about half small, 45 percent medium and 5
      // percent large, the last being what forces growth and new buffers.
      const int w = c < 50 ? uni(4, 24) : c < 95 ? uni(8, 64) : uni(64, 300);
      const int h = c < 50 ? uni(8, 24) : c < 95 ? uni(8, 48) : uni(64, 300);
      const BufferNode* expect = PredictPlacement(w, h);
      // Copied before the call below, which may cut the predicted leaf and change the tree.
      const SuperBuffer* expectBuffer = expect ? expect->buffer : nullptr;
      const win::RECT expectRect = expect ? expect->rect : win::RECT{};
      BufferImage* img = CreateBufferImage(w, h);
      ASSERT_NE(img, nullptr);
      if (expect) {
        ++predicted;
        ASSERT_EQ(img->node->buffer, expectBuffer) << "step " << step;
        // Only the corner is compared: the image is cut from the leaf's top left, so its node may
        // be smaller than the predicted leaf.
        ASSERT_EQ(img->node->rect.left, expectRect.left) << "step " << step;
        ASSERT_EQ(img->node->rect.top, expectRect.top) << "step " << step;
      }
      live.push_back(img);
      // Freeing steps have already gone back to the top of the loop, so this runs only after an
      // allocation whose step number divides by 25.
      if (step % 25 == 0) CheckLayout(live);
    }
    CheckLayout(live);
    // Guards against an empty success: steps without a prediction are not compared, so enough must
    // have had one, and the run must have spilled into a second buffer.
    EXPECT_GT(predicted, 500);
    EXPECT_GT(imageSubSystem.superBuffers.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Allocator, ::testing::Values(DriverGDI, DriverDirect2D),
                         test::DriverName);

}  // namespace
}  // namespace qv
