// BufferImage handles: creation, freeing, clearing and single-pixel reads.
#include <iterator>

#include "imagecore/imagecore.h"
#include "imagecore/surface.h"
#include "user/icons.h"  // DestroyIcon

namespace qv {

bool IsBufferImage(const void* handle) {
  if (!handle) return false;
  SuperBufferLock lock;
  return imageSubSystem.bufferImageIndex.count(handle) != 0;
}

BufferImage* CreateBufferImage(std::int32_t width, std::int32_t height) {
  ImageSubSystem& s = imageSubSystem;
  if (width <= 0 || height <= 0) return nullptr;
  SuperBufferLock lock;
  BufferNode* node = AllocateBufferNode(width, height);
  if (!node) return nullptr;
  BufferImage& image = s.bufferImages.emplace_back();
  image.magic = kBufferImageMagic;
  image.node = node;
  image.width = width;
  image.height = height;
  s.bufferImageIndex.emplace(&image, std::prev(s.bufferImages.end()));
  node->owner = &image;
  return &image;
}

std::int32_t FreeBufferImage(const void* handle) {
  ImageSubSystem& s = imageSubSystem;
  if (!handle) return 0;
  // The icon and GDI tables reject values that are not theirs without touching them.
  if (win::BOOL r = win::DestroyIcon(static_cast<win::HICON>(const_cast<void*>(handle)))) return r;
  if (win::BOOL r = win::DeleteObject(const_cast<void*>(handle))) return r;

  SuperBufferLock lock;
  auto found = s.bufferImageIndex.find(handle);
  if (found == s.bufferImageIndex.end()) return 0;
  auto element = found->second;
  const std::int32_t released = ReleaseBufferNode(element->node);
  if (released == 1) {
    s.bufferImageIndex.erase(found);
    s.bufferImages.erase(element);
  }
  return released;
}

std::int32_t ClearBufferImage(BufferImage* image) {
  if (!image || !image->node) return 0;
  SuperBufferLock lock;
  const BufferNode& node = *image->node;
  SurfaceOf(*node.buffer).Clear(*node.buffer, geo::Rect::From(node.rect));
  return 0;
}

std::uint32_t GetBufferImagePixel(BufferImage* image, std::int32_t x, std::int32_t y) {
  if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height || !image->node) return 0;
  SuperBufferLock lock;
  const BufferNode& node = *image->node;
  return SurfaceOf(*node.buffer).ReadPixel(*node.buffer, node.rect.left + x, node.rect.top + y);
}

}  // namespace qv
