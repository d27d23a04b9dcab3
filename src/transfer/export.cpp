// Handing images out of the subsystem: bitmaps, device contexts, runtime images, opacity masks.
#include "imagecore/imagecore.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"

namespace qv {

namespace {

struct NodeArea {
  const SuperBuffer* buffer;
  int left, top, width, height;
};

NodeArea AreaOf(const BufferImage& image) {
  const BufferNode& n = *image.node;
  return {n.buffer, n.rect.left, n.rect.top, n.rect.right - n.rect.left, n.rect.bottom - n.rect.top};
}

// With the lock held.
win::HBITMAP ExportBitmap(const BufferImage& image) {
  const NodeArea a = AreaOf(image);
  const SuperBuffer& buffer = *a.buffer;
  if (imageSubSystem.driver == DriverDirect2D) {
    if (!imageSubSystem.d2dTarget) return nullptr;
    win::HDC memory = win::CreateCompatibleDC(nullptr);
    if (!memory) return nullptr;
    // Compatible with the stock bitmap: a zeroed 32-bit DIB section. Drawing the premultiplied
    // pixels over transparent black at 1:1 leaves them, alpha included, exactly as stored.
    win::HBITMAP result = win::CreateCompatibleBitmap(memory, a.width, a.height);
    if (result) {
      win::HGDIOBJ previous = win::SelectObject(memory, result);
      const D2DRef target = imageSubSystem.d2dTarget;
      if (_D2D_BindDC(target, memory, 0, 0, a.width, a.height)) {
        _D2D_BeginDraw(target);
        _D2D_DrawBitmapRect(SurfaceTarget(buffer), a.left, a.top, a.width, a.height, target, 0, 0,
                            a.width, a.height, 1.0f);
        _D2D_EndDraw(target);
      }
      win::SelectObject(memory, previous);
    }
    win::DeleteDC(memory);
    return result;
  }

  win::HDC memory = win::CreateCompatibleDC(buffer.dc);
  if (!memory) return nullptr;
  win::HGDIOBJ bufferPrevious = win::SelectObject(buffer.dc, SurfaceBitmap(buffer));
  win::HBITMAP result = win::CreateCompatibleBitmap(buffer.dc, a.width, a.height);
  if (result) {
    win::HGDIOBJ previous = win::SelectObject(memory, result);
    win::BitBlt(memory, 0, 0, a.width, a.height, buffer.dc, a.left, a.top, win::SRCCOPY);
    win::SelectObject(memory, previous);
  }
  win::DeleteDC(memory);
  win::SelectObject(buffer.dc, bufferPrevious);
  return result;
}

// With the lock held.
void PresentOnDC(const BufferImage& image, win::HDC dc) {
  const NodeArea a = AreaOf(image);
  const SuperBuffer& buffer = *a.buffer;
  if (imageSubSystem.driver == DriverDirect2D) {
    const D2DRef target = imageSubSystem.d2dTarget;
    if (target && _D2D_BindDC(target, dc, 0, 0, a.width, a.height)) {
      _D2D_Present(SurfaceTarget(buffer), float(a.left), float(a.top), float(a.width),
                   float(a.height), target, 0.0f, 0.0f);
    }
    return;
  }
  win::HGDIOBJ previous = win::SelectObject(buffer.dc, SurfaceBitmap(buffer));
  win::BitBlt(dc, 0, 0, a.width, a.height, buffer.dc, a.left, a.top, win::SRCCOPY);
  win::SelectObject(buffer.dc, previous);
}

}  // namespace

win::HBITMAP BufferImageToBitmap(BufferImage* image) {
  if (!image || !image->node) return nullptr;
  SuperBufferLock lock;
  return ExportBitmap(*image);
}

std::int32_t DrawBufferImageToDC(BufferImage* image, win::HDC dc) {
  if (!image || !image->node) return 0;
  SuperBufferLock lock;
  PresentOnDC(*image, dc);
  return 0;
}

rt::ImageHandle BufferImageToImage(BufferImage* image) {
  if (!image || !image->node) return 0;
  SuperBufferLock lock;
  const NodeArea a = AreaOf(*image);
  const rt::ImageHandle result = rt::CreateImage(a.width, a.height, 32);
  if (!result) return 0;
  win::HDC dc = rt::StartDrawing(result);
  if (!dc) {
    rt::FreeImage(result);
    return 0;
  }
  PresentOnDC(*image, dc);
  rt::StopDrawing();
  return result;
}

MaskObject* CreateBufferImageMask(BufferImage* image) {
  ImageSubSystem& s = imageSubSystem;
  if (!image || !image->node) return nullptr;
  MaskObject mask;
  {
    SuperBufferLock lock;
    if (s.driver == DriverDirect2D) {
      if (!s.d2dTarget) return nullptr;
      mask.target = _D2D_CreateMaskTarget(s.d2dTarget, image->width, image->height);
      if (mask.target) {
        const NodeArea a = AreaOf(*image);
        _D2D_BeginDraw(mask.target);
        _D2D_DrawBitmapRect(SurfaceTarget(*a.buffer), a.left, a.top, a.width, a.height,
                            mask.target, 0, 0, a.width, a.height, 1.0f);
        _D2D_EndDraw(mask.target);
      }
    } else {
      win::HBITMAP bitmap = ExportBitmap(*image);
      if (bitmap) {
        mask.image = BitmapToAlphaMask(bitmap);
        win::DeleteObject(bitmap);
      }
    }
  }
  if (!mask.image && !mask.target) return nullptr;
  SuperBufferLock lock;
  return &s.masks.emplace_back(mask);
}

}  // namespace qv
