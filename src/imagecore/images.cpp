// BufferImage handles: creation, freeing, clearing and single-pixel reads.
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/backend.h"
#include "imagecore/deferred.h"
#include "imagecore/stop.h"
#include "user/icons.h"  // DestroyIcon

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/image.h"    // the largest runtime image

namespace qv {

bool IsBufferImage(const void* handle) {
  if (!handle) return false;
  SuperBufferLock lock;
  return IsLiveImage(handle);
}

BufferImage* CreateBufferImage(std::int32_t width, std::int32_t height) try {
  if (width <= 0 || height <= 0) return nullptr;
  SuperBufferLock lock;
  // Before start-up there is no lock to hold, and after a stop nothing may be made.
  if (!ImageSubSystemRunning()) return nullptr;
  BufferNode* node = AllocateBufferNode(width, height);
  if (!node) return nullptr;
  BufferImage* added = nullptr;
  try {
    added = &AddImageRecord();
  } catch (...) {
    ReleaseBufferNode(node);  // no record could hold it
    throw;
  }
  BufferImage& image = *added;
  image.magic = kBufferImageMagic;
  image.node = node;
  image.width = width;
  image.height = height;
  node->owner = &image;
  return &image;
} catch (...) {
  return nullptr;
}

bool CanCreateBufferImage(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return false;
  // Larger than any surface of either driver; also keeps NextPowerOfTwo below its wrap.
  if (width > rt::kMaxImageSide || height > rt::kMaxImageSide) return false;
  SuperBufferLock lock;
  for (const SuperBuffer& buffer : imageSubSystem.superBuffers) {
    if (!buffer.enabled) continue;
    for (const BufferNode* root = buffer.root; root; root = root->nextRoot)
      if (root->free.Admits(width, height)) return true;
  }
  return CurrentBackend().SurfaceSizeAllowed(NextPowerOfTwo(std::max(width, 128)),
                                            NextPowerOfTwo(std::max(height, 128)));
}

namespace {

// Whether some buffer the allocator searches has room for width x height as it stands, so that
// the image would go among pixels that are already there (as AllocateBufferNode decides).
bool SomeBufferHasRoom(std::int32_t width, std::int32_t height) {
  for (const SuperBuffer& buffer : imageSubSystem.superBuffers) {
    if (!buffer.root || !buffer.enabled) continue;
    if (buffer.width >= 1024 && buffer.height >= 1024 && buffer.percentUsed >= 95.0f) continue;
    for (const BufferNode* root = buffer.root; root; root = root->nextRoot)
      if (root->free.Admits(width, height)) return true;
  }
  return false;
}

bool IsSuperBuffer(const SuperBuffer* buffer) {
  for (const SuperBuffer& b : imageSubSystem.superBuffers)
    if (&b == buffer) return true;
  return false;
}

// The surface of a buffer that grew back to its old size: its old pixels sit at (0, 0) of the
// grown one, which nothing placed since the growth has written.
bool ShrinkSurface(SuperBuffer& buffer, std::int32_t width, std::int32_t height) {
  const Backend& backend = BackendOf(buffer);
  SuperBuffer old;
  if (!backend.Create(old, width, height)) return false;
  backend.Copy(buffer, geo::Rect{0, 0, width, height}, old, 0, 0);
  // Carried out now: a copy recorded for later would name `old`, which lives in this scope only.
  FlushDeferredDraws();
  std::swap(buffer.dc, old.dc);
  std::swap(buffer.surface, old.surface);
  std::swap(buffer.image, old.image);
  std::swap(buffer.isDirect2D, old.isDirect2D);
  std::swap(buffer.view, old.view);
  backend.Destroy(old);
  return true;
}

}  // namespace

bool CreateBufferImageInPlace(std::int32_t width, std::int32_t height, InPlaceImage& out) try {
  out = InPlaceImage{};
  if (width <= 0 || height <= 0) return false;
  // Only memory the backend hands out can be decoded into.
  if (!CurrentBackend().HoldsPixelView()) return false;
  SuperBufferLock lock;
  if (!ImageSubSystemRunning() || SomeBufferHasRoom(width, height)) return false;
  // Without room anywhere the allocator either grows the first buffer that may grow to take the
  // image, or makes a new one: both are undone from what they are now.
  std::vector<InPlaceImage> before;
  before.reserve(imageSubSystem.superBuffers.size());
  for (SuperBuffer& b : imageSubSystem.superBuffers)
    before.push_back({nullptr, &b, true, b.width, b.height, b.root, b.nodes.size(), b.usedArea, b.percentUsed});
  BufferImage* image = CreateBufferImage(width, height);
  if (!image) return false;
  SuperBuffer* buffer = image->node->buffer;
  const auto grown =
      std::find_if(before.begin(), before.end(), [buffer](const InPlaceImage& b) { return b.buffer == buffer; });
  if (grown == before.end()) {
    out = {image, buffer};  // in a buffer made for it
    return true;
  }
  if (grown->width == buffer->width && grown->height == buffer->height) {
    // Placed among other pixels after all; the caller loads the usual way.
    ReleaseImage(image);
    return false;
  }
  out = *grown;
  out.image = image;
  return true;
} catch (...) {
  // Only the list of what the buffers were can fail to be made, before anything is placed.
  return false;
}

std::int32_t DiscardBufferImageInPlace(InPlaceImage& placed) {
  SuperBufferLock lock;
  const InPlaceImage p = placed;
  placed = InPlaceImage{};
  BufferImage* image = p.image;
  SuperBuffer* buffer = p.buffer;
  if (!IsLiveImage(image) || !image->node || image->node->buffer != buffer || !IsSuperBuffer(buffer))
    return 0;
  ReleaseImage(image);
  if (!p.grown) {
    for (const BufferNode& node : buffer->nodes)
      if (node.owner) return 0;
    return FreeSuperBuffer(buffer);
  }
  // Only while nothing else has been placed in what the growth added (one new root above the old
  // ones, its nodes after the old ones in the store) can the buffer go back as it was.
  if (!buffer->root || buffer->root->nextRoot != p.root) return 0;
  std::size_t index = 0;
  for (const BufferNode& node : buffer->nodes)
    if (index++ >= p.nodes && node.owner) return 0;
  if (!ShrinkSurface(*buffer, p.width, p.height)) return 0;
  buffer->root = p.root;
  buffer->nodes.truncate(p.nodes);
  buffer->width = p.width;
  buffer->height = p.height;
  buffer->usedArea = p.usedArea;
  buffer->percentUsed = p.percentUsed;
  return 1;
}

bool BufferImageMemory(BufferImage* image, std::uint8_t*& top, std::intptr_t& rowStep) {
  ImageCall call(image);
  if (!call || !image->node || !image->node->buffer) return false;
  const SuperBuffer& buffer = *image->node->buffer;
  if (!BackendOf(buffer).HoldsPixelView() || !buffer.view.top) return false;
  // The caller reads and writes the memory itself: nothing may be pending on it.
  FlushDeferredDraws();
  const win::RECT& r = image->node->rect;
  top = buffer.view.RowBytes(r.top) + std::intptr_t{r.left} * 4;
  rowStep = buffer.view.rowStep;
  return true;
}

std::int32_t FreeBufferImage(const void* handle) try {
  if (!handle) return 0;
  // The icon and GDI tables reject values that are not theirs without touching them.
  if (win::BOOL r = win::DestroyIcon(static_cast<win::HICON>(const_cast<void*>(handle)))) return r;
  if (win::BOOL r = win::DeleteObject(const_cast<void*>(handle))) return r;

  // Images the subsystem keeps for itself are not the caller's to free.
  ImageCall call(handle);
  if (!call || IsOwnedImage(handle)) return 0;
  return ReleaseImage(static_cast<BufferImage*>(const_cast<void*>(handle)));
} catch (...) {
  return 0;
}

std::int32_t ClearBufferImage(BufferImage* image) try {
  ImageCall call(image);
  if (!call || !image->node) return 0;
  const BufferNode& node = *image->node;
  BackendOf(*node.buffer).Clear(*node.buffer, geo::Rect::From(node.rect));
  return 0;
} catch (...) {
  return 0;
}

std::uint32_t GetBufferImagePixel(BufferImage* image, std::int32_t x, std::int32_t y) try {
  ImageCall call(image);
  if (!call || x < 0 || y < 0 || x >= image->width || y >= image->height || !image->node) return 0;
  const BufferNode& node = *image->node;
  return BackendOf(*node.buffer).ReadPixel(*node.buffer, node.rect.left + x, node.rect.top + y);
} catch (...) {
  return 0;
}

}  // namespace qv
