// Bitmaps: creation from memory and WIC, copies between bitmaps and targets, read access.
#include <algorithm>
#include <cstring>

#include "direct2d/d2d1.h"
#include "direct2d/raster.h"
#include "direct2d/targets.h"
#include "direct2d/wic.h"
#include "pixels/blend.h"

namespace d2d {

using namespace detail;

namespace {

// A8 bitmaps take one byte per pixel and every other format counts as four. The byte offsets and
// row lengths in MovePixels and CopyFromMemory are built on this, so a format of another size must
// be added here first.
std::uint32_t BytesPerPixel(const Bitmap& bitmap) {
  return bitmap.format.format == DXGI_FORMAT_A8_UNORM ? 1 : 4;
}

// pixman hands out the data as 32-bit words but gives the stride in bytes, so the pointer is cast
// to bytes before the row offset is added.
std::uint8_t* Row(const Bitmap& bitmap, std::uint32_t y) {
  auto* data = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(bitmap.image.get()));
  return data + std::size_t(y) * std::size_t(pixman_image_get_stride(bitmap.image.get()));
}

// Moves width x height pixels from (sx, sy) of `source` to (dx, dy) of `destination`, replacing
// them (no blending).
void MovePixels(Bitmap& destination, std::uint32_t dx, std::uint32_t dy, Bitmap& source,
                std::uint32_t sx, std::uint32_t sy, std::uint32_t width, std::uint32_t height) {
  // The test compares the pixman images and not the Bitmap objects, since it is shared storage
  // that makes the order of the rows matter.
  if (destination.image == source.image) {
    // One bitmap: move rows in an order that reads each source row before it is overwritten.
    std::uint32_t bpp = BytesPerPixel(source);
    // Moving three rows from y 0 to y 1 goes 2, 1, 0: row 2 lands on 3, then 1 on 2, then 0 on 1.
    // Going 0 first would overwrite row 1 before it was read. When dy equals sy, either order
    // works, because memmove copes with overlap inside a row.
    bool upward = dy > sy;
    for (std::uint32_t i = 0; i < height; ++i) {
      std::uint32_t row = upward ? height - 1 - i : i;
      std::memmove(Row(destination, dy + row) + dx * bpp, Row(source, sy + row) + sx * bpp,
                   std::size_t(width) * bpp);
    }
    return;
  }
  // Both sides have four-byte pixels here, so the pixels can be copied as they are, without
  // pixman's format conversion.
  if (BytesPerPixel(source) == 4 && BytesPerPixel(destination) == 4) {
    auto surface = [](const Bitmap& b) {
      return pixels::Surface{Row(b, 0), pixman_image_get_stride(b.image.get()), std::int32_t(b.width),
                             std::int32_t(b.height)};
    };
    pixels::CopyPixels(surface(destination), std::int32_t(dx), std::int32_t(dy), surface(source),
                       std::int32_t(sx), std::int32_t(sy), std::int32_t(width), std::int32_t(height));
    return;
  }
  // At least one side is A8 here, so pixman converts between the formats. It keeps sampling
  // settings on the image itself, so they are set for a plain one-to-one read before compositing.
  // PIXMAN_OP_SRC then replaces the destination pixels instead of blending.
  SetSourceSampling(source, nullptr, PIXMAN_REPEAT_NONE, PIXMAN_FILTER_NEAREST);
  pixman_image_composite32(PIXMAN_OP_SRC, source.image.get(), nullptr, destination.image.get(),
                           std::int32_t(sx), std::int32_t(sy), 0, 0, std::int32_t(dx),
                           std::int32_t(dy), std::int32_t(width), std::int32_t(height));
}

// Copies `rect` of `source` to `point` of `destination`, both clipped to their bitmaps. Pixels
// that are zeros on both sides are left alone: when the destination area was never written, only
// the written part of the source moves.
HRESULT CopyPixels(Bitmap& destination, const D2D1_POINT_2U* point, Bitmap& source,
                   const D2D1_RECT_U* rect) {
  D2D1_RECT_U r = rect ? *rect : D2D1_RECT_U{0, 0, source.width, source.height};
  // An empty or inverted rectangle is an error, judged before clipping. One that only becomes
  // empty by clipping, or a point outside the destination, is a successful copy of nothing.
  if (r.right <= r.left || r.bottom <= r.top) return E_INVALIDARG;
  D2D1_POINT_2U at = point ? *point : D2D1_POINT_2U{0, 0};
  r.right = std::min(r.right, source.width);
  r.bottom = std::min(r.bottom, source.height);
  if (r.left >= r.right || r.top >= r.bottom || at.x >= destination.width ||
      at.y >= destination.height)
    return S_OK;
  // The size is cut by the source first and then by the room left in the destination. With a
  // source 100 wide, columns 80 to 120 shrink to 20 pixels; placed at x 40 of a destination 50
  // wide, 10 remain.
  std::uint32_t width = std::min(r.right - r.left, destination.width - at.x);
  std::uint32_t height = std::min(r.bottom - r.top, destination.height - at.y);

  geo::Rect from = geo::Rect::FromSize(r.left, r.top, width, height);
  geo::Rect to = geo::Rect::FromSize(at.x, at.y, width, height);
  // This shortcut relies on pixels outside `written` being zero, so every path that changes pixels
  // must grow that rectangle. If the areas do overlap, the full rectangle moves, because zeros in
  // the source must then erase old pixels.
  if (destination.written.Intersect(to).Empty()) {
    // The destination area holds zeros: copying the source's zeros over them changes nothing.
    const geo::Rect live = source.written.Intersect(from);
    if (live.Empty()) return S_OK;
    // The offset is taken in signed 64 bits because it can be negative. For a source rectangle
    // (10,10)-(30,30) going to (100,50), with (20,0)-(40,15) written in the source, `live` is
    // (20,10)-(30,15). The offset of 90 and 40 makes `to` (110,50)-(120,55).
    to = live.Offset(std::int64_t(at.x) - r.left, std::int64_t(at.y) - r.top);
    from = live;
  }
  MovePixels(destination, std::uint32_t(to.left), std::uint32_t(to.top), source, std::uint32_t(from.left),
             std::uint32_t(from.top), std::uint32_t(from.Width()), std::uint32_t(from.Height()));
  // `to` may have been narrowed above, so only the area that really received pixels is added.
  destination.written = destination.written.Union(to);
  return S_OK;
}

}  // namespace

