// Copying a bitmap, or the bitmap selected into a device context, into an image's node.
#include "geometry/rect.h"
#include "imagecore/imagecore.h"
#include "imagecore/backend.h"
#include "import/import.h"
#include "import/import_internal.h"

namespace qv {

namespace {

// Every entry point below runs this check before copying. It fails for a null handle, for one
// GetObjectA cannot describe as a bitmap, and for a side below 1.
bool BitmapSize(win::HBITMAP bitmap, int32_t& width, int32_t& height) {
  win::BITMAP bm{};
  if (!bitmap || !win::GetObjectA(bitmap, sizeof(bm), &bm)) return false;
  width = bm.bmWidth;
  height = bm.bmHeight;
  return width > 0 && height > 0;
}

// Copies from (0, 0) of the bitmap (selected into `sourceDC` when one is given) into the
// image's node. With SuperBufferLock held.
BufferNode* CopyIntoNode(win::HDC sourceDC, win::HBITMAP bitmap, BufferImage* image) {
  QV_REQUIRE_SUPERBUFFER_LOCK();
  BufferNode* node = image->node;
  if (!node || !node->buffer) return nullptr;
  const SuperBuffer& buffer = *node->buffer;
  // The target is the image's whole node, so the node and not the bitmap sets the size copied. The
  // result is the image's own node, which the caller must not free.
  return BackendOf(buffer).CopyIn(buffer, geo::Rect::From(node->rect), sourceDC, bitmap) ? node : nullptr;
}

}  // namespace

BufferNode* CopyBitmapToBufferImage(win::HBITMAP bitmap, BufferImage* image) {
  ImageCall call(image);
  int32_t w, h;
  // The size itself goes unused here; the call only rejects bitmaps without pixels.
  if (!call || !BitmapSize(bitmap, w, h)) return nullptr;
  return CopyIntoNode(nullptr, bitmap, image);
}

BufferNode* CopyDCToBufferImage(win::HDC dc, BufferImage* image) {
  ImageCall call(image);
  if (!call || !dc) return nullptr;
  auto bitmap = static_cast<win::HBITMAP>(win::GetCurrentObject(dc, win::OBJ_BITMAP));
  int32_t w, h;
  if (!BitmapSize(bitmap, w, h)) return nullptr;
  SuperBufferLock lock;
  // The DC goes along because GDI lets a bitmap be selected into only one DC at a time, and this
  // one is still selected into the caller's.
  return CopyIntoNode(dc, bitmap, image);
}

BufferImage* CreateBufferImageFromBitmap(win::HBITMAP bitmap) {
  int32_t w, h;
  // Measuring first means a bad bitmap creates no image.
  if (!BitmapSize(bitmap, w, h)) return nullptr;
  BufferImage* image = CreateBufferImage(w, h);
  if (!image) return nullptr;
  if (!CopyBitmapToBufferImage(bitmap, image)) {
    // No caller has seen the new image yet, so a failed copy must free it here or it leaks.
    FreeBufferImage(image);
    return nullptr;
  }
  return image;
}

BufferImage* CreateBufferImageFromDC(win::HDC dc) {
  if (!dc) return nullptr;
  auto bitmap = static_cast<win::HBITMAP>(win::GetCurrentObject(dc, win::OBJ_BITMAP));
  int32_t w, h;
  if (!BitmapSize(bitmap, w, h)) return nullptr;
  BufferImage* image = CreateBufferImage(w, h);
  if (!image) return nullptr;
  if (!CopyDCToBufferImage(dc, image)) {
    FreeBufferImage(image);
    return nullptr;
  }
  return image;
}

}  // namespace qv
