// The 32-bit conversion of the loader. The conversion is described as
// one plotted pixel at a time; these loops write the same bytes straight into the new image's
// pixel memory (tests keep the plotted form as the reference).
#include <cstring>

#include "import/bitmap_source.h"
#include "import/import.h"
#include "import/import_internal.h"
#include "pixels/surface.h"
#include "user/icons.h"

namespace qv {

namespace {

// One 32-bit BGRA pixel of the converted bitmap, premultiplied (truncating) when asked.
void StorePixel(uint8_t* out, uint32_t b, uint32_t g, uint32_t r, uint32_t a, bool premultiply) {
  if (premultiply) {
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
  }
  out[0] = uint8_t(b);
  out[1] = uint8_t(g);
  out[2] = uint8_t(r);
  out[3] = uint8_t(a);
}

// Detaches the bitmap of a filled runtime image and frees the image.
win::HBITMAP DetachAndFree(rt::ImageHandle image) {
  win::HBITMAP bitmap = rt::DetachImageBitmap(image);
  rt::FreeImage(image);
  return bitmap;
}

// An icon's pixels read where the icon keeps them: the same bytes as going through its colour
// and mask bitmaps (GetIconInfo, then GetDIBits of both), without copying the icon twice.
win::HBITMAP ConvertIcon(const win::IconPixels& icon, bool premultiply) {
  const size_t count = size_t(icon.width) * size_t(icon.height);
  if (icon.width < 1 || icon.height < 1 || icon.bgra.size() != count * 4 || icon.mask.size() != count)
    return nullptr;
  bool colourHasAlpha = false;
  for (size_t i = 3; i < icon.bgra.size() && !colourHasAlpha; i += 4) colourHasAlpha = icon.bgra[i] != 0;
  rt::ImageHandle image = rt::CreateImage(icon.width, icon.height, 32);
  rt::ImagePixels px;
  if (!image || !rt::GetImagePixels(image, px)) {
    rt::FreeImage(image);
    return nullptr;
  }
  const pixels::Surface image32 = pixels::RowsAt(px.bits, px.pitch, px.width, px.height, px.bottomUp);
  for (int32_t y = 0; y < icon.height; ++y) {
    const uint8_t* in = icon.bgra.data() + size_t(y) * size_t(icon.width) * 4;
    const uint8_t* mask = icon.mask.data() + size_t(y) * size_t(icon.width);
    uint8_t* out = image32.RowBytes(y);
    for (int32_t i = 0; i < icon.width; ++i, in += 4, out += 4) {
      uint32_t b = in[0], g = in[1], r = in[2], a = in[3];
      // The mask decides only for a colour image without any alpha of its own.
      if (a == 0 && !colourHasAlpha) a = mask[i] ? 0 : 255;
      StorePixel(out, b, g, r, a, premultiply);
    }
  }
  return DetachAndFree(image);
}

}  // namespace

win::HBITMAP ConvertTo32BitBitmap(win::HANDLE handle, bool premultiply) {
  if (const win::IconPixels* icon = win::PeekIconPixels(static_cast<win::HICON>(handle)))
    return ConvertIcon(*icon, premultiply);
  detail::BitmapSource src;
  if (!detail::ReadBitmapSource(handle, src)) return nullptr;
  rt::ImageHandle image = rt::CreateImage(src.width, src.height, 32);
  rt::ImagePixels px;
  if (!image || !rt::GetImagePixels(image, px)) {
    rt::FreeImage(image);
    return nullptr;
  }
  const int32_t step = src.bitsPerPixel / 8;
  const pixels::Surface image32 = pixels::RowsAt(px.bits, px.pitch, px.width, px.height, px.bottomUp);
  for (int32_t j = 0; j < src.height; ++j) {
    const uint8_t* in = src.Row(j);
    uint8_t* out = image32.RowBytes(src.height - 1 - j);
    for (int32_t i = 0; i < src.width; ++i, in += step, out += 4) {
      uint32_t b = in[0], g = in[1], r = in[2];
      const uint32_t a = detail::SourceAlpha(src, in, i, j);
      StorePixel(out, b, g, r, a, premultiply);
    }
  }
  return DetachAndFree(image);
}

}  // namespace qv
