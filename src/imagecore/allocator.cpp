// The SuperBuffer atlas allocator: binary packing trees, first fit over the buffers, growth in
// place, new buffers.
//
// Each node carries sizes bounding the free leaves below it (FreeBounds, records.h), so the search
// skips subtrees where nothing can fit. Skipping never changes a placement: a skipped subtree
// would have been walked without a split and without a result.
//
// Bounds only have to cover what is free, never to be exact. Taking a leaf leaves every bound
// above it covering, so a placement updates nothing above the leaf; a search that walks into a
// subtree its bounds admitted and finds nothing there tightens them on its way out, so the next
// search of that size skips it. Freeing a leaf grows what must be covered: that path is refreshed
// at once.
#include <algorithm>
#include <cstdint>

#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/backend.h"

namespace qv {

namespace {

std::int32_t RectWidth(const win::RECT& r) { return r.right - r.left; }
std::int32_t RectHeight(const win::RECT& r) { return r.bottom - r.top; }

// Up to twice the capacity; at most kCapacity survive.
struct BoundsBuilder {
  std::int32_t count = 0;
  std::int32_t w[2 * FreeBounds::kCapacity];
  std::int32_t h[2 * FreeBounds::kCapacity];

  void Add(std::int32_t width, std::int32_t height) {
    w[count] = width;
    h[count] = height;
    ++count;
  }

  // The pairs run widest first and none covers another.
  void Store(FreeBounds& out) {
    std::int32_t n = count;
    // Too many: merge the neighbours whose covering pair adds the least area.
    while (n > FreeBounds::kCapacity) {
      std::int32_t best = 0;
      std::int64_t bestExtra = INT64_MAX;
      for (std::int32_t i = 0; i + 1 < n; ++i) {
        const std::int64_t extra = std::int64_t{w[i] - w[i + 1]} * (h[i + 1] - h[i]);
        if (extra < bestExtra) {
          bestExtra = extra;
          best = i;
        }
      }
      h[best] = h[best + 1];
      for (std::int32_t i = best + 1; i + 1 < n; ++i) {
        w[i] = w[i + 1];
        h[i] = h[i + 1];
      }
      --n;
    }
    out.count = n;
    for (std::int32_t i = 0; i < n; ++i) {
      out.w[i] = w[i];
      out.h[i] = h[i];
    }
  }
};

void SetLeafBounds(BufferNode* node, std::int32_t w, std::int32_t h) {
  node->free.count = w > 0 && h > 0 ? 1 : 0;
  node->free.w[0] = w;
  node->free.h[0] = h;
}

BufferNode* AddNode(SuperBuffer& buffer, BufferNode* parent, const win::RECT& rect) {
  BufferNode& node = buffer.nodes.emplace_back();
  node.buffer = &buffer;
  node.parent = parent;
  node.rect = rect;
  SetLeafBounds(&node, RectWidth(rect), RectHeight(rect));
  return &node;
}

// Both inputs run widest first with rising heights; so does the merge, which drops every pair
// that a wider (or as wide and taller) one covers.
void MergeBounds(const FreeBounds& a, const FreeBounds& b, FreeBounds& out) {
  // A full side is the common case (every leaf of a taken subtree); the other side's pairs are
  // then already the merge.
  if (a.count == 0 || b.count == 0) {
    out = a.count == 0 ? b : a;
    return;
  }
  BoundsBuilder m;
  std::int32_t i = 0, j = 0;
  std::int32_t lastH = 0;
  while (i < a.count || j < b.count) {
    std::int32_t w, h;
    if (j >= b.count || (i < a.count && (a.w[i] > b.w[j] || (a.w[i] == b.w[j] && a.h[i] >= b.h[j])))) {
      w = a.w[i];
      h = a.h[i++];
    } else {
      w = b.w[j];
      h = b.h[j++];
    }
    if (h <= lastH) continue;
    m.Add(w, h);
    lastH = h;
  }
  m.Store(out);
}

void Tighten(BufferNode* node) {
  if (node->child1) {
    MergeBounds(node->child1->free, node->child2->free, node->free);
  } else if (node->owner) {
    node->free.count = 0;
  } else {
    SetLeafBounds(node, RectWidth(node->rect), RectHeight(node->rect));
  }
}

bool SameBounds(const FreeBounds& a, const FreeBounds& b) {
  if (a.count != b.count) return false;
  for (std::int32_t i = 0; i < a.count; ++i)
    if (a.w[i] != b.w[i] || a.h[i] != b.h[i]) return false;
  return true;
}

// After a leaf was freed, the bounds along its path are recomputed from the children.
// A node's bounds depend on its children's only, so the walk stops at the first node they leave
// as it was. (Adding the freed leaf to each ancestor instead would not do: an ancestor that
// admits the leaf may still not cover a pair its child merged to make room for it.)
void RefreshPath(BufferNode* leaf) {
  Tighten(leaf);
  for (BufferNode* node = leaf->parent; node; node = node->parent) {
    const FreeBounds before = node->free;
    Tighten(node);
    if (SameBounds(before, node->free)) break;
  }
}

BufferNode* TryRoots(SuperBuffer& buffer, std::int32_t w, std::int32_t h) {
  for (BufferNode* root = buffer.root; root; root = root->nextRoot) {
    if (BufferNode* node = InsertIntoNode(root, w, h)) return node;
  }
  return nullptr;
}

}  // namespace

std::int32_t NextPowerOfTwo(std::int32_t v) {
  // Unsigned, so that values above 2^30 wrap to a negative result instead of overflowing.
  std::uint32_t x = static_cast<std::uint32_t>(v) - 1u;
  x |= static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 1);
  x |= static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 2);
  x |= static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 4);
  x |= static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 8);
  x |= static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 16);
  return static_cast<std::int32_t>(x + 1u);
}

