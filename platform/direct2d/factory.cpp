// The Direct2D factory and the render targets it and other targets make.
#include <algorithm>
#include <cmath>

#include "direct2d/d2d1.h"
#include "direct2d/raster.h"
#include "direct2d/targets.h"
#include "gdi/dib.h"
#include "user/user.h"

namespace d2d {

// Our own values: the identifiers name the stand-in's interfaces.
#define QV_D2D_IID(name, n) \
  const IID name = {0x5d2d0100 + n, 0x0d2d, 0x4f00, {0x9a, 0x51, 0x0e, 0x2d, 0x1f, 0xac, 0x71, n}};
// Creates the objects drawing works on: the factory, bitmaps with their pixel surfaces, and the
// window, DC and bitmap render targets. A public creator zeroes its out parameter, checks its
// arguments, makes a surface unless the target is for a DC, and lets NewTarget wrap it. The
// helpers in detail keep a target's cached image pointer in step with the bitmap it holds. They
// also keep that bitmap's written box, which drawing grows and a clear reads and resets, so a
// transparent clear touches only pixels that may be non-zero.
QV_D2D_IID(IID_ID2D1Factory, 1)
QV_D2D_IID(IID_ID2D1RenderTarget, 2)
QV_D2D_IID(IID_ID2D1BitmapRenderTarget, 3)
QV_D2D_IID(IID_ID2D1DCRenderTarget, 4)
QV_D2D_IID(IID_ID2D1HwndRenderTarget, 5)
QV_D2D_IID(IID_ID2D1Bitmap, 6)
QV_D2D_IID(IID_ID2D1Brush, 7)
QV_D2D_IID(IID_ID2D1SolidColorBrush, 8)
QV_D2D_IID(IID_ID2D1BitmapBrush, 9)
#undef QV_D2D_IID

namespace detail {

// Zero is the only failure signal, so the target creators report E_INVALIDARG whatever made the
// surface fail.
Ref NewBitmap(const D2D1_PIXEL_FORMAT& format, std::uint32_t width, std::uint32_t height) {
  PixmanImage image = NewSurface(format, width, height);
  if (!image) return 0;
  Bitmap bitmap;
  bitmap.image = std::move(image);
  bitmap.format = format;
  bitmap.width = width;
  bitmap.height = height;
  return AddObject(std::move(bitmap));
}

Ref NewDibBitmap(std::uint32_t width, std::uint32_t height) {
  // The area has its own limit besides the sides. The product is widened first because 65536 *
  // 65536 would wrap to 0 in 32 bits.
  if (width == 0 || height == 0 || width > kMaximumBitmapSize || height > kMaximumBitmapSize ||
      std::uint64_t{width} * height > kMaximumBitmapPixels)
    return 0;
  Bitmap bitmap;
  bitmap.format = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  bitmap.width = width;
  bitmap.height = height;
  void* bits = nullptr;
  // top-down, as pixman wants its rows
  bitmap.dib = win::CreateDIB32(int(width), int(height), true, &bits);
  bitmap.dibDC = win::CreateCompatibleDC(nullptr);
  // From here on the Bitmap's destructor cleans up whatever was made.
  if (!bitmap.dib || !bits || !bitmap.dibDC || !win::SelectObject(bitmap.dibDC, bitmap.dib))
    return 0;
  // pixman borrows the DIB's memory rather than copying it, so GDI and pixman see the same pixels
  // and the DIB must outlive the image. The stride is in bytes: 100 pixels give 400.
  bitmap.image.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, int(width), int(height),
                                              static_cast<std::uint32_t*>(bits), int(width * 4)));
  if (!bitmap.image) return 0;
  // Those writes bypass MarkWritten, so the box starts full; otherwise a transparent clear could
  // skip pixels that GDI had set.
  bitmap.written = {0, 0, width, height};  // BitBlt fills it from outside
  return AddObject(std::move(bitmap));
}

