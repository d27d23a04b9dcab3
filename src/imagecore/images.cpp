// BufferImage handles: creation, freeing, clearing and single-pixel reads.
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/surface.h"
#include "user/icons.h"  // DestroyIcon

#include <algorithm>

#include "direct2d/d2d1.h"  // the largest bitmap
#include "runtime/image.h"    // the largest runtime image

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

namespace {

// Whether a new surface of width x height can be made under the current driver.
bool SurfaceSizeAllowed(std::int64_t width, std::int64_t height) {
  if (imageSubSystem.driver == DriverDirect2D) {
    return width <= std::int64_t{d2d::kMaximumBitmapSize} &&
           height <= std::int64_t{d2d::kMaximumBitmapSize} &&
           static_cast<std::uint64_t>(width * height) <= d2d::kMaximumBitmapPixels;
  }
  // Under GDI a surface is a 32-bit runtime image.
  return width <= rt::kMaxImageSide && height <= rt::kMaxImageSide &&
         static_cast<std::uint64_t>(width * height * 4) <= win::kMaxBitmapBytes;
}

}  // namespace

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
  return SurfaceSizeAllowed(NextPowerOfTwo(std::max(width, 128)),
                            NextPowerOfTwo(std::max(height, 128)));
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
  SurfaceOf(*node.buffer).Clear(*node.buffer, geo::Rect::From(node.rect));
  return 0;
}

std::uint32_t GetBufferImagePixel(BufferImage* image, std::int32_t x, std::int32_t y) {
  ImageCall call(image);
  if (!call || x < 0 || y < 0 || x >= image->width || y >= image->height || !image->node) return 0;
  const BufferNode& node = *image->node;
  return SurfaceOf(*node.buffer).ReadPixel(*node.buffer, node.rect.left + x, node.rect.top + y);
}

}  // namespace qv
