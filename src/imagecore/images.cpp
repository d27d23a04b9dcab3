// BufferImage handles: creation, freeing, clearing and single-pixel reads.
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/stop.h"
#include "imagecore/surface.h"
#include "user/icons.h"  // DestroyIcon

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
  SurfaceOf(*node.buffer).Clear(*node.buffer, geo::Rect::From(node.rect));
  return 0;
} catch (...) {
  return 0;
}

std::uint32_t GetBufferImagePixel(BufferImage* image, std::int32_t x, std::int32_t y) try {
  ImageCall call(image);
  if (!call || x < 0 || y < 0 || x >= image->width || y >= image->height || !image->node) return 0;
  const BufferNode& node = *image->node;
  return SurfaceOf(*node.buffer).ReadPixel(*node.buffer, node.rect.left + x, node.rect.top + y);
} catch (...) {
  return 0;
}

}  // namespace qv
