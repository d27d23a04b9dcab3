#include "import/bitmap_source.h"

#include <algorithm>
#include <cstring>

#include "user/icons.h"

namespace qv::detail {

namespace {

bool QueryBitmap(win::HBITMAP bitmap, win::BITMAP& bm) {
  if (!bitmap) return false;
  return win::GetObjectA(bitmap, sizeof(bm), &bm) != 0;
}

// Copies the overlapping part of a mask of another size into one of the colour's size; pixels
// the mask does not cover count as transparent (first byte not 0).
void FitMask(std::vector<uint8_t>& mask, int32_t mw, int32_t mh, int32_t w, int32_t h) {
  if (mw == w && mh == h) return;
  std::vector<uint8_t> fitted(size_t(w) * size_t(h) * 4, 0xFF);
  const int32_t rows = std::min(mh, h), cols = std::min(mw, w);
  for (int32_t j = 0; j < rows; ++j) {
    // Bottom-up rows: align the top rows of both, as the pictures are drawn from the top.
    const uint8_t* src = mask.data() + size_t(mh - 1 - j) * size_t(mw) * 4;
    uint8_t* dst = fitted.data() + size_t(h - 1 - j) * size_t(w) * 4;
    std::memcpy(dst, src, size_t(cols) * 4);
  }
  mask.swap(fitted);
}

}  // namespace

namespace {

bool AnyAlpha(const BitmapSource& s) {
  for (int32_t j = 0; j < s.height; ++j) {
    const uint8_t* row = s.Row(j);
    for (int32_t i = 0; i < s.width; ++i)
      if (row[i * 4 + 3] != 0) return true;
  }
  return false;
}

}  // namespace

bool ReadBitmapSource(win::HANDLE handle, BitmapSource& out) {
  out = BitmapSource{};
  if (!handle) return false;
  win::HBITMAP colour = nullptr, maskBitmap = nullptr;
  win::ICONINFO icon{};
  const bool isIcon = win::GetIconInfo(static_cast<win::HICON>(handle), &icon) != 0;
  // The icon's bitmaps are copies made for this read; they go on every way out.
  struct IconCopies {
    win::ICONINFO& info;
    ~IconCopies() {
      if (info.hbmColor) win::DeleteObject(info.hbmColor);
      if (info.hbmMask) win::DeleteObject(info.hbmMask);
    }
  } copies{icon};
  if (isIcon) {
    colour = icon.hbmColor;
    maskBitmap = icon.hbmMask;
  } else {
    colour = static_cast<win::HBITMAP>(handle);
  }

  bool ok = false;
  win::BITMAP cbm{}, mbm{};
  const bool haveMask = QueryBitmap(maskBitmap, mbm) && mbm.bmWidth >= 1 && mbm.bmHeight >= 1;
  if (QueryBitmap(colour, cbm)) {
    if (cbm.bmWidth >= 1 && cbm.bmHeight >= 1) {
      out.width = cbm.bmWidth;
      out.height = cbm.bmHeight;
      out.bitsPerPixel = cbm.bmBitsPixel == 32 ? 32 : 24;
      out.stride = PaddedStride(out.width, out.bitsPerPixel);
      ok = ReadBitmapRows(colour, out.bitsPerPixel, out.width, out.height, out.pixels);
      if (ok && out.bitsPerPixel == 32) out.colourHasAlpha = AnyAlpha(out);
      if (ok && haveMask) {
        ok = ReadBitmapRows(maskBitmap, 32, mbm.bmWidth, mbm.bmHeight, out.mask);
        if (ok) FitMask(out.mask, mbm.bmWidth, mbm.bmHeight, out.width, out.height);
      }
    }
  } else if (isIcon && haveMask && mbm.bmHeight >= 2) {
    // A monochrome icon: one bitmap twice the icon's height, the AND mask on top and the colour
    // (XOR) part below. Bottom-up, the colour rows come first.
    std::vector<uint8_t> both;
    const int32_t h = mbm.bmHeight / 2;
    if (ReadBitmapRows(maskBitmap, 32, mbm.bmWidth, h * 2, both)) {
      out.width = mbm.bmWidth;
      out.height = h;
      out.bitsPerPixel = 24;
      out.stride = PaddedStride(out.width, 24);
      out.pixels.assign(size_t(out.stride) * size_t(h), 0);
      const size_t row32 = size_t(out.width) * 4;
      for (int32_t j = 0; j < h; ++j) {
        const uint8_t* src = both.data() + size_t(j) * row32;
        uint8_t* dst = out.pixels.data() + size_t(j) * size_t(out.stride);
        for (int32_t i = 0; i < out.width; ++i) std::memcpy(dst + i * 3, src + i * 4, 3);
      }
      out.mask.assign(both.begin() + std::ptrdiff_t(size_t(h) * row32),
                      both.begin() + std::ptrdiff_t(size_t(2 * h) * row32));
      ok = true;
    }
  }

  if (!ok) out = BitmapSource{};
  return ok;
}

}  // namespace qv::detail

#include "user/imagelist.h"

namespace qv::detail {

win::HICON IconFromBitmap(win::HBITMAP bitmap, int32_t width, int32_t height) {
  win::HIMAGELIST list = win::ImageList_Create(width, height, win::ILC_COLOR32 | win::ILC_MASK,
                                               0, 0);
  if (!list) return nullptr;
  win::HICON icon = nullptr;
  if (win::ImageList_Add(list, bitmap, nullptr) >= 0) {
    icon = win::ImageList_GetIcon(list, 0, win::ILD_NORMAL);
  }
  win::ImageList_Destroy(list);
  return icon;
}

}  // namespace qv::detail
