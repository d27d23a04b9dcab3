// BufferImage handles: creation, freeing, clearing and single-pixel reads.
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/backend.h"
#include "user/icons.h"  // DestroyIcon

namespace qv {

bool IsBufferImage(const void* handle) {
  if (!handle) return false;
  SuperBufferLock lock;
  return IsLiveImage(handle);
}

BufferImage* CreateBufferImage(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  SuperBufferLock lock;
  BufferNode* node = AllocateBufferNode(width, height);
  if (!node) return nullptr;
  BufferImage& image = AddImageRecord();
  image.magic = kBufferImageMagic;
  image.node = node;
  image.width = width;
  image.height = height;
  node->owner = &image;
  return &image;
}

std::int32_t FreeBufferImage(const void* handle) {
  if (!handle) return 0;
  // The icon and GDI tables reject values that are not theirs without touching them.
  if (win::BOOL r = win::DestroyIcon(static_cast<win::HICON>(const_cast<void*>(handle)))) return r;
  if (win::BOOL r = win::DeleteObject(const_cast<void*>(handle))) return r;

  // Images the subsystem keeps for itself are not the caller's to free.
  ImageCall call(handle);
  if (!call || IsOwnedImage(handle)) return 0;
  return ReleaseImage(static_cast<BufferImage*>(const_cast<void*>(handle)));
}

std::int32_t ClearBufferImage(BufferImage* image) {
  ImageCall call(image);
  if (!call || !image->node) return 0;
  const BufferNode& node = *image->node;
  BackendOf(*node.buffer).Clear(*node.buffer, geo::Rect::From(node.rect));
  return 0;
}

std::uint32_t GetBufferImagePixel(BufferImage* image, std::int32_t x, std::int32_t y) {
  ImageCall call(image);
  if (!call || x < 0 || y < 0 || x >= image->width || y >= image->height || !image->node) return 0;
  const BufferNode& node = *image->node;
  return BackendOf(*node.buffer).ReadPixel(*node.buffer, node.rect.left + x, node.rect.top + y);
}

}  // namespace qv