HRESULT CopyFromBitmap(Ref bitmapRef, const D2D1_POINT_2U* destPoint, Ref sourceRef,
                       const D2D1_RECT_U* sourceRect) {
  Bitmap* destination = Lookup<Bitmap>(bitmapRef);
  Bitmap* source = Lookup<Bitmap>(sourceRef);
  if (!destination || !source) return E_POINTER;
  return CopyPixels(*destination, destPoint, *source, sourceRect);
}

HRESULT CopyFromRenderTarget(Ref bitmapRef, const D2D1_POINT_2U* destPoint, Ref targetRef,
                             const D2D1_RECT_U* sourceRect) {
  Bitmap* destination = Lookup<Bitmap>(bitmapRef);
  RenderTarget* target = Lookup<RenderTarget>(targetRef);
  Bitmap* source = target ? Lookup<Bitmap>(target->bitmap) : nullptr;
  // Bad references are reported before the missing bitmap, so D2DERR_WRONG_STATE means that both
  // references were good.
  if (!destination || !target) return E_POINTER;
  if (!source) return D2DERR_WRONG_STATE;  // an unbound DC target has no pixels yet
  SyncSurface(*target);
  return CopyPixels(*destination, destPoint, *source, sourceRect);
}

// Unlike CopyPixels, this does not clip: a rectangle reaching outside the bitmap fails and nothing
// is written. `data` points at the pixel for the rectangle's top left corner, not at the bitmap's
// origin.
HRESULT CopyFromMemory(Ref bitmapRef, const D2D1_RECT_U* destRect, const void* data,
                       std::uint32_t pitch) {
  Bitmap* bitmap = Lookup<Bitmap>(bitmapRef);
  if (!bitmap) return E_POINTER;
  if (!data) return E_INVALIDARG;
  D2D1_RECT_U r = destRect ? *destRect : D2D1_RECT_U{0, 0, bitmap->width, bitmap->height};
  if (r.right <= r.left || r.bottom <= r.top || r.right > bitmap->width ||
      r.bottom > bitmap->height)
    return E_INVALIDARG;
  std::uint32_t bpp = BytesPerPixel(*bitmap);
  std::size_t rowBytes = std::size_t(r.right - r.left) * bpp;
  // The pitch may exceed the row but not fall short of it: three pixels of four bytes need at
  // least 12. Only the row's own bytes are read, so the last row needs no padding behind it.
  if (pitch < rowBytes) return E_INVALIDARG;
  const auto* from = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t y = r.top; y < r.bottom; ++y, from += pitch)
    std::memcpy(Row(*bitmap, y) + r.left * bpp, from, rowBytes);
  bitmap->written = bitmap->written.Union({r.left, r.top, r.right, r.bottom});
  return S_OK;
}

