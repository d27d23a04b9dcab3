// BufferImage handles: creation, freeing, clearing and single-pixel reads.
#include <iterator>

#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "user/icons.h"  // DestroyIcon

namespace qv {

namespace {

std::uint32_t RgbaFromBgra(const std::uint8_t* p) {
  return std::uint32_t{p[2]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

std::uint32_t ReadGdiPixel(const SuperBuffer& buffer, std::int32_t bx, std::int32_t by) {
  win::BITMAP bm{};
  if (!win::GetObjectA(SurfaceBitmap(buffer), sizeof bm, &bm) || !bm.bmBits) return 0;
  if (bx < 0 || by < 0 || bx >= bm.bmWidth || by >= bm.bmHeight || bm.bmBitsPixel != 32) return 0;
  // Bottom-up DIB: buffer row y is stored row height - 1 - y.
  const auto* bits = static_cast<const std::uint8_t*>(bm.bmBits);
  const std::size_t row = static_cast<std::size_t>(bm.bmWidthBytes);
  return RgbaFromBgra(bits + static_cast<std::size_t>(bm.bmHeight - 1 - by) * row +
                      static_cast<std::size_t>(bx) * 4);
}

}  // namespace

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
  ImageSubSystem& s = imageSubSystem;
  if (!image || !image->node) return 0;
  SuperBufferLock lock;
  const BufferNode& node = *image->node;
  const SuperBuffer& buffer = *node.buffer;
  const std::int32_t w = node.rect.right - node.rect.left;
  const std::int32_t h = node.rect.bottom - node.rect.top;
  if (s.driver == DriverDirect2D) {
    if (buffer.isDirect2D) _D2D_ClearRect(SurfaceTarget(buffer), node.rect.left, node.rect.top, w, h);
    return 0;
  }
  if (buffer.isDirect2D || !rt::StartDrawing(buffer.image)) return 0;
  rt::DrawingMode(rt::DrawingModeAllChannels);
  rt::Box(node.rect.left, node.rect.top, w, h, 0);
  rt::StopDrawing();
  return 0;
}

std::uint32_t GetBufferImagePixel(BufferImage* image, std::int32_t x, std::int32_t y) {
  ImageSubSystem& s = imageSubSystem;
  if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height || !image->node) return 0;
  SuperBufferLock lock;
  const BufferNode& node = *image->node;
  const SuperBuffer& buffer = *node.buffer;
  const std::int32_t bx = node.rect.left + x;
  const std::int32_t by = node.rect.top + y;
  if (s.driver == DriverDirect2D) {
    return buffer.isDirect2D ? _D2D_ReadPixel(SurfaceTarget(buffer), bx, by) : 0;
  }
  return buffer.isDirect2D ? 0 : ReadGdiPixel(buffer, bx, by);
}

}  // namespace qv
