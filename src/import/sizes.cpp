// Size queries over anything the library treats as an image, and sub-image copies.
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "transfer/transfer.h"
#include "user/icons.h"

namespace qv {

namespace {

// Width and height of an icon's colour bitmap (a monochrome icon: half of its two-part mask),
// of a bitmap, or of a BufferImage.
bool HandleSize(const void* handle, int32_t& width, int32_t& height) {
  width = height = 0;
  if (!handle) return false;
  win::HANDLE h = const_cast<void*>(handle);
  win::ICONINFO icon{};
  if (win::GetIconInfo(static_cast<win::HICON>(h), &icon)) {
    win::BITMAP bm{};
    if (icon.hbmColor && win::GetObjectA(icon.hbmColor, sizeof(bm), &bm)) {
      width = bm.bmWidth;
      height = bm.bmHeight;
    } else if (icon.hbmMask && win::GetObjectA(icon.hbmMask, sizeof(bm), &bm)) {
      width = bm.bmWidth;
      height = bm.bmHeight / 2;
    }
    if (icon.hbmColor) win::DeleteObject(icon.hbmColor);
    if (icon.hbmMask) win::DeleteObject(icon.hbmMask);
    return true;
  }
  win::BITMAP bm{};
  if (win::GetObjectType(h) == win::OBJ_BITMAP && win::GetObjectA(h, sizeof(bm), &bm)) {
    width = bm.bmWidth;
    height = bm.bmHeight;
    return true;
  }
  if (ImageCall call(handle); call) {
    const auto* image = static_cast<const BufferImage*>(handle);
    width = image->width;
    height = image->height;
    return true;
  }
  return false;
}

}  // namespace

int32_t BufferImageWidth(const void* handle) {
  int32_t w, h;
  HandleSize(handle, w, h);
  return w;
}

int32_t BufferImageHeight(const void* handle) {
  int32_t w, h;
  HandleSize(handle, w, h);
  return h;
}

BufferImage* CopyBufferImageRect(BufferImage* source, int32_t x, int32_t y, int32_t width,
                                 int32_t height) try {
  ImageCall call(source);
  if (!call || x < 0 || y < 0 || width <= 0 || height <= 0) return nullptr;
  BufferImage* copy = CreateBufferImage(width, height);
  if (!copy) return nullptr;
  // The copy clips the rectangle to the source; what lies beyond it would otherwise show the
  // pixels of whatever image used this place before.
  if (int64_t(x) + width > source->width || int64_t(y) + height > source->height) {
    ClearBufferImage(copy);
  }
  DrawBufferImage(source, x, y, width, height, copy, 0, 0);
  return copy;
} catch (...) {
  return nullptr;
}

}  // namespace qv