BufferNode* InsertIntoNode(BufferNode* node, std::int32_t w, std::int32_t h) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  if (!node) return nullptr;
  if (!node->free.Admits(w, h)) return nullptr;
  if (node->child1) {
    BufferNode* found = InsertIntoNode(node->child1, w, h);
    if (!found) found = InsertIntoNode(node->child2, w, h);
    if (!found) Tighten(node);  // admitted, yet nothing fits: the children know better by now
    return found;
  }
  if (node->owner) return nullptr;
  const std::int32_t dw = RectWidth(node->rect);
  const std::int32_t dh = RectHeight(node->rect);
  if (w > dw || h > dh) return nullptr;
  if (w == dw && h == dh) return node;

  SuperBuffer& buffer = *node->buffer;
  const win::RECT r = node->rect;
  // Both parts are made before either is linked: when the second cannot be made, the leaf stays
  // whole instead of keeping one child (the first part is left unreachable in the store).
  const bool across = dw - w > dh - h;
  BufferNode* first = AddNode(buffer, node, across ? win::RECT{r.left, r.top, r.left + w, r.bottom}
                                                   : win::RECT{r.left, r.top, r.right, r.top + h});
  BufferNode* second = AddNode(buffer, node, across ? win::RECT{r.left + w, r.top, r.right, r.bottom}
                                                    : win::RECT{r.left, r.top + h, r.right, r.bottom});
  node->child1 = first;
  node->child2 = second;
  // The split leaf's bounds still cover both parts; the caller tightens the path once it takes one.
  return InsertIntoNode(node->child1, w, h);
}

SuperBuffer* CreateSuperBuffer(std::int32_t width, std::int32_t height) {
  ImageSubSystem& s = imageSubSystem;
  if (width <= 0 || height <= 0) return nullptr;
  SuperBufferLock lock;

  // The surface is made first, so that a failure leaves no half-made buffer in the list.
  const Backend& backend = CurrentBackend();
  SuperBuffer made;
  if (!backend.Create(made, width, height)) return nullptr;

  SuperBuffer* added = nullptr;
  try {
    added = &s.superBuffers.emplace_back();
    added->root = AddNode(*added, nullptr, {0, 0, width, height});
  } catch (...) {
    if (added) s.superBuffers.pop_back();
    backend.Destroy(made);
    throw;
  }
  SuperBuffer& buffer = *added;
  buffer.dc = made.dc;
  buffer.surface = made.surface;
  buffer.image = made.image;
  buffer.width = width;
  buffer.height = height;
  buffer.isDirect2D = made.isDirect2D;
  buffer.view = made.view;
  buffer.backend = &backend;  // the buffer keeps it for its life
  if (s.batchDepth > 0) backend.BeginDraw(buffer);
  return &buffer;
}

