// The object table behind every Ref of the Direct2D, DirectWrite and WIC stand-ins (internal).
//
// A Ref encodes a tag, a slot generation and a slot index; a lookup checks all three and the kind
// of object in the slot, so released, foreign and wrong-kind references give nullptr. Slots live
// in fixed-size chunks (stable addresses) and are reused through a free list, so making and releasing
// objects in a loop (one brush per fill) allocates nothing once warm.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "direct2d/d2d1.h"
#include "direct2d/dwrite.h"
#include "direct2d/wic.h"
#include "geometry/rect.h"
#include "kernel/kernel.h"  // QV_LOCK_CHECKS

namespace d2d::detail {

struct PixmanUnref {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanUnref>;

struct Factory {
  D2D1_FACTORY_TYPE type;
};

// Pixels of a bitmap: premultiplied B8G8R8A8 (pixman a8r8g8b8) or A8, top row first.
struct Bitmap {
  PixmanImage image;
  D2D1_PIXEL_FORMAT format{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Outside this rectangle every pixel is still the zero the bitmap was made with. Clearing to
  // transparent and copying touch only what lies inside, so a fresh surface costs no pass over
  // its pixels and a grown one copies only what was ever drawn. Every writer widens it.
  geo::Rect written;
  // Set on the surface of a DC target: a private top-down DIB section selected into `dibDC`,
  // whose memory `image` wraps, so BitBlt can move pixels to and from the bound DC.
  win::HBITMAP dib = nullptr;
  win::HDC dibDC = nullptr;
  // The source settings last given to `image`, so repeated draws skip pixman calls.
  bool sourceTransformed = false;
  pixman_repeat_t sourceRepeat = PIXMAN_REPEAT_NONE;
  pixman_filter_t sourceFilter = PIXMAN_FILTER_NEAREST;

  Bitmap() = default;
  Bitmap(Bitmap&& other) noexcept { *this = std::move(other); }
  Bitmap& operator=(Bitmap&& other) noexcept;  // leaves `other` owning nothing
  ~Bitmap();

 private:
  void Free();
};

enum class TargetType : std::uint8_t { Hwnd, DC, Bitmap };

struct RenderTarget {
  TargetType type = TargetType::Bitmap;
  Ref bitmap = 0;                   // the surface (a Bitmap); 0 for an unbound DC target
  pixman_image_t* image = nullptr;  // the surface's pixels, alive while `bitmap` is held
  D2D1_PIXEL_FORMAT format{};
  D2D1_SIZE_F size{};  // device-independent units = pixels (DPI 96)
  D2D1_SIZE_U pixelSize{};
  D2D1_MATRIX_3X2_F transform = IdentityMatrix();
  D2D1_ANTIALIAS_MODE antialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
  bool drawing = false;
  HRESULT error = S_OK;  // first failure since BeginDraw
  win::HDC dc = nullptr;  // DC targets: the bound context and rectangle
  win::RECT bound{};
  // DC targets inside BeginDraw: the context's pixels are not read in yet. The first drawing call
  // reads them; a Clear makes reading them unnecessary; with nothing drawn EndDraw writes nothing.
  bool dcContentPending = false;
  // DC targets inside BeginDraw whose context holds a 32-bit DIB section around the bound
  // rectangle: `image` is this view of the section's memory, drawn into directly, and nothing is
  // copied in or out.
  PixmanImage direct;
  // DC targets: a Clear not applied yet. A draw that covers the whole target blends over the
  // colour as it writes; anything else applies it first.
  bool clearPending = false;
  std::uint32_t clearPixel = 0;
  win::HWND hwnd = nullptr;
};

struct SolidBrush {
  D2D1_COLOR_F colour{};
  float opacity = 1;
  D2D1_MATRIX_3X2_F transform = IdentityMatrix();
};

struct BitmapBrush {
  Ref bitmap = 0;  // one reference held
  D2D1_BITMAP_BRUSH_PROPERTIES properties{};
  float opacity = 1;
  D2D1_MATRIX_3X2_F transform = IdentityMatrix();
};

struct WriteFactory {
  DWRITE_FACTORY_TYPE type;
};

struct ImagingFactory {};

// Pixels of a WIC bitmap: 32 bits, rows of width * 4 bytes, top row first.
struct WicBitmap {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  GUID format{};
};

using Object = std::variant<std::monostate, Factory, RenderTarget, Bitmap, SolidBrush, BitmapBrush,
                            WriteFactory, ImagingFactory, WicBitmap>;

// Adds an object with one reference; 0 when the table is full.
Ref AddObject(Object&& object);

// The table itself, shown here so that a look-up is made where it is asked for: a draw per ball
// asks four of them, and calls into the table were a tenth of such a draw's cost.
constexpr std::uint64_t kRefTag = 0xD2;

struct Slot {
  std::uint32_t generation = 1;
  std::uint32_t refs = 0;
  Object object;
};

// Slots live in fixed-size chunks: addresses stay put as the table grows, and finding a slot
// costs a shift and a mask.
constexpr std::uint32_t kChunkBits = 8;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;

struct Table {
  std::vector<std::unique_ptr<Slot[]>> chunks;
  std::uint32_t size = 0;  // slots handed out so far
  std::vector<std::uint32_t> freeSlots;
  std::size_t live = 0;

  Slot& operator[](std::uint32_t index) {
    return chunks[index >> kChunkBits][index & (kChunkSize - 1)];
  }
};

// Made by the first object added and never destroyed (objects may be released at exit); null
// before, when no reference can be live.
extern Table* objectTable;
// In builds with lock checks: aborts when the table's users' lock is not held (see
// SetSerialisationCheck).
void CheckSerialised();

// The slot index of a live reference, or -1.
inline std::int64_t DecodeRef(Ref ref) {
#if QV_LOCK_CHECKS
  CheckSerialised();
#endif
  const std::uint64_t value = ref;
  Table* t = objectTable;
  if ((value >> 56) != kRefTag || !t) return -1;
  const std::uint64_t low = value & 0xFFFFFFFFu;
  if (low == 0 || low - 1 >= t->size) return -1;
  const Slot& slot = (*t)[std::uint32_t(low - 1)];
  if (slot.refs == 0 || ((value >> 32) & 0xFFFFFFu) != (slot.generation & 0xFFFFFFu)) return -1;
  return static_cast<std::int64_t>(low - 1);
}

// The live object behind `ref`, else nullptr. The pointer stays valid until the object's last
// reference is released.
inline Object* LookupSlot(Ref ref) {
  const std::int64_t index = DecodeRef(ref);
  return index < 0 ? nullptr : &(*objectTable)[std::uint32_t(index)].object;
}

// The live object of type T behind `ref`, else nullptr.
template <class T>
T* Lookup(Ref ref) {
  Object* object = LookupSlot(ref);
  return object ? std::get_if<T>(object) : nullptr;
}

// Live objects (leak checks in tests).
std::size_t CountLiveObjects();

}  // namespace d2d::detail
