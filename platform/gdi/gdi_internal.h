// Objects of the GDI stand-in and the helpers its files share. Not for other folders: they use
// gdi.h and gdi_objects.h.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gdi/gdi.h"
#include "gdi/gdi_objects.h"
#include "pixels/surface.h"

namespace win::gdi {

struct Bitmap : TableObject {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bpp = 0;        // 1, 24 or 32
  int32_t stride = 0;     // bytes from one stored row to the next, positive
  bool topDown = false;   // stored row 0 is the top row
  bool isDib = true;      // a DIB section (its bits are handed out) or a CreateBitmap bitmap
  bool stock = false;
  uint8_t* memory = nullptr;       // owned, stride * height bytes
  bool memoryFromSystem = false;   // memory came from VirtualAlloc (else calloc)
  // Every byte of memory is still the zero it was made with: nothing has drawn into it and no
  // pointer to it has left the stand-in. Once false, it stays false. Lets a copy of untouched
  // pixels onto untouched pixels be skipped, which keeps fresh pages from being faulted in.
  bool zeroed = true;
  pixman_image_t* image = nullptr;  // 24 and 32 bpp: a view over memory, top row first
  uintptr_t selectedInto = 0;       // the DC holding it, 0 when none (never set for stock)
  uintptr_t handle = 0;
  RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

  ~Bitmap() override;
  // The first byte of image row y (0 = top).
  uint8_t* Row(int32_t y) const {
    return memory + intptr_t(topDown ? y : height - 1 - y) * stride;
  }
  // Signed distance from one image row to the next.
  intptr_t RowStep() const { return topDown ? stride : -intptr_t(stride); }
};

struct Brush : TableObject {
  COLORREF colour = 0;
  bool stock = false;
};

struct Region : TableObject {
  pixman_region32_t region;
  Region() { pixman_region32_init(&region); }
  ~Region() override { pixman_region32_fini(&region); }
};

struct DC : TableObject {
  Bitmap* bitmap = nullptr;  // never null: the stock bitmap when nothing else is selected
  uintptr_t bitmapHandle = 0;
  uintptr_t brushHandle = 0;
  COLORREF bkColour = RGB(255, 255, 255);
  COLORREF textColour = RGB(0, 0, 0);
  int bkMode = OPAQUE;
};

// The table's lock. Functions named ...Locked expect it held.
std::mutex& TableMutex();
TableObject* LookupLocked(uintptr_t handle, ObjectKind kind);
// Takes the object only on success; on failure it stays with the caller, who destroys it after
// releasing the lock.
uintptr_t RegisterLocked(ObjectKind kind, std::unique_ptr<TableObject>&& object);
// Unlinks the object and hands it over; the caller destroys it after releasing the lock.
std::unique_ptr<TableObject> TakeLocked(uintptr_t handle, ObjectKind kind);

inline uintptr_t HandleValue(const void* h) { return reinterpret_cast<uintptr_t>(h); }
inline DC* DCLocked(HDC dc) { return static_cast<DC*>(LookupLocked(HandleValue(dc), ObjectKind::DC)); }
inline Bitmap* BitmapLocked(const void* b) {
  return static_cast<Bitmap*>(LookupLocked(HandleValue(b), ObjectKind::Bitmap));
}

// The shared 1 x 1 stock bitmap of new DCs, registered on first use (lock held).
Bitmap* StockBitmapLocked();
// The stock brush of a system colour (registered on first use); 0 for a bad index.
uintptr_t SysBrushLocked(int index);
// The colour of a brush handle, including (HBRUSH)(COLOR_x + 1); false for a bad brush.
bool BrushColourLocked(HBRUSH brush, COLORREF* colour);

// Pixel value helpers shared by the conversions.
uint32_t ReadPixelBGRA(const Bitmap& b, int32_t x, int32_t y);  // 0xAARRGGBB; mono via palette
// Writes 0xAARRGGBB at (x, y), which must be inside; mono pixels take the nearer of black and white.
void WritePixelBGRA(Bitmap& b, int32_t x, int32_t y, uint32_t v);
void FillBoxLocked(Bitmap& b, const RECT& r, COLORREF colour);  // clipped; alpha 0 on 32 bpp

// Rows of the built-in font: 7 bytes for a printable ASCII character, bit 4 the leftmost of 5
// columns; nullptr for characters it lacks.
const uint8_t* GlyphRows(unsigned char c);
constexpr int kGlyphCellWidth = 6;
constexpr int kGlyphCellHeight = 8;

// The bitmap's pixels as the shared pixel kernels see them (32 bpp bitmaps only).
inline pixels::Surface SurfaceOf(Bitmap& b) {
  return pixels::Surface{b.Row(0), b.RowStep(), b.width, b.height};
}

// Builds a DIB-like bitmap (zeroed memory and its pixman view); nullptr when too large.
// `rowBytes` 0: rows padded to 4 bytes; otherwise the step itself (a multiple of 4, at least that).
std::unique_ptr<Bitmap> MakeBitmap(int32_t width, int32_t height, int32_t bpp, bool topDown,
                                   int32_t rowBytes = 0);

}  // namespace win::gdi