SuperBuffer* GrowSuperBuffer(SuperBuffer* buffer, std::int32_t wantWidth, std::int32_t wantHeight) {
  if (!buffer) return nullptr;
  SuperBufferLock lock;
  const std::int32_t side = std::max(NextPowerOfTwo(wantWidth), NextPowerOfTwo(wantHeight));
  const std::int32_t oldWidth = buffer->width;
  const std::int32_t oldHeight = buffer->height;
  if (side < oldWidth || side < oldHeight) return nullptr;

  // The new nodes are made before the surface grows, so that failing to make them leaves the
  // buffer as it was (they are left unreachable in the store).
  BufferNode* root = AddNode(*buffer, nullptr, {0, 0, 0, 0});
  BufferNode* below = AddNode(*buffer, root, {0, oldHeight, oldWidth, side});
  BufferNode* right = AddNode(*buffer, root, {oldWidth, 0, side, side});

  buffer->enabled = 0;
  if (!BackendOf(*buffer).Grow(*buffer, side)) {
    buffer->enabled = 1;
    return nullptr;
  }

  root->child1 = below;
  root->child2 = right;
  Tighten(root);
  root->nextRoot = buffer->root;
  buffer->root = root;
  buffer->width = buffer->height = side;
  buffer->enabled = 1;
  return buffer;
}

// The caller holds SuperBufferLock (imagecore_internal.h), so it is not taken a second time for
// every image.
BufferNode* AllocateBufferNode(std::int32_t w, std::int32_t h) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  ImageSubSystem& s = imageSubSystem;
  if (w <= 0 || h <= 0) return nullptr;

  BufferNode* node = nullptr;
  // superBuffers is a std::list: the walk survives the appends of CreateSuperBuffer.
  for (SuperBuffer& buffer : s.superBuffers) {
    if (!buffer.root || !buffer.enabled) continue;
    if (buffer.width >= 1024 && buffer.height >= 1024 && buffer.percentUsed >= 95.0f) continue;
    node = TryRoots(buffer, w, h);
    // Compared in 64 bits: a huge request must not wrap around into "fits".
    if (!node && std::int64_t{buffer.width} + w <= 1023 && std::int64_t{buffer.height} + h <= 1023) {
      if (GrowSuperBuffer(&buffer, buffer.width + w, buffer.height + h)) {
        node = InsertIntoNode(buffer.root, w, h);
      }
    }
    if (node) break;
  }

  if (!node) {
    SuperBuffer* buffer =
        CreateSuperBuffer(NextPowerOfTwo(std::max(w, 128)), NextPowerOfTwo(std::max(h, 128)));
    if (!buffer) return nullptr;
    node = InsertIntoNode(buffer->root, w, h);
    buffer->enabled = 1;
    if (!node) return nullptr;
  }

  node->owner = node;
  Tighten(node);  // the bounds above still cover what is left free (see the top of this file)
  SuperBuffer& buffer = *node->buffer;
  buffer.usedArea += static_cast<float>(std::int64_t{w} * h);
  buffer.percentUsed = static_cast<float>(
      100.0 / (static_cast<double>(buffer.width) * buffer.height) * buffer.usedArea);
  return node;
}

std::int32_t ReleaseBufferNode(BufferNode* node) {
  if (!node || !node->owner) return 0;
  SuperBufferLock lock;
  node->owner = nullptr;
  RefreshPath(node);
  return 1;
}

std::int32_t FreeSuperBuffer(SuperBuffer* buffer) {
  ImageSubSystem& s = imageSubSystem;
  if (!buffer) return 0;
  SuperBufferLock lock;
  auto it = std::find_if(s.superBuffers.begin(), s.superBuffers.end(),
                         [buffer](const SuperBuffer& b) { return &b == buffer; });
  if (it == s.superBuffers.end()) return 0;
  BackendOf(*buffer).Destroy(*buffer);
  s.superBuffers.erase(it);
  return 1;
}

}  // namespace qv
