// Bitmaps: creation, queries, GetDIBits and deletion.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "gdi/dib.h"
#include "gdi/gdi_internal.h"

namespace win {
namespace gdi {
namespace {

constexpr int32_t kMaxSide = kMaxBitmapSide;
constexpr uint64_t kMaxBytes = kMaxBitmapBytes;
// From this size on, pixels take fresh pages from the system: they come zeroed and are only
// faulted in where drawn. A heap block of this size may be recycled and cleared byte by byte.
constexpr uint64_t kSystemPagesFrom = uint64_t{64} << 10;

// Rounds a row up to whole units of `align` bytes. Five pixels at 24 bpp are 120 bits, which with
// align 4 becomes four 32-bit units, or 16 bytes.
int32_t RowBytes(int32_t width, int32_t bpp, int32_t align) {
  const int64_t bits = int64_t(width) * bpp;
  const int64_t unit = int64_t(align) * 8;
  return int32_t((bits + unit - 1) / unit * align);
}

pixman_format_code_t FormatOf(int32_t bpp) {
  return bpp == 32 ? PIXMAN_a8r8g8b8 : PIXMAN_r8g8b8;
}

// The pages of the last large bitmaps deleted, kept for the next ones of the same size: a
// picture converted or loaded after another of its size then clears warm memory instead of
// faulting in fresh pages one by one (a load and its SuperBuffer are two such bitmaps). Blocks up
// to kKeptPagesUpTo are kept, at most kKeptBlocks of them, the oldest let go first: what is kept
// stays small beside what a picture of that size costs anyway. The bound takes in a 1024 x 1024
// surface with spread rows (4 MiB and a cache line a row), the size the first SuperBuffer grows
// to for a picture of a window's size: without it such a load faulted in a fresh surface each
// time (an 800 x 600 JPEG load: 1.13-1.15 -> 1.04-1.05 x libjpeg-turbo's own decode).
constexpr uint64_t kKeptPagesUpTo = (uint64_t{4} << 20) + 1024 * 64;
constexpr size_t kKeptBlocks = 2;

struct KeptPages {
  std::mutex mutex;
  uint8_t* memory[kKeptBlocks] = {};
  uint64_t bytes[kKeptBlocks] = {};
};

KeptPages& Kept() {
  static KeptPages* kept = new KeptPages;  // never destroyed: bitmaps may be deleted at exit
  return *kept;
}

uint8_t* TakeSystemPages(uint64_t bytes) {
  KeptPages& kept = Kept();
  uint8_t* reused = nullptr;
  {
    std::lock_guard<std::mutex> lock(kept.mutex);
    for (size_t i = 0; i < kKeptBlocks && !reused; ++i) {
      if (kept.memory[i] && kept.bytes[i] == bytes) {
        reused = kept.memory[i];
        kept.memory[i] = nullptr;
        kept.bytes[i] = 0;
      }
    }
  }
  if (reused) {
    std::memset(reused, 0, size_t(bytes));
    return reused;
  }
  // Bitmaps of a large page or more take large pages: a row walk down a big bitmap then misses
  // the address translation caches far less often, and fresh pixels fault in a few pages at a
  // time (small pages stay correct where large ones are refused).
  if (bytes >= GetLargePageMinimum()) {
    if (auto* memory = static_cast<uint8_t*>(VirtualAllocPreferringLargePages(SIZE_T(bytes)))) return memory;
  }
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void GiveBackSystemPages(uint8_t* memory, uint64_t bytes) {
  uint8_t* released = memory;
  if (bytes <= kKeptPagesUpTo) {
    KeptPages& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    // Newest last: the oldest block (or an empty slot) makes room.
    released = kept.memory[0];
    for (size_t i = 0; i + 1 < kKeptBlocks; ++i) {
      kept.memory[i] = kept.memory[i + 1];
      kept.bytes[i] = kept.bytes[i + 1];
    }
    kept.memory[kKeptBlocks - 1] = memory;
    kept.bytes[kKeptBlocks - 1] = bytes;
  }
  if (released) VirtualFree(released, 0, MEM_RELEASE);
}

}  // namespace

Bitmap::~Bitmap() {
  if (image) pixman_image_unref(image);
  if (memoryFromSystem)
    GiveBackSystemPages(memory, uint64_t(stride) * uint64_t(height));
  else
    std::free(memory);
}

std::unique_ptr<Bitmap> MakeBitmap(int32_t width, int32_t height, int32_t bpp, bool topDown,
                                   int32_t rowBytes) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (bpp != 1 && bpp != 24 && bpp != 32) return nullptr;
  const int32_t packed = RowBytes(width, bpp, 4);
  if (rowBytes != 0 && (rowBytes < packed || rowBytes % 4 != 0)) return nullptr;
  const int32_t stride = rowBytes != 0 ? rowBytes : packed;
  const uint64_t bytes = uint64_t(stride) * uint64_t(height);
  if (bytes > kMaxBytes) return nullptr;
  auto b = std::make_unique<Bitmap>();
  if (bytes >= kSystemPagesFrom) {
    b->memory = TakeSystemPages(bytes);
    b->memoryFromSystem = b->memory != nullptr;
  } else {
    b->memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
  }
  if (!b->memory) return nullptr;
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->stride = stride;
  b->topDown = topDown;
  if (bpp != 1) {
    b->image = pixman_image_create_bits(FormatOf(bpp), width, height,
                                        reinterpret_cast<uint32_t*>(b->Row(0)), int(b->RowStep()));
    if (!b->image) return nullptr;
  }
  return b;
}

// Made on first use, with the table lock held by the caller. The cached raw pointer stays good
// because DeleteObject refuses stock bitmaps. If creation fails nothing is cached, and the next
// call tries again.
Bitmap* StockBitmapLocked() {
  static Bitmap* stock = nullptr;
  if (!stock) {
    auto b = MakeBitmap(1, 1, 1, true);
    if (!b) return nullptr;
    b->isDib = false;
    b->stock = true;
    Bitmap* raw = b.get();
    const uintptr_t handle = RegisterLocked(ObjectKind::Bitmap, std::move(b));
    if (!handle) return nullptr;
    raw->handle = handle;
    stock = raw;
  }
  return stock;
}

// Gives 0xAARRGGBB for each depth, with alpha 255 where the format stores none. Coordinates count
// from the top left and are not checked here.
uint32_t ReadPixelBGRA(const Bitmap& b, int32_t x, int32_t y) {
  const uint8_t* row = b.Row(y);
  switch (b.bpp) {
    case 32: {
      uint32_t v;
      // The stored bytes B, G, R, A read as 0xAARRGGBB on a little-endian machine, so no shuffling
      // is needed.
      std::memcpy(&v, row + x * 4, 4);
      return v;
    }
    case 24: {
      const uint8_t* p = row + x * 3;
      return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    default: {
      // The leftmost pixel is the highest bit of its byte. For x = 10 this reads byte 1 and shifts
      // right by 5.
      const RGBQUAD& c = b.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
      return 0xFF000000u | (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
    }
  }
}

namespace {

// Writes one pixel given as 0xAARRGGBB into a row of a 1, 24 or 32 bpp buffer.
void WritePixel(uint8_t* row, int32_t x, int32_t bpp, uint32_t v) {
  if (bpp == 32) {
    std::memcpy(row + x * 4, &v, 4);
  } else if (bpp == 24) {
    row[x * 3] = uint8_t(v);
    row[x * 3 + 1] = uint8_t(v >> 8);
    row[x * 3 + 2] = uint8_t(v >> 16);
  } else {
    // White needs more than half of the full sum of 765: grey 128 gives 384 and sets the bit, grey
    // 127 gives 381 and clears it. The other seven bits of the byte are kept.
    const unsigned sum = ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF);
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    if (sum > 382) row[x >> 3] |= bit;
    else row[x >> 3] &= uint8_t(~bit);
  }
}

}  // namespace

void WritePixelBGRA(Bitmap& b, int32_t x, int32_t y, uint32_t v) { WritePixel(b.Row(y), x, b.bpp, v); }

namespace {

void FillMonoTable(BITMAPINFO* info) {
  info->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
  info->bmiColors[1] = RGBQUAD{255, 255, 255, 0};
}

// CreateDIBSection's work, with the row step chosen by the caller (0: the usual one).
HBITMAP MakeDIBSection(const BITMAPINFO* info, int32_t rowBytes, void** bits) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return nullptr;
  if (h.biCompression == BI_BITFIELDS) {
    // Only the layout the rest of the stand-in uses: 32 bpp with red, green, blue masks 8 bits.
    const DWORD* masks = reinterpret_cast<const DWORD*>(info->bmiColors);
    if (h.biBitCount != 32 || masks[0] != 0x00FF0000 || masks[1] != 0x0000FF00 ||
        masks[2] != 0x000000FF)
      return nullptr;
  } else if (h.biCompression != BI_RGB) {
    return nullptr;
  }
  if (h.biHeight == INT32_MIN) return nullptr;
  const bool topDown = h.biHeight < 0;
  auto b = gdi::MakeBitmap(h.biWidth, topDown ? -h.biHeight : h.biHeight, h.biBitCount, topDown, rowBytes);
  if (!b) return nullptr;
  if (b->bpp == 1) {
    b->palette[0] = info->bmiColors[0];
    b->palette[1] = info->bmiColors[1];
  }
  void* memory = b->memory;
  gdi::Bitmap* raw = b.get();
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  const uintptr_t handle = gdi::RegisterLocked(ObjectKind::Bitmap, std::move(b));
  if (!handle) return nullptr;
  raw->handle = handle;
  if (bits) {
    raw->zeroed = false;
    *bits = memory;
  }
  return reinterpret_cast<HBITMAP>(handle);
}

}  // namespace
}  // namespace gdi

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) try {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || offset) return nullptr;
  return gdi::MakeDIBSection(info, 0, bits);
} catch (...) {
  return nullptr;
}

