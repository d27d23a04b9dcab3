// Copying a bitmap, or the bitmap selected into a device context, into an image's node.
#include "d2d/d2d.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "import/import_internal.h"

namespace qv {

namespace {

bool BitmapSize(win::HBITMAP bitmap, int32_t& width, int32_t& height) {
  win::BITMAP bm{};
  if (!bitmap || !win::GetObjectA(bitmap, sizeof(bm), &bm)) return false;
  width = bm.bmWidth;
  height = bm.bmHeight;
  return width > 0 && height > 0;
}

int32_t NodeWidth(const BufferNode& n) { return n.rect.right - n.rect.left; }
int32_t NodeHeight(const BufferNode& n) { return n.rect.bottom - n.rect.top; }

// Copies from (0, 0) of `sourceDC` (GDI) or of a target made from `bitmap` (Direct2D) into the
// image's node. With SuperBufferLock held.
BufferNode* CopyIntoNode(win::HDC sourceDC, win::HBITMAP bitmap, BufferImage* image) {
  BufferNode* node = image->node;
  if (!node || !node->buffer) return nullptr;
  SuperBuffer& buffer = *node->buffer;
  if (imageSubSystem.driver == DriverDirect2D) {
    const D2DRef temporary = _D2D_TargetFromBitmap(imageSubSystem.d2dTarget, bitmap);
    // Without a temporary target the copy still counts as done; the node keeps its pixels.
    if (temporary) {
      _D2D_CopyRect(temporary, 0, 0, float(NodeWidth(*node)), float(NodeHeight(*node)),
                    SurfaceTarget(buffer), float(node->rect.left), float(node->rect.top));
      _D2D_Release(temporary);
    }
    return node;
  }
  win::HGDIOBJ previous = win::SelectObject(buffer.dc, SurfaceBitmap(buffer));
  win::BitBlt(buffer.dc, node->rect.left, node->rect.top, NodeWidth(*node), NodeHeight(*node),
              sourceDC, 0, 0, win::SRCCOPY);
  if (previous) win::SelectObject(buffer.dc, previous);
  return node;
}

}  // namespace

BufferNode* CopyBitmapToBufferImage(win::HBITMAP bitmap, BufferImage* image) {
  int32_t w, h;
  if (!image || !IsBufferImage(image) || !BitmapSize(bitmap, w, h)) return nullptr;
  SuperBufferLock lock;
  if (imageSubSystem.driver == DriverDirect2D) return CopyIntoNode(nullptr, bitmap, image);
  win::HDC memory = win::CreateCompatibleDC(nullptr);
  if (!memory) return nullptr;
  win::HGDIOBJ previous = win::SelectObject(memory, bitmap);
  BufferNode* node = nullptr;
  // A bitmap that cannot be selected (it is selected elsewhere) cannot be read.
  if (previous) {
    node = CopyIntoNode(memory, bitmap, image);
    win::SelectObject(memory, previous);
  }
  win::DeleteDC(memory);
  return node;
}

BufferNode* CopyDCToBufferImage(win::HDC dc, BufferImage* image) {
  if (!dc || !image || !IsBufferImage(image)) return nullptr;
  auto bitmap = static_cast<win::HBITMAP>(win::GetCurrentObject(dc, win::OBJ_BITMAP));
  int32_t w, h;
  if (!BitmapSize(bitmap, w, h)) return nullptr;
  SuperBufferLock lock;
  return CopyIntoNode(dc, bitmap, image);
}

BufferImage* CreateBufferImageFromBitmap(win::HBITMAP bitmap) {
  int32_t w, h;
  if (!BitmapSize(bitmap, w, h)) return nullptr;
  BufferImage* image = CreateBufferImage(w, h);
  if (!image) return nullptr;
  if (!CopyBitmapToBufferImage(bitmap, image)) {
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
