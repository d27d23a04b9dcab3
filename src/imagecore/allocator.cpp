// The SuperBuffer atlas allocator: binary packing trees, first fit over the buffers, growth in
// place, new buffers.
//
// Each node carries upper bounds of the widest and tallest free leaf below it (spanW, spanH), so
// the search skips subtrees where nothing can fit. Skipping never changes a placement: a skipped
// subtree would have been walked without a split and without a result.
#include <algorithm>

#include "imagecore/imagecore.h"

namespace qv {

namespace {

std::int32_t RectWidth(const win::RECT& r) { return r.right - r.left; }
std::int32_t RectHeight(const win::RECT& r) { return r.bottom - r.top; }

BufferNode* AddNode(SuperBuffer& buffer, BufferNode* parent, const win::RECT& rect) {
  BufferNode& node = buffer.nodes.emplace_back();
  node.buffer = &buffer;
  node.parent = parent;
  node.rect = rect;
  node.spanW = RectWidth(rect);
  node.spanH = RectHeight(rect);
  return &node;
}

void TightenSpan(BufferNode* node) {
  if (node->child1) {
    node->spanW = std::max(node->child1->spanW, node->child2->spanW);
    node->spanH = std::max(node->child1->spanH, node->child2->spanH);
  } else if (node->owner) {
    node->spanW = node->spanH = 0;
  } else {
    node->spanW = RectWidth(node->rect);
    node->spanH = RectHeight(node->rect);
  }
}

// A leaf turned free: every ancestor may now hold a larger free leaf.
void WidenSpans(BufferNode* node) {
  const std::int32_t w = RectWidth(node->rect);
  const std::int32_t h = RectHeight(node->rect);
  node->spanW = w;
  node->spanH = h;
  for (BufferNode* up = node->parent; up; up = up->parent) {
    if (up->spanW >= w && up->spanH >= h) break;
    up->spanW = std::max(up->spanW, w);
    up->spanH = std::max(up->spanH, h);
  }
}

// After a leaf was taken, the bounds along its path are recomputed from the children.
void TightenPath(BufferNode* leaf) {
  for (BufferNode* node = leaf; node; node = node->parent) TightenSpan(node);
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
  if (!node) return nullptr;
  if (w > node->spanW || h > node->spanH) return nullptr;
  if (node->child1) {
    BufferNode* found = InsertIntoNode(node->child1, w, h);
    if (!found) found = InsertIntoNode(node->child2, w, h);
    // The failed walk proved the bounds below too generous; recompute them either way.
    TightenSpan(node);
    return found;
  }
  if (node->owner) return nullptr;
  const std::int32_t dw = RectWidth(node->rect);
  const std::int32_t dh = RectHeight(node->rect);
  if (w > dw || h > dh) {
    TightenSpan(node);
    return nullptr;
  }
  if (w == dw && h == dh) return node;

  SuperBuffer& buffer = *node->buffer;
  const win::RECT r = node->rect;
  if (dw - w > dh - h) {
    node->child1 = AddNode(buffer, node, {r.left, r.top, r.left + w, r.bottom});
    node->child2 = AddNode(buffer, node, {r.left + w, r.top, r.right, r.bottom});
  } else {
    node->child1 = AddNode(buffer, node, {r.left, r.top, r.right, r.top + h});
    node->child2 = AddNode(buffer, node, {r.left, r.top + h, r.right, r.bottom});
  }
  BufferNode* found = InsertIntoNode(node->child1, w, h);
  TightenSpan(node);
  return found;
}

SuperBuffer* CreateSuperBuffer(std::int32_t width, std::int32_t height) {
  ImageSubSystem& s = imageSubSystem;
  if (width <= 0 || height <= 0) return nullptr;
  SuperBufferLock lock;

  // The surface is made first, so that a failure leaves no half-made buffer in the list.
  win::HDC dc = nullptr;
  rt::ImageHandle image = 0;
  std::uintptr_t surface = 0;
  const bool direct2D = s.driver == DriverDirect2D;
  if (direct2D) {
    if (!s.d2dTarget) return nullptr;
    const D2DRef target = _D2D_CreateBufferTarget(s.d2dTarget, width, height);
    if (!target) return nullptr;
    surface = target;
  } else {
    image = rt::CreateImage(width, height, 32);
    if (!image) return nullptr;
    dc = win::CreateCompatibleDC(nullptr);
    if (!dc) {
      rt::FreeImage(image);
      return nullptr;
    }
    surface = reinterpret_cast<std::uintptr_t>(rt::ImageBitmap(image));
  }

  SuperBuffer& buffer = s.superBuffers.emplace_back();
  buffer.dc = dc;
  buffer.surface = surface;
  buffer.image = image;
  buffer.width = width;
  buffer.height = height;
  buffer.isDirect2D = direct2D ? 1 : 0;
  if (direct2D && s.batchDepth > 0) _D2D_BeginDraw(surface);
  buffer.root = AddNode(buffer, nullptr, {0, 0, width, height});
  return &buffer;
}

SuperBuffer* GrowSuperBuffer(SuperBuffer* buffer, std::int32_t wantWidth, std::int32_t wantHeight) {
  ImageSubSystem& s = imageSubSystem;
  if (!buffer) return nullptr;
  SuperBufferLock lock;
  const std::int32_t side = std::max(NextPowerOfTwo(wantWidth), NextPowerOfTwo(wantHeight));
  const std::int32_t oldWidth = buffer->width;
  const std::int32_t oldHeight = buffer->height;
  if (side < oldWidth || side < oldHeight) return nullptr;

  buffer->enabled = 0;
  if (buffer->isDirect2D) {
    const D2DRef grown = s.d2dTarget ? _D2D_CreateBufferTarget(s.d2dTarget, side, side) : 0;
    if (!grown) {
      buffer->enabled = 1;
      return nullptr;
    }
    if (s.batchDepth > 0) _D2D_BeginDraw(grown);
    const D2DRef old = SurfaceTarget(*buffer);
    _D2D_CopyRect(old, 0, 0, float(oldWidth), float(oldHeight), grown, 0, 0);
    buffer->surface = grown;
    _D2D_Release(old);
  } else {
    win::HDC temp = win::CreateCompatibleDC(buffer->dc);
    const rt::ImageHandle grown = temp ? rt::CreateImage(side, side, 32) : 0;
    if (!grown) {
      if (temp) win::DeleteDC(temp);
      buffer->enabled = 1;
      return nullptr;
    }
    win::HBITMAP grownBitmap = rt::ImageBitmap(grown);
    win::HGDIOBJ oldSelection = win::SelectObject(buffer->dc, SurfaceBitmap(*buffer));
    win::HGDIOBJ tempSelection = win::SelectObject(temp, grownBitmap);
    win::BitBlt(temp, 0, 0, oldWidth, oldHeight, buffer->dc, 0, 0, win::SRCCOPY);
    win::SelectObject(temp, tempSelection);
    win::SelectObject(buffer->dc, oldSelection);
    rt::FreeImage(buffer->image);
    buffer->image = grown;
    buffer->surface = reinterpret_cast<std::uintptr_t>(grownBitmap);
    win::DeleteDC(temp);
  }

  BufferNode* root = AddNode(*buffer, nullptr, {0, 0, 0, 0});
  root->child1 = AddNode(*buffer, root, {0, oldHeight, oldWidth, side});
  root->child2 = AddNode(*buffer, root, {oldWidth, 0, side, side});
  TightenSpan(root);
  root->nextRoot = buffer->root;
  buffer->root = root;
  buffer->width = buffer->height = side;
  buffer->enabled = 1;
  return buffer;
}

BufferNode* AllocateBufferNode(std::int32_t w, std::int32_t h) {
  ImageSubSystem& s = imageSubSystem;
  if (w <= 0 || h <= 0) return nullptr;
  SuperBufferLock lock;

  BufferNode* node = nullptr;
  // std::list: the walk survives the appends of CreateSuperBuffer.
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
  TightenPath(node);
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
  WidenSpans(node);
  return 1;
}

std::int32_t FreeSuperBuffer(SuperBuffer* buffer) {
  ImageSubSystem& s = imageSubSystem;
  if (!buffer) return 0;
  SuperBufferLock lock;
  auto it = std::find_if(s.superBuffers.begin(), s.superBuffers.end(),
                         [buffer](const SuperBuffer& b) { return &b == buffer; });
  if (it == s.superBuffers.end()) return 0;
  if (buffer->isDirect2D) {
    _D2D_Release(SurfaceTarget(*buffer));
  } else {
    win::DeleteDC(buffer->dc);
    rt::FreeImage(buffer->image);
  }
  s.superBuffers.erase(it);
  return 1;
}

}  // namespace qv
