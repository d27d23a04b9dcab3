// libFuzzer target: icon objects made from icon files (DIB and PNG entries, AND masks) and every
// way the library takes them apart and puts them back: LoadImageA at a requested size, the icon's
// pixels, GetIconInfo's colour and mask bitmaps, CreateIconIndirect from them, the loader's 32-bit
// conversion (premultiplied or not) and the icon an image list makes of the converted bitmap.
//
// Input: bytes 0 and 1 are the requested width and height as signed bytes, byte 2 holds options
// (bit 0: LR_DEFAULTSIZE, bit 1: premultiply); the rest is the icon file.
//
// Beyond the sanitizers it aborts when an object is kept after its release, when an icon is
// refused that the decoder reads (or made from one it does not), and when any of the round trips
// changes a pixel or a mask bit.
#include <vector>

#include "fuzz_common.h"
#include "import/bitmap_source.h"
#include "import/import_internal.h"
#include "user/icons.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Pixels {
  int width = 0, height = 0, bpp = 0;
  std::vector<win::BYTE> bgra;  // top-down
};

Pixels Read(win::HBITMAP bitmap) {
  Pixels p;
  Check(win::ReadBitmapPixels(bitmap, p.width, p.height, p.bpp, p.bgra));
  return p;
}

bool AnyAlpha(const std::vector<win::BYTE>& bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 0) return true;
  return false;
}

// The icon's colour and mask bitmaps hold its pixels; an icon made from them is the same icon.
void CheckIconInfo(win::HICON icon, const win::IconPixels& p) {
  win::ICONINFO info{};
  Check(win::GetIconInfo(icon, &info) == TRUE && info.fIcon);
  const size_t count = size_t(p.width) * size_t(p.height);
  const Pixels colour = Read(info.hbmColor);
  Check(colour.width == p.width && colour.height == p.height && colour.bpp == 32);
  Check(colour.bgra == p.bgra);
  const Pixels mask = Read(info.hbmMask);
  Check(mask.width == p.width && mask.height == p.height && mask.bpp == 1);
  for (size_t i = 0; i < count; ++i) Check((mask.bgra[i * 4] != 0) == (p.mask[i] != 0));

  win::HICON copy = win::CreateIconIndirect(&info);
  Check(copy != nullptr);
  win::IconPixels q;
  Check(win::GetIconPixels(copy, q));
  Check(q.width == p.width && q.height == p.height && q.bgra == p.bgra && q.mask == p.mask);
  Check(q.hasAlpha == AnyAlpha(p.bgra));
  Check(win::DestroyIcon(copy) == TRUE);
  Check(win::DeleteObject(info.hbmColor) == TRUE && win::DeleteObject(info.hbmMask) == TRUE);
}

// The 32-bit conversion: an icon's own alpha when it has any, else its mask; then premultiplied.
void CheckConversion(win::HICON icon, const win::IconPixels& p, bool premultiply) {
  win::HBITMAP converted = qv::ConvertTo32BitBitmap(icon, premultiply);
  Check(converted != nullptr);
  const Pixels out = Read(converted);
  Check(out.width == p.width && out.height == p.height && out.bpp == 32);
  const bool ownAlpha = AnyAlpha(p.bgra);
  const size_t count = size_t(p.width) * size_t(p.height);
  std::vector<win::BYTE> expected(count * 4);
  for (size_t i = 0; i < count; ++i) {
    win::BYTE bgra[4] = {p.bgra[i * 4], p.bgra[i * 4 + 1], p.bgra[i * 4 + 2], p.bgra[i * 4 + 3]};
    if (bgra[3] == 0 && !ownAlpha) bgra[3] = p.mask[i] ? 0 : 255;
    const uint32_t rgba = fuzz::StoredColour(bgra, premultiply);
    expected[i * 4] = win::BYTE(rgba >> 16), expected[i * 4 + 1] = win::BYTE(rgba >> 8);
    expected[i * 4 + 2] = win::BYTE(rgba), expected[i * 4 + 3] = win::BYTE(rgba >> 24);
  }
  Check(out.bgra == expected);

  // Through an image list: alpha 0 becomes the mask when the bitmap uses its alpha at all.
  win::HICON listed = qv::detail::IconFromBitmap(converted, out.width, out.height);
  Check(listed != nullptr);
  win::IconPixels l;
  Check(win::GetIconPixels(listed, l));
  Check(l.width == out.width && l.height == out.height);
  const bool usesAlpha = AnyAlpha(out.bgra);
  for (size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) Check(l.bgra[i * 4 + c] == out.bgra[i * 4 + c]);
    Check(l.bgra[i * 4 + 3] == (usesAlpha ? out.bgra[i * 4 + 3] : 0));
    Check((l.mask[i] != 0) == (usesAlpha && out.bgra[i * 4 + 3] == 0));
  }
  Check(win::DestroyIcon(listed) == TRUE);
  Check(win::DeleteObject(converted) == TRUE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  const int cx = int8_t(in.Byte()), cy = int8_t(in.Byte());
  const uint8_t options = in.Byte();
  const bool defaultSize = options & 1, premultiply = options & 2;
  const fuzz::HandleCounts handlesBefore = fuzz::HandleCounts::Now();

  fuzz::MemoryFile& file = fuzz::MemoryFile::Get();
  file.Write(in.data, in.size);
  const win::UINT loadFlags = win::LR_LOADFROMFILE | (defaultSize ? win::LR_DEFAULTSIZE : 0);
  win::HICON icon = static_cast<win::HICON>(
      win::LoadImageA(nullptr, file.Path().c_str(), win::IMAGE_ICON, cx, cy, loadFlags));

  std::vector<rt::IconImage> images;
  const bool decodes = rt::DetectPictureFormat(in.data, in.size) == rt::PictureFormat::Icon &&
                       rt::DecodeIconImages(in.data, in.size, images);
  Check((icon != nullptr) == (decodes && cx >= 0 && cy >= 0));
  if (icon) {
    win::IconPixels p;
    Check(win::GetIconPixels(icon, p));
    const int wantW = cx ? cx : defaultSize ? win::kDefaultIconSize : 0;
    const int wantH = cy ? cy : defaultSize ? win::kDefaultIconSize : 0;
    Check(p.width >= 1 && p.height >= 1 && (!wantW || p.width == wantW) && (!wantH || p.height == wantH));
    Check(p.bgra.size() == size_t(p.width) * size_t(p.height) * 4 && p.mask.size() == size_t(p.width) * size_t(p.height));
    // An icon without alpha of its own keeps 0 in every alpha byte.
    if (!p.hasAlpha) Check(!AnyAlpha(p.bgra));
    CheckIconInfo(icon, p);
    CheckConversion(icon, p, premultiply);
    Check(win::DestroyIcon(icon) == TRUE);
    Check(win::DestroyIcon(icon) == FALSE);
  }
  handlesBefore.CheckUnchanged("after the icon's release");
  return 0;
}
