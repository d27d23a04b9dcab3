// Handing images out of the subsystem: bitmaps, device contexts, runtime images, opacity masks.
#include "geometry/rect.h"
#include "imagecore/imagecore.h"
#include "imagecore/backend.h"
#include "imagecore/mask_registry.h"
#include "transfer/transfer.h"
#include "transfer/transfer_internal.h"

namespace qv {

namespace {

// The image's pixels: its node's rectangle of its buffer, with the buffer's backend.
struct NodeArea {
  // Both references point at objects owned elsewhere, so use a NodeArea at once and don't keep it
  // past a change of the image's node or buffer.
  const SuperBuffer& buffer;
  geo::Rect area;
  const Backend& backend;
};

// Dereferences the node unchecked, so each caller first returns early for an image without one.
NodeArea AreaOf(const BufferImage& image) {
  const BufferNode& n = *image.node;
  return {*n.buffer, geo::Rect::From(n.rect), BackendOf(*n.buffer)};
}

// With the lock held.
void PresentOnDC(const BufferImage& image, win::HDC dc) {
  const NodeArea a = AreaOf(image);
  a.backend.Present(a.buffer, a.area, dc);
}

}  // namespace

// The handler covers the whole body, so an exception thrown while reading comes back as nullptr,
// just like an image without a node.
win::HBITMAP BufferImageToBitmap(BufferImage* image) try {
  ImageCall call(image);
  if (!call || !image->node) return nullptr;
  const NodeArea a = AreaOf(*image);
  return a.backend.ReadBitmap(a.buffer, a.area);
} catch (...) {
  return nullptr;
}

std::int32_t DrawBufferImageToDC(BufferImage* image, win::HDC dc) try {
  ImageCall call(image);
  if (!call || !image->node) return 0;
  PresentOnDC(*image, dc);
  return 0;
} catch (...) {
  return 0;
}

rt::ImageHandle BufferImageToImage(BufferImage* image) try {
  ImageCall call(image);
  if (!call || !image->node) return 0;
  const geo::Rect area = geo::Rect::From(image->node->rect);
  const rt::ImageHandle result =
      rt::CreateImage(std::int32_t(area.Width()), std::int32_t(area.Height()), 32);
  if (!result) return 0;
  win::HDC dc = rt::StartDrawing(result);
  if (!dc) {
    // Without a device context the new image can't be filled, and its handle is not returned, so
    // it has to be freed here.
    rt::FreeImage(result);
    return 0;
  }
  PresentOnDC(*image, dc);
  rt::StopDrawing();
  return result;
} catch (...) {
  return 0;
}

MaskObject* CreateBufferImageMask(BufferImage* image) try {
  ImageCall call(image);
  if (!call || !image->node) return nullptr;
  MaskObject mask;
  {
    // Held for the area lookup and MakeMask, then released at the closing brace, before the mask
    // is adopted.
    SuperBufferLock lock;
    const NodeArea a = AreaOf(*image);
    if (!a.backend.MakeMask(a.buffer, a.area, mask, &BitmapToAlphaMask)) return nullptr;
  }
  // One of the two handles is enough; with both empty, returning here keeps an empty element out
  // of the mask list.
  if (!mask.image && !mask.target) return nullptr;
  return AdoptMaskObject(mask);
} catch (...) {
  return nullptr;
}

}  // namespace qv
