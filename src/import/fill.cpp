// Rectangle fills: opaque colours replace the pixels, translucent ones blend over them through a
// scratch image (GDI) or the Direct2D fill, alpha 0 changes nothing.
#include <algorithm>

#include "d2d/d2d.h"
#include "imagecore/imagecore.h"
#include "import/import.h"

namespace qv {

namespace {

// Makes fillScratch at least width x height; it only ever grows, and a failed growth keeps the
// old one. False when no big enough scratch image exists afterwards.
bool EnsureFillScratch(int32_t width, int32_t height) {
  rt::ImageHandle& scratch = imageSubSystem.fillScratch;
  const int32_t w0 = rt::ImageWidth(scratch), h0 = rt::ImageHeight(scratch);
  if (scratch && w0 >= width && h0 >= height) return true;
  rt::ImageHandle grown = rt::CreateImage(std::max(w0, width), std::max(h0, height), 32);
  if (!grown) return false;
  if (scratch) rt::FreeImage(scratch);
  scratch = grown;
  return true;
}

// Fills `area` (buffer pixels, already clipped to the node) of the image's buffer. With
// SuperBufferLock held.
void FillArea(SuperBuffer& buffer, const win::RECT& area, uint32_t colour) {
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return;
  if (imageSubSystem.driver == DriverDirect2D) {
    _D2D_FillRect(SurfaceTarget(buffer), area.left, area.top, w, h, colour);
    return;
  }
  const uint32_t alpha = colour >> 24;
  if (alpha == 0) return;
  if (alpha == 255) {
    if (!rt::StartDrawing(buffer.image)) return;
    rt::DrawingMode(rt::DrawingModeAllChannels);
    rt::Box(area.left, area.top, w, h, colour);
    rt::StopDrawing();
    return;
  }
  if (!EnsureFillScratch(w, h)) return;
  win::HDC scratchDC = rt::StartDrawing(imageSubSystem.fillScratch);
  if (!scratchDC) return;
  rt::DrawingMode(rt::DrawingModeAllChannels);
  rt::Box(0, 0, w, h, colour | 0xFF000000u);
  win::HGDIOBJ previous = win::SelectObject(buffer.dc, SurfaceBitmap(buffer));
  const win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, win::BYTE(alpha), win::AC_SRC_ALPHA};
  win::GdiAlphaBlendProc alphaBlend =
      imageSubSystem.gdiAlphaBlend ? imageSubSystem.gdiAlphaBlend : &win::GdiAlphaBlend;
  alphaBlend(buffer.dc, area.left, area.top, w, h, scratchDC, 0, 0, w, h, blend);
  if (previous) win::SelectObject(buffer.dc, previous);
  rt::StopDrawing();
}

// The rectangle (left, top, right, bottom) in image coordinates moved into the node and cut to
// it. Wide arithmetic: coordinates near the int32 limits must not wrap into the image.
win::RECT ClipToNode(const BufferNode& node, int64_t left, int64_t top, int64_t right,
                     int64_t bottom) {
  const win::RECT& r = node.rect;
  const int64_t l = std::max<int64_t>(r.left + left, r.left);
  const int64_t t = std::max<int64_t>(r.top + top, r.top);
  const int64_t rr = std::min<int64_t>(r.left + right, r.right);
  const int64_t b = std::min<int64_t>(r.top + bottom, r.bottom);
  if (l >= rr || t >= b) return win::RECT{0, 0, 0, 0};
  return win::RECT{win::LONG(l), win::LONG(t), win::LONG(rr), win::LONG(b)};
}

void FillImage(BufferImage* image, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t colour) {
  SuperBufferLock lock;
  BufferNode* node = image->node;
  if (!node || !node->buffer) return;
  if (width < 0) width = node->rect.right - node->rect.left;
  if (height < 0) height = node->rect.bottom - node->rect.top;
  FillArea(*node->buffer, ClipToNode(*node, x, y, int64_t(x) + width, int64_t(y) + height),
           colour);
}

}  // namespace

int32_t FillBufferImageRect(BufferImage* image, int32_t x, int32_t y, int32_t width,
                            int32_t height, uint32_t colour) {
  ImageCall call(image);
  if (!call) return 0;
  BufferImage* target = image;
  if (!image->layers.empty() && image->layerCache) {
    if (width < 0) width = image->width;
    if (height < 0) height = image->height;
    const win::RECT& bounds = image->layerBounds;
    if (int64_t(x) + width < bounds.left || int64_t(y) + height < bounds.top ||
        x > bounds.right || y > bounds.bottom) {
      return 1;
    }
    image->layersDirty = 1;
    target = image->layerCache;
  }
  FillImage(target, x, y, width, height, colour);
  return 0;
}

int32_t FillBufferImageBounds(BufferImage* image, const win::RECT& rect, uint32_t colour) {
  ImageCall call(image);
  if (!call) return 0;
  BufferNode* node = image->node;
  if (!node || !node->buffer) return 0;
  FillArea(*node->buffer, ClipToNode(*node, rect.left, rect.top, rect.right, rect.bottom),
           colour);
  return 0;
}

}  // namespace qv