// Takes over the caller's reference to the bitmap. The old one is released last, once the raw
// image pointer no longer refers to it. Passing 0 leaves a null image, which makes drawing calls
// return early.
void AttachSurface(RenderTarget& target, Ref bitmap) {
  Ref old = target.bitmap;
  target.bitmap = bitmap;
  Bitmap* surface = Lookup<Bitmap>(bitmap);
  target.image = surface ? surface->image.get() : nullptr;
  target.pixelSize = surface ? D2D1_SIZE_U{surface->width, surface->height} : D2D1_SIZE_U{0, 0};
  if (old) Release(old);
}

// The surface reference is consumed even on failure, so callers must not release it themselves.
Ref NewTarget(TargetType type, const D2D1_PIXEL_FORMAT& format, Ref surface, D2D1_SIZE_F size) {
  RenderTarget target;
  target.type = type;
  target.format = format;
  target.size = size;
  AttachSurface(target, surface);
  Ref made = AddObject(std::move(target));
  if (!made && surface) Release(surface);
  return made;
}

// The record is a single box, so it may cover more than was drawn: 0..10 and 50..60 on both axes
// become 0..60. Too large only costs time; too small would leave stale pixels after a clear.
void MarkWritten(const RenderTarget& target, const Box& box) {
  Bitmap* surface = Lookup<Bitmap>(target.bitmap);
  if (!surface || box.Empty()) return;
  const geo::Rect all{0, 0, surface->width, surface->height};
  surface->written = surface->written.Union(box.Intersect(all));
}

// Returns what a clear must fill and records the fill as done, so the caller has to write those
// pixels. With 10..30 written, a clear to 0 returns that box and empties the record; a second one
// returns an empty box.
Box ReplacedBox(const RenderTarget& target, std::uint32_t pixel) {
  // Drawing straight into a context: nothing is known of what its pixels hold.
  if (target.direct)
    return {0, 0, pixman_image_get_width(target.image), pixman_image_get_height(target.image)};
  Bitmap* surface = Lookup<Bitmap>(target.bitmap);
  if (!surface) return {};
  const geo::Rect all{0, 0, surface->width, surface->height};
  const geo::Rect fill = pixel == 0 ? surface->written.Intersect(all) : all;
  surface->written = pixel == 0 ? geo::Rect{} : all;
  return fill;
}

// Pending content is settled before the caller paints, since a held-back clear applied later would
// erase the drawing. DrawBitmap does its own lookup so that it can first try to merge with that
// clear.
RenderTarget* DrawingTarget(Ref ref) {
  RenderTarget* target = Lookup<RenderTarget>(ref);
  if (!target || !target->drawing || !target->image) return nullptr;
  SettlePendingContent(*target);
  return target;
}

}  // namespace detail

using namespace detail;

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, REFIID riid, const D2D1_FACTORY_OPTIONS*,
                          Ref* factory) {
  if (!factory) return E_POINTER;
  *factory = 0;
  if (type != D2D1_FACTORY_TYPE_SINGLE_THREADED && type != D2D1_FACTORY_TYPE_MULTI_THREADED)
    return E_INVALIDARG;
  // The identifier is only checked; the same kind of Ref comes back for either one.
  if (!(riid == IID_ID2D1Factory) && !(riid == IID_IUnknown)) return E_NOINTERFACE;
  Ref made = AddObject(Factory{type});
  if (!made) return E_OUTOFMEMORY;
  *factory = made;
  return S_OK;
}

