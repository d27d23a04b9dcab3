// BufferImage handles: creation, freeing, clearing and single-pixel reads.
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/backend.h"
#include "imagecore/deferred.h"
#include "imagecore/stop.h"
#include "user/icons.h"  // DestroyIcon

#include <algorithm>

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

// Whether the allocator would make a new buffer for width x height: no enabled buffer it would
// search admits the size, and none can grow to it (as AllocateBufferNode decides).
bool NeedsBufferOfItsOwn(std::int32_t width, std::int32_t height) {
  for (const SuperBuffer& buffer : imageSubSystem.superBuffers) {
    if (!buffer.root || !buffer.enabled) continue;
    if (buffer.width >= 1024 && buffer.height >= 1024 && buffer.percentUsed >= 95.0f) continue;
    for (const BufferNode* root = buffer.root; root; root = root->nextRoot)
      if (root->free.Admits(width, height)) return false;
    if (std::int64_t{buffer.width} + width <= 1023 && std::int64_t{buffer.height} + height <= 1023)
      return false;
  }
  return true;
}

}  // namespace

BufferImage* CreateBufferImageAlone(std::int32_t width, std::int32_t height) {
  // Its buffer must never grow (growth replaces the surface): 1024 or more on a side.
  if (width <= 0 || height <= 0 || std::max(width, height) <= 512) return nullptr;
  // Only memory the backend hands out can be decoded into.
  if (!CurrentBackend().HoldsPixelView()) return nullptr;
  SuperBufferLock lock;
  if (!NeedsBufferOfItsOwn(width, height)) return nullptr;
  const std::size_t buffers = imageSubSystem.superBuffers.size();
  BufferImage* image = CreateBufferImage(width, height);
  if (!image) return nullptr;
  if (imageSubSystem.superBuffers.size() != buffers + 1 || image->node->buffer != &imageSubSystem.superBuffers.back()) {
    // Not in a buffer of its own after all: freed again, and the caller loads the usual way.
    ReleaseImage(image);
    return nullptr;
  }
  return image;
}

std::int32_t DiscardBufferImageAlone(BufferImage* image) {
  SuperBufferLock lock;
  if (!IsLiveImage(image) || !image->node) return 0;
  SuperBuffer* buffer = image->node->buffer;
  ReleaseImage(image);
  for (const BufferNode& node : buffer->nodes)
    if (node.owner) return 0;
  return FreeSuperBuffer(buffer);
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
