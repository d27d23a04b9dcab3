// Windows Imaging Component stand-in: WIC bitmaps from GDI bitmaps.
#include "direct2d/wic.h"

#include <cstring>
#include <new>

#include "direct2d/d2d1.h"
#include "direct2d/objects.h"
#include "gdi/dib.h"

namespace d2d {

const CLSID CLSID_WICImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const IID IID_IWICImagingFactory = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
// Our own value for the bitmap interface.
const IID IID_IWICBitmap = {0x5d2d0003, 0x0d2d, 0x4f00, {0x9a, 0x51, 0x0e, 0x2d, 0x1f, 0xac, 0x70, 0x03}};

// The three format GUIDs differ only in their last byte (0x0e, 0x0f, 0x10), so a comparison has to
// cover the whole value.
const WICPixelFormatGUID GUID_WICPixelFormat32bppBGR = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0e}};
const WICPixelFormatGUID GUID_WICPixelFormat32bppBGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};
const WICPixelFormatGUID GUID_WICPixelFormat32bppPBGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

using namespace detail;

// Lets GetDIBits convert the GDI bitmap to 32-bit rows, settles the alpha bytes and the format
// tag, then hands the finished copy to the object table. The palette argument is ignored.
HRESULT CreateBitmapFromHBITMAP(Ref factory, win::HBITMAP hbitmap, HPALETTE,
                                WICBitmapAlphaChannelOption options, Ref* wicBitmap) {
  if (!wicBitmap) return E_POINTER;
  *wicBitmap = 0;
  if (!Lookup<ImagingFactory>(factory)) return E_POINTER;
  // The enum is unsigned underneath, so this one comparison catches each value outside 0 to 2.
  if (options > WICBitmapIgnoreAlpha) return E_INVALIDARG;
  win::BITMAP info{};
  // The signs are tested before the casts, since a negative size would turn into a huge unsigned
  // one. The pixel count is multiplied in 64 bits so it cannot wrap.
  if (!hbitmap || win::GetObjectA(hbitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 ||
      info.bmHeight <= 0 || std::uint32_t(info.bmWidth) > kMaximumBitmapSize ||
      std::uint32_t(info.bmHeight) > kMaximumBitmapSize ||
      std::uint64_t(info.bmWidth) * std::uint64_t(info.bmHeight) > kMaximumBitmapPixels)
    return E_INVALIDARG;

  WicBitmap made;
  made.width = std::uint32_t(info.bmWidth);
  made.height = std::uint32_t(info.bmHeight);
  try {
    // Rows are packed with no padding. That matches what GetDIBits writes, because 32-bit rows are
    // already multiples of 4 bytes: 3 x 2 pixels take 24 bytes.
    made.pixels.resize(std::size_t(made.width) * made.height * 4);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // top-down, the order WIC keeps
  win::BITMAPINFO request = win::DIBInfo(info.bmWidth, info.bmHeight, 32, true);
  int rows = win::GetDIBits(nullptr, hbitmap, 0, made.height, made.pixels.data(), &request,
                            win::DIB_RGB_COLORS);
  if (rows != int(made.height)) return E_FAIL;

  // Bytes run B, G, R, A, so alpha sits at index 3, 7, 11 and so on. A source below 32 bits counts
  // as opaque whichever option was passed.
  bool hasAlpha = info.bmBitsPixel == 32 && options != WICBitmapIgnoreAlpha;
  if (!hasAlpha)
    for (std::size_t i = 3; i < made.pixels.size(); i += 4) made.pixels[i] = 255;
  // Both alpha options keep the same pixel bytes; only the tag says whether they are
  // premultiplied.
  made.format = !hasAlpha                                 ? GUID_WICPixelFormat32bppBGR
                : options == WICBitmapUsePremultipliedAlpha ? GUID_WICPixelFormat32bppPBGRA
                                                            : GUID_WICPixelFormat32bppBGRA;
  *wicBitmap = AddObject(std::move(made));
  // A Ref of 0 means the object could not be added.
  return *wicBitmap ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetSize(Ref wicRef, std::uint32_t* width, std::uint32_t* height) {
  WicBitmap* wic = Lookup<WicBitmap>(wicRef);
  if (!wic) return E_POINTER;
  if (!width || !height) return E_INVALIDARG;
  *width = wic->width;
  *height = wic->height;
  return S_OK;
}

HRESULT GetPixelFormat(Ref wicRef, WICPixelFormatGUID* format) {
  WicBitmap* wic = Lookup<WicBitmap>(wicRef);
  if (!wic) return E_POINTER;
  if (!format) return E_INVALIDARG;
  *format = wic->format;
  return S_OK;
}

HRESULT CopyPixels(Ref wicRef, const WICRect* rect, std::uint32_t stride,
                   std::uint32_t bufferSize, std::uint8_t* buffer) {
  WicBitmap* wic = Lookup<WicBitmap>(wicRef);
  if (!wic) return E_POINTER;
  WICRect r = rect ? *rect : WICRect{0, 0, std::int32_t(wic->width), std::int32_t(wic->height)};
  // The sums are 64-bit so that a large X plus Width cannot wrap past the check. In a bitmap 10
  // wide, X 8 with Width 2 passes and Width 3 fails.
  if (!buffer || r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 ||
      std::uint64_t(r.X) + std::uint64_t(r.Width) > wic->width ||
      std::uint64_t(r.Y) + std::uint64_t(r.Height) > wic->height)
    return E_INVALIDARG;
  std::size_t rowBytes = std::size_t(r.Width) * 4;
  // The last row needs its pixels but not the rest of its stride: 3 x 2 pixels at stride 16 need
  // 16 + 12 = 28 bytes.
  if (stride < rowBytes ||
      std::uint64_t(stride) * std::uint64_t(r.Height - 1) + rowBytes > bufferSize)
    return E_INVALIDARG;
  for (std::int32_t y = 0; y < r.Height; ++y)
    std::memcpy(buffer + std::size_t(y) * stride,
                wic->pixels.data() + (std::size_t(r.Y + y) * wic->width + std::size_t(r.X)) * 4,
                rowBytes);
  return S_OK;
}

}  // namespace d2d
