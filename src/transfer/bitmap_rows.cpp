// Bitmap rows into memory, and the alpha mask export built on them.
#include "transfer/transfer_internal.h"

#include <cstring>

#include "gdi/dib.h"
#include "pixels/surface.h"
#include "transfer/transfer.h"

namespace qv {

namespace detail {

bool ReadBitmapRows(win::HBITMAP bitmap, int32_t bitsPerPixel, int32_t width, int32_t height,
                      std::vector<uint8_t>& out) {
  out.clear();
  if (!bitmap || width < 1 || height < 1) return false;
  const int32_t stride = PaddedStride(width, bitsPerPixel);
  const uint64_t bytes = uint64_t(stride) * uint64_t(height);
  if (bytes > (uint64_t{1} << 30)) return false;
  // bottom-up rows
  win::BITMAPINFO info = win::DIBInfo(width, height, win::WORD(bitsPerPixel), false);
  info.bmiHeader.biSizeImage = win::DWORD(bytes);
  out.assign(size_t(bytes), 0);
  win::HDC dc = win::CreateCompatibleDC(nullptr);
  const int rows = win::GetDIBits(dc, bitmap, 0, win::UINT(height), out.data(), &info,
                                  win::DIB_RGB_COLORS);
  if (dc) win::DeleteDC(dc);
  if (rows != height) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace detail

rt::ImageHandle BitmapToAlphaMask(win::HBITMAP bitmap) try {
  win::BITMAP bm{};
  if (!bitmap || !win::GetObjectA(bitmap, sizeof(bm), &bm)) return 0;
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return 0;
  // Only a 32-bit bitmap has alpha bytes; reading other depths as 32 bits keeps the loop within
  // its rows and gives what GDI's conversion gives them.
  std::vector<uint8_t> pixels;
  if (!detail::ReadBitmapRows(bitmap, 32, bm.bmWidth, bm.bmHeight, pixels)) return 0;
  rt::ImageHandle image = rt::CreateImage(bm.bmWidth, bm.bmHeight, 32);
  rt::ImagePixels px;
  if (!image || !rt::GetImagePixels(image, px)) {
    rt::FreeImage(image);
    return 0;
  }
  const size_t rowBytes = size_t(bm.bmWidth) * 4;
  const ::pixels::Surface mask = ::pixels::RowsAt(px.bits, px.pitch, px.width, px.height, px.bottomUp);
  for (int32_t j = 0; j < bm.bmHeight; ++j) {
    const uint8_t* in = pixels.data() + size_t(j) * rowBytes;
    uint8_t* out = mask.RowBytes(bm.bmHeight - 1 - j);
    std::memset(out, 0, rowBytes);
    for (int32_t i = 0; i < bm.bmWidth; ++i) out[i * 4 + 3] = in[i * 4 + 3];
  }
  return image;
} catch (...) {
  return 0;  // the pixels are read before the mask image is made: nothing to release
}

}  // namespace qv
