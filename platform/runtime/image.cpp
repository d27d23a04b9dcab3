// Runtime images: a bottom-up DIB section per image, registered in the GDI handle table.
#include "runtime/image.h"

#include <new>
#include <cstring>

#include "gdi/dib.h"
#include "gdi/gdi_objects.h"
#include "runtime/image_internal.h"

namespace rt {
namespace detail {

// Keeps each picture as a record that owns one DIB section and is reached through a table handle.
// Records share one object kind, registered on first use and held in a function static.
// CreateImage fills a record and moves it into the table; later calls turn the handle back into
// the record through LookupImage and stop when that gives null. Pixel access goes on through
// PixelsOf, which asks the bitmap for its address and pitch, as the record stores neither. Freeing
// and detaching both stop drawings before the record lets go of the bitmap.
win::ObjectKind RuntimeImageKind() {
  static const win::ObjectKind kind = win::RegisterObjectKind();
  return kind;
}

RuntimeImage::~RuntimeImage() {
  if (bitmap) win::DeleteObject(bitmap);
}

RuntimeImage* LookupImage(ImageHandle image) {
  return win::LookupObjectAs<RuntimeImage>(image, RuntimeImageKind());
}

bool PixelsOf(const RuntimeImage& image, ImagePixels& out) {
  if (!image.bitmap) return false;
  win::BITMAP bm{};
  if (!win::GetObjectA(image.bitmap, sizeof bm, &bm) || !bm.bmBits) return false;
  out.bits = static_cast<uint8_t*>(bm.bmBits);
  out.pitch = bm.bmWidthBytes;
  out.width = bm.bmWidth;
  out.height = bm.bmHeight;
  out.depth = bm.bmBitsPixel;
  out.bottomUp = true;
  return true;
}

}  // namespace detail

ImageHandle CreateImage(int32_t width, int32_t height, int32_t depth, int32_t pitch) try {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return 0;
  if (depth != 32 && depth != 24) return 0;
  // The record first: once it holds the bitmap, it deletes it on every way out.
  auto image = std::unique_ptr<detail::RuntimeImage>(new (std::nothrow) detail::RuntimeImage);
  if (!image) return 0;
  win::BITMAPINFO info = win::DIBInfo(width, height, win::WORD(depth), false);  // bottom-up
  win::HBITMAP bitmap = win::CreateDIBSectionWithRowBytes(&info, pitch, nullptr);
  if (!bitmap) return 0;
  image->width = width;
  image->height = height;
  image->depth = depth;
  image->bitmap = bitmap;
  const uintptr_t handle = win::RegisterObject(detail::RuntimeImageKind(), std::move(image));
  // On failure the object, and with it the bitmap, is already gone.
  return handle;
} catch (...) {
  return 0;
}

int32_t FreeImage(ImageHandle image) {
  if (!detail::LookupImage(image)) return 0;
  // Must come before RemoveObject: destroying the record deletes the bitmap, which an open drawing
  // would still have selected.
  detail::StopDrawingsOf(image);
  return win::RemoveObject(image, detail::RuntimeImageKind()) ? 1 : 0;
}

bool IsImage(ImageHandle image) { return detail::LookupImage(image) != nullptr; }

int32_t ImageWidth(ImageHandle image) {
  const detail::RuntimeImage* i = detail::LookupImage(image);
  return i ? i->width : 0;
}

int32_t ImageHeight(ImageHandle image) {
  const detail::RuntimeImage* i = detail::LookupImage(image);
  return i ? i->height : 0;
}

int32_t ImageDepth(ImageHandle image) {
  const detail::RuntimeImage* i = detail::LookupImage(image);
  return i ? i->depth : 0;
}

ImageHandle CopyImage(ImageHandle image) try {
  const detail::RuntimeImage* from = detail::LookupImage(image);
  ImagePixels src;
  if (!from || !detail::PixelsOf(*from, src)) return 0;
  // Passing the source pitch gives both bitmaps the same row step, so one block copy is enough. A
  // 24-bit image 5 pixels wide and 10 high with pitch 16 copies 160 bytes, padding included.
  const ImageHandle copy = CreateImage(from->width, from->height, from->depth, src.pitch);
  ImagePixels dst;
  if (!copy || !GetImagePixels(copy, dst)) {
    // The handle may be 0 here; FreeImage then finds no record and does nothing.
    FreeImage(copy);
    return 0;
  }
  std::memcpy(dst.bits, src.bits, size_t(src.pitch) * size_t(src.height));
  return copy;
} catch (...) {
  return 0;
}

win::HBITMAP ImageBitmap(ImageHandle image) {
  const detail::RuntimeImage* i = detail::LookupImage(image);
  return i ? i->bitmap : nullptr;
}

win::HBITMAP DetachImageBitmap(ImageHandle image) {
  detail::RuntimeImage* i = detail::LookupImage(image);
  if (!i || !i->bitmap) return nullptr;
  detail::StopDrawingsOf(image);
  win::HBITMAP bitmap = i->bitmap;
  // With the field null the destructor skips DeleteObject, so the caller is left as the only
  // owner.
  i->bitmap = nullptr;
  return bitmap;
}

bool GetImagePixels(ImageHandle image, ImagePixels& out) {
  const detail::RuntimeImage* i = detail::LookupImage(image);
  return i && detail::PixelsOf(*i, out);
}

uint8_t* ImageRow(ImageHandle image, int32_t y) {
  ImagePixels p;
  if (!GetImagePixels(image, p) || y < 0 || y >= p.height) return nullptr;
  // With height 10 and pitch 16, y = 0 gives stored row 9 at byte 144, and y = 9 gives byte 0.
  return p.bits + intptr_t(p.height - 1 - y) * p.pitch;
}

}  // namespace rt
