// Icons in the GDI handle table. Sections: [icon objects] [bitmaps to and from pixels]
// [GetIconInfo, CreateIconIndirect] [loading icon files]
#include "user/icons.h"

#include <cstring>
#include <new>

#include "gdi/dib.h"
#include "gdi/gdi_objects.h"
#include "runtime/decode.h"
#include "runtime/picture_file.h"
#include "runtime/resize.h"

namespace win {

// Keeps icons as plain pixels, four colour bytes and one mask byte each, in objects reached
// through GDI handles, and converts them from and to bitmaps and icon files. Whatever the source,
// a new icon ends in CreateIconFromPixels, which checks the buffers and registers the object under
// the one kind set up on first use here; lookup and DestroyIcon pass that same kind. Files run
// from LoadImageA through LoadIconFromMemory, which picks an entry, decodes it and scales it if
// needed. Bitmaps come in through ReadBitmapPixels and go out through MakeSection. Failure is
// reported as null or false.
ObjectKind IconObjectKind() {
  static const ObjectKind kind = RegisterObjectKind();
  return kind;
}
namespace {

// ---------------------------------------------------------------------------------------------
// [icon objects]
struct IconObject : TableObject {
  IconPixels pixels;
};

// CreateIconFromPixels registers nothing that fails this, so readers of a stored icon index its
// buffers without checking again. A 32 x 32 icon must have 4096 colour bytes and 1024 mask bytes.
bool SizesMatch(const IconPixels& p) {
  if (p.width < 1 || p.height < 1 || p.width > rt::kMaxPictureSide || p.height > rt::kMaxPictureSide)
    return false;
  size_t count = size_t(p.width) * size_t(p.height);
  return p.bgra.size() == count * 4 && p.mask.size() == count;
}

// ---------------------------------------------------------------------------------------------
// [bitmaps to and from pixels]
// A bottom-up DIB section of `bpp` bits; rows are written by `fill(row pointer, picture row)`.
template <class Fill>
HBITMAP MakeSection(int width, int height, WORD bpp, Fill fill) {
  BITMAPINFO info = DIBInfo(width, height, bpp, false);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  // DIB rows are padded to whole 32-bit words: at 1 bit a pixel, 32 pixels take 4 bytes and 33
  // take 8.
  size_t rowBytes = (size_t(width) * bpp + 31) / 32 * 4;
  for (int y = 0; y < height; ++y) fill(static_cast<BYTE*>(bits) + size_t(height - 1 - y) * rowBytes, y);
  return bitmap;
}

}  // namespace

// GDI converts the bitmap to 32 bits whatever its own depth, so callers handle one layout;
// bitsPerPixel still reports the original depth, which CreateIconIndirect needs. On failure the
// sizes are untouched, but bgra may already be overwritten.
bool ReadBitmapPixels(HBITMAP bitmap, int& width, int& height, int& bitsPerPixel,
                      std::vector<BYTE>& bgra) {
  BITMAP bm{};
  if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth < 1 || bm.bmHeight < 1) return false;
  if (bm.bmWidth > rt::kMaxPictureSide || bm.bmHeight > rt::kMaxPictureSide) return false;
  // top-down rows, 4 bytes a pixel: no padding
  BITMAPINFO info = DIBInfo(bm.bmWidth, bm.bmHeight, 32, true);
  try {
    bgra.assign(size_t(bm.bmWidth) * size_t(bm.bmHeight) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // GetDIBits returns the number of rows copied, so a partial copy counts as failure too.
  if (GetDIBits(nullptr, bitmap, 0, UINT(bm.bmHeight), bgra.data(), &info, DIB_RGB_COLORS) != bm.bmHeight)
    return false;
  width = bm.bmWidth;
  height = bm.bmHeight;
  bitsPerPixel = bm.bmBitsPixel;
  return true;
}

HICON CreateIconFromPixels(IconPixels pixels) try {
  if (!SizesMatch(pixels)) return nullptr;
  // Without alpha the fourth byte is forced to zero, so an icon that goes out through GetIconInfo
  // and back through CreateIconIndirect is again taken as having none.
  if (!pixels.hasAlpha)
    for (size_t i = 3; i < pixels.bgra.size(); i += 4) pixels.bgra[i] = 0;
  auto object = std::make_unique<IconObject>();
  object->pixels = std::move(pixels);
  return reinterpret_cast<HICON>(RegisterObject(IconObjectKind(), std::move(object)));
} catch (...) {
  return nullptr;
}

bool GetIconPixels(HICON icon, IconPixels& out) try {
  const IconPixels* pixels = PeekIconPixels(icon);
  if (!pixels) return false;
  try {
    out = *pixels;
  } catch (const std::bad_alloc&) {
    // A copy that ran out of memory may have replaced only some members; reset them rather than
    // hand back a mixture.
    out = IconPixels{};
    return false;
  }
  return true;
} catch (...) {
  return false;
}

// Points into the registered object, so the pointer must not be used after DestroyIcon.
// GetIconPixels gives a copy instead.
const IconPixels* PeekIconPixels(HICON icon) {
  auto* object = LookupObjectAs<IconObject>(reinterpret_cast<uintptr_t>(icon), IconObjectKind());
  return object ? &object->pixels : nullptr;
}

BOOL DestroyIcon(HICON icon) { return RemoveObject(icon, IconObjectKind()) ? TRUE : FALSE; }

// ---------------------------------------------------------------------------------------------
// [GetIconInfo, CreateIconIndirect]
BOOL GetIconInfo(HICON icon, ICONINFO* info) try {
  IconPixels p;
  if (!info || !GetIconPixels(icon, p)) return FALSE;
  const size_t w = size_t(p.width);
  HBITMAP colour = MakeSection(p.width, p.height, 32, [&](BYTE* row, int y) {
    std::memcpy(row, p.bgra.data() + size_t(y) * w * 4, w * 4);
  });
  HBITMAP mask = MakeSection(p.width, p.height, 1, [&](BYTE* row, int y) {
    // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Only ones are written,
    // relying on a new section starting as zeros.
    for (size_t x = 0; x < w; ++x)
      if (p.mask[size_t(y) * w + x]) row[x / 8] |= BYTE(0x80 >> (x % 8));
  });
  if (!colour || !mask) {
    if (colour) DeleteObject(colour);
    if (mask) DeleteObject(mask);
    return FALSE;
  }
  *info = ICONINFO{TRUE, DWORD(p.width / 2), DWORD(p.height / 2), mask, colour};
  return TRUE;
} catch (...) {
  return FALSE;
}

HICON CreateIconIndirect(const ICONINFO* info) try {
  if (!info || !info->hbmColor || !info->hbmMask) return nullptr;
  IconPixels p;
  int bpp = 0, maskW = 0, maskH = 0, maskBpp = 0;
  std::vector<BYTE> maskPixels;
  if (!ReadBitmapPixels(info->hbmColor, p.width, p.height, bpp, p.bgra)) return nullptr;
  if (!ReadBitmapPixels(info->hbmMask, maskW, maskH, maskBpp, maskPixels)) return nullptr;
  // A larger mask is accepted and its top-left part used, hence the maskW row step below.
  if (maskW < p.width || maskH < p.height) return nullptr;
  size_t count = size_t(p.width) * size_t(p.height);
  p.mask.resize(count);
  for (size_t y = 0; y < size_t(p.height); ++y)
    for (size_t x = 0; x < size_t(p.width); ++x)
      p.mask[y * p.width + x] = maskPixels[(y * maskW + x) * 4] != 0;
  p.hasAlpha = false;
  // Only a 32-bit source can carry alpha, and one non-zero fourth byte is enough to show that it
  // does.
  if (bpp == 32)
    for (size_t i = 3; i < p.bgra.size() && !p.hasAlpha; i += 4) p.hasAlpha = p.bgra[i] != 0;
  return CreateIconFromPixels(std::move(p));
} catch (...) {
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// [loading icon files]
namespace {

// The image to show at cx x cy (0 = any): exact size, else the smallest larger, else the largest.
size_t PickImage(const std::vector<rt::IconEntry>& images, int cx, int cy) {
  auto fits = [&](const rt::IconEntry& p) { return (!cx || p.width >= cx) && (!cy || p.height >= cy); };
  auto exact = [&](const rt::IconEntry& p) { return (!cx || p.width == cx) && (!cy || p.height == cy); };
  auto area = [](const rt::IconEntry& p) { return uint64_t(p.width) * uint64_t(p.height); };
  size_t best = 0;
  for (size_t i = 1; i < images.size(); ++i) {
    const rt::IconEntry& a = images[i];
    const rt::IconEntry& b = images[best];
    int rank_a = exact(a) ? 0 : fits(a) ? 1 : 2, rank_b = exact(b) ? 0 : fits(b) ? 1 : 2;
    bool better;
    if (rank_a != rank_b) better = rank_a < rank_b;
    else if (area(a) != area(b)) better = (rank_a == 1) ? area(a) < area(b) : area(a) > area(b);
    else better = images[i].bitCount > images[best].bitCount;
    if (better) best = i;
  }
  return best;
}

bool ToIconPixels(rt::IconImage& image, int width, int height, IconPixels& out) {
  rt::Picture picture = std::move(image.picture);
  std::vector<BYTE> mask = std::move(image.mask);
  if (picture.width != width || picture.height != height) {
    rt::Picture scaled;
    if (!rt::ResizePicture(picture, width, height, scaled)) return false;
    picture = std::move(scaled);
    // A mask stays all or nothing: images without alpha keep hard edges, as their mask has.
    mask.resize(size_t(width) * size_t(height));
    // Scaling blends the edges, so the mask is rebuilt from the scaled alpha. For mask-based
    // images 127 becomes masked and 128 stays visible; with real alpha only fully transparent
    // pixels are masked.
    for (size_t i = 0; i < mask.size(); ++i) {
      BYTE alpha = picture.pixels[i * 4 + 3];
      mask[i] = image.alphaFromMask ? alpha < 128 : alpha == 0;
    }
  }
  out.width = width;
  out.height = height;
  out.hasAlpha = !image.alphaFromMask;
  out.bgra = std::move(picture.pixels);
  out.mask = std::move(mask);
  return true;
}

}  // namespace

HICON LoadIconFromMemory(const BYTE* data, size_t size, int cx, int cy, UINT flags,
                         const rt::DecodeLimits& limits) {
  if (!data || cx < 0 || cy < 0 || cx > rt::kMaxPictureSide || cy > rt::kMaxPictureSide) return nullptr;
  if (flags & LR_DEFAULTSIZE) {
    if (!cx) cx = kDefaultIconSize;
    if (!cy) cy = kDefaultIconSize;
  }
  if (rt::DetectPictureFormat(data, size) != rt::PictureFormat::Icon) return nullptr;
  try {
    std::vector<rt::IconEntry> entries;
    if (!rt::ProbeIconEntries(data, size, entries)) return nullptr;
    // Best first by the headers; an image that does not decode leaves the choice to the others.
    while (!entries.empty()) {
      const size_t pick = PickImage(entries, cx, cy);
      const rt::IconEntry& entry = entries[pick];
      // An entry over the limits ends the load; smaller ones are not tried instead.
      if (!limits.Accepts(entry.width, entry.height)) return nullptr;
      rt::IconImage image;
      if (!rt::DecodeIconEntry(data, size, entry, image, limits)) {
        // Each failed decode removes an entry, so the loop ends.
        entries.erase(entries.begin() + std::ptrdiff_t(pick));
        continue;
      }
      IconPixels pixels;
      // A zero side takes the decoded size, each axis separately: cx = 48, cy = 0 turns a 32 x 32
      // image into 48 x 32.
      if (!ToIconPixels(image, cx ? cx : image.picture.width, cy ? cy : image.picture.height, pixels))
        return nullptr;
      return CreateIconFromPixels(std::move(pixels));
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

// Handles only icons from files; of the flags, just LR_DEFAULTSIZE is passed on.
HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) try {
  if (!name || type != IMAGE_ICON || !(flags & LR_LOADFROMFILE) || cx < 0 || cy < 0) return nullptr;
  if (cx > rt::kMaxPictureSide || cy > rt::kMaxPictureSide) return nullptr;
  std::vector<uint8_t> bytes;
  if (!rt::ReadFileBytes(name, bytes)) return nullptr;
  return LoadIconFromMemory(bytes.data(), bytes.size(), cx, cy, flags & LR_DEFAULTSIZE);
} catch (...) {
  return nullptr;
}

}  // namespace win