HBITMAP CreateDIBSectionWithRowBytes(const BITMAPINFO* info, int32_t rowBytes, void** bits) try {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  return gdi::MakeDIBSection(info, rowBytes, bits);
} catch (...) {
  return nullptr;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) try {
  int32_t bpp;
  {
    std::lock_guard<std::mutex> lock(gdi::TableMutex());
    gdi::DC* d = gdi::DCLocked(dc);
    if (!d) return nullptr;
    bpp = d->bitmap->stock ? 32 : d->bitmap->bpp;
  }
  BITMAPINFO info = DIBInfo(width, height, WORD(bpp), false);
  gdi::FillMonoTable(&info);
  if (height <= 0) return nullptr;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
} catch (...) {
  return nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) try {
  if (planes != 1 || (bitCount != 1 && bitCount != 32)) return nullptr;
  auto b = gdi::MakeBitmap(width, height, int32_t(bitCount), true);
  if (!b) return nullptr;
  b->isDib = false;
  if (bits) {
    b->zeroed = false;
    const int32_t srcRow = gdi::RowBytes(width, int32_t(bitCount), 2);
    const int32_t copy = std::min(srcRow, b->stride);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(b->Row(y), static_cast<const uint8_t*>(bits) + intptr_t(y) * srcRow, size_t(copy));
  }
  gdi::Bitmap* raw = b.get();
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  const uintptr_t handle = gdi::RegisterLocked(ObjectKind::Bitmap, std::move(b));
  if (handle) raw->handle = handle;
  return reinterpret_cast<HBITMAP>(handle);
} catch (...) {
  return nullptr;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Bitmap* b = gdi::BitmapLocked(object);
  if (!b) return 0;
  if (!out) return int(sizeof(BITMAP));
  if (size < int(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = b->width;
  bm.bmHeight = b->height;
  // Bitmaps from CreateBitmap report the 2-byte padding their callers use, not the stored stride:
  // at 1 bpp and width 10 this gives 2 although rows take 4 bytes.
  bm.bmWidthBytes = b->isDib ? b->stride : gdi::RowBytes(b->width, b->bpp, 2);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = WORD(b->bpp);
  bm.bmBits = b->isDib ? b->memory : nullptr;
  if (bm.bmBits) b->zeroed = false;  // the caller may write through it from now on
  if (b->isDib && size >= int(sizeof(DIBSECTION))) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    ds.dsBmih.biWidth = b->width;
    // bmHeight is positive either way, so this sign is what tells a caller the row order.
    ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
    ds.dsBmih.biPlanes = 1;
    ds.dsBmih.biBitCount = WORD(b->bpp);
    ds.dsBmih.biCompression = BI_RGB;
    ds.dsBmih.biSizeImage = DWORD(std::uint64_t(b->stride) * std::uint64_t(b->height));
    std::memcpy(out, &ds, sizeof ds);
    return int(sizeof(DIBSECTION));
  }
  std::memcpy(out, &bm, sizeof bm);
  return int(sizeof(BITMAP));
}

DWORD GetObjectType(HGDIOBJ object) {
  switch (KindOfObject(gdi::HandleValue(object))) {
    case ObjectKind::Bitmap: return OBJ_BITMAP;
    case ObjectKind::Brush: return OBJ_BRUSH;
    case ObjectKind::Region: return OBJ_REGION;
    case ObjectKind::DC: return OBJ_MEMDC;
    default: return 0;
  }
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage) try {
  if (!info || usage != DIB_RGB_COLORS) return 0;
  std::lock_guard<std::mutex> lock(gdi::TableMutex());
  gdi::Bitmap* b = gdi::BitmapLocked(bitmap);
  if (!b) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;

  if (!bits) {
    if (h.biBitCount == 0) {
      h.biWidth = b->width;
      h.biHeight = b->height;
      h.biPlanes = 1;
      h.biBitCount = WORD(b->bpp);
      h.biCompression = BI_RGB;
      h.biClrUsed = 0;
      h.biClrImportant = 0;
    } else if (h.biBitCount != 1 && h.biBitCount != 24 && h.biBitCount != 32) {
      return 0;
    }
    h.biSizeImage = DWORD(gdi::RowBytes(b->width, h.biBitCount, 4)) * DWORD(b->height);
    if (h.biBitCount == 1) gdi::FillMonoTable(info);
    return b->height;
  }

  const int32_t bpp = h.biBitCount;
  if ((bpp != 1 && bpp != 24 && bpp != 32) || h.biCompression != BI_RGB) return 0;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
  const bool topDownOut = h.biHeight < 0;
  const int64_t bufferRows = topDownOut ? -int64_t(h.biHeight) : h.biHeight;
  if (start >= UINT(b->height)) return 0;
  int64_t n = std::min<int64_t>({int64_t(lines), int64_t(b->height) - start, bufferRows});
  if (n <= 0) return 0;
  const int32_t cols = std::min(h.biWidth, b->width);
  const int32_t rowBytes = gdi::RowBytes(h.biWidth, bpp, 4);
  uint8_t* out = static_cast<uint8_t*>(bits);
  // Scan line s counts from the bottom; buffer row k holds s = start + k (bottom-up output) or
  // s = start + n - 1 - k (top-down output). The topmost image row of the band:
  const int32_t yTop = b->height - int32_t(start + n);
  // View of the output with its rows top first, to address it by image row.
  uint8_t* viewTop = topDownOut ? out : out + (n - 1) * rowBytes;
  const intptr_t viewStep = topDownOut ? rowBytes : -intptr_t(rowBytes);

  // Row padding and, for 1 bpp, the bits of pixels not written come out as zeros.
  const size_t written = bpp == 1 ? 0 : size_t(cols) * size_t(bpp / 8);
  for (int64_t r = 0; r < n; ++r)
    std::memset(viewTop + r * viewStep + written, 0, size_t(rowBytes) - written);
  if (bpp != 1 && b->bpp != 1) {
    pixman_image_t* view = pixman_image_create_bits(
        bpp == 32 ? PIXMAN_a8r8g8b8 : PIXMAN_r8g8b8, cols, int(n),
        reinterpret_cast<uint32_t*>(viewTop), int(viewStep));
    if (!view) return 0;
    pixman_image_composite32(PIXMAN_OP_SRC, b->image, nullptr, view, 0, yTop, 0, 0, 0, 0, cols,
                             int(n));
    pixman_image_unref(view);
  } else {
    for (int64_t r = 0; r < n; ++r) {
      uint8_t* row = viewTop + r * viewStep;
      for (int32_t x = 0; x < cols; ++x)
        gdi::WritePixel(row, x, bpp, gdi::ReadPixelBGRA(*b, x, yTop + int32_t(r)));
    }
  }
  if (bpp == 1) gdi::FillMonoTable(info);
  return int(n);
} catch (...) {
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  // Declared outside the locked block so that the object is destroyed, and its pixels freed, after
  // the mutex is released.
  std::unique_ptr<TableObject> doomed;
  {
    std::lock_guard<std::mutex> lock(gdi::TableMutex());
    const uintptr_t v = gdi::HandleValue(object);
    if (gdi::Bitmap* b = gdi::BitmapLocked(object)) {
      // A bitmap selected into a DC is still in use by that DC, so it has to be deselected before
      // it can go.
      if (b->stock || b->selectedInto) return FALSE;
      doomed = gdi::TakeLocked(v, ObjectKind::Bitmap);
    } else if (auto* br = static_cast<gdi::Brush*>(gdi::LookupLocked(v, ObjectKind::Brush))) {
      if (br->stock) return FALSE;
      doomed = gdi::TakeLocked(v, ObjectKind::Brush);
    } else {
      // A handle of some other kind, or one that is stale, yields no object here, and the call
      // returns FALSE.
      doomed = gdi::TakeLocked(v, ObjectKind::Region);
    }
  }
  return doomed ? TRUE : FALSE;
}

// The calls above finish their work before returning, so there is no batch to push out.
void GdiFlush() {}

}  // namespace win