HRESULT Map(Ref bitmapRef, D2D1_MAP_OPTIONS options, D2D1_MAPPED_RECT* mapped) {
  if (!mapped) return E_POINTER;
  *mapped = {0, nullptr};
  Bitmap* bitmap = Lookup<Bitmap>(bitmapRef);
  if (!bitmap) return E_POINTER;
  // At least one of read and write must be asked for, and any other bit is refused.
  if (!(options & (D2D1_MAP_OPTIONS_READ | D2D1_MAP_OPTIONS_WRITE)) ||
      (options & ~std::uint32_t(D2D1_MAP_OPTIONS_READ | D2D1_MAP_OPTIONS_WRITE)))
    return E_INVALIDARG;
  // The caller writes through a bare pointer that cannot be tracked, so the whole bitmap counts as
  // written from now on. A read-only mapping leaves `written` alone.
  if (options & D2D1_MAP_OPTIONS_WRITE) bitmap->written = {0, 0, bitmap->width, bitmap->height};
  mapped->pitch = std::uint32_t(pixman_image_get_stride(bitmap->image.get()));
  mapped->bits = Row(*bitmap, 0);
  return S_OK;
}

// Map gives out the bitmap's own storage, so there is nothing to copy back and only the reference
// is checked.
HRESULT Unmap(Ref bitmapRef) { return Lookup<Bitmap>(bitmapRef) ? S_OK : E_POINTER; }

HRESULT CreateBitmap(Ref targetRef, D2D1_SIZE_U size, const void* data, std::uint32_t pitch,
                     const D2D1_BITMAP_PROPERTIES* properties, Ref* bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = 0;
  RenderTarget* target = Lookup<RenderTarget>(targetRef);
  if (!target) return E_POINTER;
  D2D1_PIXEL_FORMAT format = target->format;
  // Without properties, or with an unknown format in them, the target's format and alpha mode are
  // used together. An alpha mode still unknown after that becomes premultiplied before the support
  // check.
  if (properties && properties->pixelFormat.format != DXGI_FORMAT_UNKNOWN)
    format = properties->pixelFormat;
  if (format.alphaMode == D2D1_ALPHA_MODE_UNKNOWN) format.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
  if (!IsSupportedFormat(format)) return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
  Ref made = NewBitmap(format, size.width, size.height);
  if (!made) return E_INVALIDARG;
  if (data) {
    HRESULT hr = CopyFromMemory(made, nullptr, data, pitch);
    if (FAILED(hr)) {
      // The new bitmap has not been handed out yet, so its only reference is dropped here and
      // `*bitmap` stays 0.
      Release(made);
      return hr;
    }
  }
  *bitmap = made;
  return S_OK;
}

HRESULT CreateBitmapFromWicBitmap(Ref targetRef, Ref wicRef, const D2D1_BITMAP_PROPERTIES*,
                                  Ref* bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = 0;
  RenderTarget* target = Lookup<RenderTarget>(targetRef);
  WicBitmap* wic = Lookup<WicBitmap>(wicRef);
  if (!target || !wic) return E_POINTER;
  bool opaque = wic->format == GUID_WICPixelFormat32bppBGR;
  if (!opaque && !(wic->format == GUID_WICPixelFormat32bppPBGRA))
    return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
  Ref made = NewBitmap({DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, wic->width,
                       wic->height);
  if (!made) return E_INVALIDARG;
  CopyFromMemory(made, nullptr, wic->pixels.data(), wic->width * 4);
  // The fourth byte of a 32bppBGR pixel carries no alpha, but the new bitmap reads it as such.
  // Setting it to 255 makes each pixel opaque, and colours then need no premultiplying.
  if (opaque) {
    Bitmap* b = Lookup<Bitmap>(made);
    for (std::uint32_t y = 0; y < b->height; ++y) {
      std::uint8_t* row = Row(*b, y);
      for (std::uint32_t x = 0; x < b->width; ++x) row[x * 4 + 3] = 255;
    }
  }
  *bitmap = made;
  return S_OK;
}

}  // namespace d2d