HRESULT CreateHwndRenderTarget(Ref factory, const D2D1_RENDER_TARGET_PROPERTIES* properties,
                               const D2D1_HWND_RENDER_TARGET_PROPERTIES* hwndProperties,
                               Ref* target) {
  if (!target) return E_POINTER;
  *target = 0;
  if (!Lookup<Factory>(factory)) return E_POINTER;
  if (!properties || !hwndProperties || !win::IsWindow(hwndProperties->hwnd)) return E_INVALIDARG;
  D2D1_PIXEL_FORMAT format = properties->pixelFormat;
  // Unknown fields get defaults before the support check; CreateDCRenderTarget has no such step
  // and rejects an unknown format.
  if (format.format == DXGI_FORMAT_UNKNOWN) format.format = DXGI_FORMAT_B8G8R8A8_UNORM;
  if (format.alphaMode == D2D1_ALPHA_MODE_UNKNOWN) format.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
  if (format.format != DXGI_FORMAT_B8G8R8A8_UNORM || !IsSupportedFormat(format))
    return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
  D2D1_SIZE_U size = hwndProperties->pixelSize;
  Ref surface = NewBitmap(format, size.width, size.height);
  if (!surface) return E_INVALIDARG;
  Ref made = NewTarget(TargetType::Hwnd, format, surface, {float(size.width), float(size.height)});
  if (!made) return E_OUTOFMEMORY;
  Lookup<RenderTarget>(made)->hwnd = hwndProperties->hwnd;
  *target = made;
  return S_OK;
}

HRESULT CreateDCRenderTarget(Ref factory, const D2D1_RENDER_TARGET_PROPERTIES* properties,
                             Ref* target) {
  if (!target) return E_POINTER;
  *target = 0;
  if (!Lookup<Factory>(factory)) return E_POINTER;
  if (!properties) return E_INVALIDARG;
  const D2D1_PIXEL_FORMAT& format = properties->pixelFormat;
  if (format.format != DXGI_FORMAT_B8G8R8A8_UNORM || !IsSupportedFormat(format))
    return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
  // With no surface the image is null and the pixel size 0 x 0, so drawing does nothing until one
  // is attached.
  Ref made = NewTarget(TargetType::DC, format, 0, {0, 0});
  if (!made) return E_OUTOFMEMORY;
  *target = made;
  return S_OK;
}

HRESULT CreateCompatibleRenderTarget(Ref parentRef, const D2D1_SIZE_F* desiredSize,
                                     const D2D1_SIZE_U* desiredPixelSize,
                                     const D2D1_PIXEL_FORMAT* desiredFormat,
                                     D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS, Ref* target) {
  if (!target) return E_POINTER;
  *target = 0;
  RenderTarget* parent = Lookup<RenderTarget>(parentRef);
  if (!parent) return E_POINTER;

  D2D1_PIXEL_FORMAT format = parent->format;
  if (desiredFormat) {
    if (desiredFormat->format != DXGI_FORMAT_UNKNOWN) format.format = desiredFormat->format;
    // An unknown alpha mode becomes premultiplied here, not the parent's mode, unlike the unknown
    // pixel format above.
    format.alphaMode = desiredFormat->alphaMode != D2D1_ALPHA_MODE_UNKNOWN
                           ? desiredFormat->alphaMode
                           : D2D1_ALPHA_MODE_PREMULTIPLIED;
  }
  if (!IsSupportedFormat(format)) return D2DERR_UNSUPPORTED_PIXEL_FORMAT;

  D2D1_SIZE_F size = desiredSize ? *desiredSize
                     : desiredPixelSize
                         ? D2D1_SIZE_F{float(desiredPixelSize->width), float(desiredPixelSize->height)}
                         : parent->size;
  // The negated comparisons also reject NaN, and the upper limit keeps the conversion to unsigned
  // below in range.
  if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) ||
      !std::isfinite(size.height) || size.width > float(kMaximumBitmapSize) ||
      size.height > float(kMaximumBitmapSize))
    return E_INVALIDARG;
  // Rounding up keeps a partly covered last pixel: a width of 100.25 gets 101 pixels while the
  // target's size stays 100.25.
  D2D1_SIZE_U pixels = desiredPixelSize ? *desiredPixelSize
                                        : D2D1_SIZE_U{std::uint32_t(std::ceil(size.width)),
                                                      std::uint32_t(std::ceil(size.height))};
  Ref surface = NewBitmap(format, pixels.width, pixels.height);
  if (!surface) return E_INVALIDARG;
  Ref made = NewTarget(TargetType::Bitmap, format, surface, size);
  if (!made) return E_OUTOFMEMORY;
  *target = made;
  return S_OK;
}

}  // namespace d2d
