// Windows Imaging Component stand-in: the imaging factory (made through CoCreateInstance) and WIC
// bitmaps made from GDI bitmaps. Objects are checked Refs (com.h).
#pragma once

#include <cstdint>

#include "direct2d/com.h"
#include "gdi/gdi.h"

namespace d2d {

extern const CLSID CLSID_WICImagingFactory;  // {cacaf262-9370-4615-a13b-9f5539da4c0a}
extern const IID IID_IWICImagingFactory;     // {ec5ec8a9-c395-4314-9c77-54d7a935ff70}
extern const IID IID_IWICBitmap;

using WICPixelFormatGUID = GUID;
extern const WICPixelFormatGUID GUID_WICPixelFormat32bppBGR;
extern const WICPixelFormatGUID GUID_WICPixelFormat32bppBGRA;
extern const WICPixelFormatGUID GUID_WICPixelFormat32bppPBGRA;

enum WICBitmapAlphaChannelOption : std::uint32_t {
  WICBitmapUseAlpha = 0,
  WICBitmapUsePremultipliedAlpha = 1,
  WICBitmapIgnoreAlpha = 2,
};

struct WICRect {
  std::int32_t X, Y, Width, Height;
};

using HPALETTE = void*;

// A WIC bitmap holding a copy of a 1-, 24- or 32-bit GDI bitmap, as 32 bits per pixel: with
// UsePremultipliedAlpha the fourth byte is taken as premultiplied alpha (format 32bppPBGRA),
// with UseAlpha as straight alpha (32bppBGRA), with IgnoreAlpha it is set to 255 (32bppBGR).
// Bitmaps of fewer than 32 bits get alpha 255. E_INVALIDARG for a bad bitmap handle.
HRESULT CreateBitmapFromHBITMAP(Ref imagingFactory, win::HBITMAP bitmap, HPALETTE palette,
                                WICBitmapAlphaChannelOption options, Ref* wicBitmap);

HRESULT GetSize(Ref wicBitmap, std::uint32_t* width, std::uint32_t* height);
HRESULT GetPixelFormat(Ref wicBitmap, WICPixelFormatGUID* format);
// Copies `rect` (null: all) into `buffer` rows of `stride` bytes; E_INVALIDARG when the rectangle
// leaves the bitmap or the buffer is too small.
HRESULT CopyPixels(Ref wicBitmap, const WICRect* rect, std::uint32_t stride,
                   std::uint32_t bufferSize, std::uint8_t* buffer);

}  // namespace d2d
