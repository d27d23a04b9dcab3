// The image subsystem's core: driver choice, initialisation, drawing batches and image handles.
//
// Sections: [lock] [state, driver and batches] [start-up] [image handles]
// The allocator itself is internal: imagecore/imagecore_internal.h.
//
// Failure is a 0 or none (nullptr) result; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagecore/records.h"

namespace qv {

// ---------------------------------------------------------------------------------------------
// [lock]
// Holds SuperBufferMutex (imageSubSystem.mutex, re-entrant) for its scope. Every internal routine
// that reads or changes SuperBuffers, their nodes or surfaces, or the image lists, holds one.
class SuperBufferLock {
 public:
  SuperBufferLock() { win::EnterCriticalSection(&imageSubSystem.mutex); }
  ~SuperBufferLock() { win::LeaveCriticalSection(&imageSubSystem.mutex); }
  SuperBufferLock(const SuperBufferLock&) = delete;
  SuperBufferLock& operator=(const SuperBufferLock&) = delete;
};

// True when the calling thread holds SuperBufferMutex, or when the mutex is not made yet (before
// the first initialisation nothing can share the state).
inline bool SuperBufferLockHeld() {
  return !imageSubSystem.mutex.impl || win::CriticalSectionHeldByCaller(&imageSubSystem.mutex);
}

// At the top of every routine whose contract says its caller holds SuperBufferMutex: aborts with
// the routine's name when it does not, in builds with lock checks (kernel.h); nothing otherwise.
#if QV_LOCK_CHECKS
#define QV_REQUIRE_SUPERBUFFER_LOCK() \
  (::qv::SuperBufferLockHeld() ? (void)0 : ::win::LockCheckFailed(__func__))
#else
#define QV_REQUIRE_SUPERBUFFER_LOCK() ((void)0)
#endif

// ---------------------------------------------------------------------------------------------
// [state, driver and batches]
// 1 = accepted, 0 = refused (Direct2D below OSVersionCode 70, or a value other than 0 and 1); the
// current driver stays on refusal.
std::int32_t SetRenderingDriver(std::int32_t driver);
// The current driver; -1 while the application is choosing.
std::int32_t GetRenderingDriver();
// Empties every list (releasing the surfaces of existing SuperBuffers), makes the mutex, picks a
// driver automatically if it is still -1, sets the debug texts and makes the first, enabled
// 128 x 128 SuperBuffer. Always 0.
std::int32_t InitImageSubSystem();
// Open and close a drawing batch. Only the outermost pair calls BeginDraw / EndDraw on every
// Direct2D surface; inner pairs only count. A close without an open does nothing. Always 0.
std::int32_t BeginBufferDraw();
std::int32_t EndBufferDraw();
// Bits 16-31 and bits 0-15 of the value, each as 0 .. 65535.
std::int32_t HighWord(std::int32_t value);
std::int32_t LowWord(std::int32_t value);

// ---------------------------------------------------------------------------------------------
// [start-up]
// The application's start-up steps that concern the subsystem, in order, and the one path both the
// demo and the tests take through them.
// Before a driver is chosen: open "Gdi32.dll" into gdi32 and fetch "GdiAlphaBlend" (a message box
// "Can't open Gdi32.dll" when it cannot be opened); when OSVersionCode >= 70, _D2D_Start (once per
// process) and _D2D_CreateRenderTarget(1, ...) into d2dTarget unless one exists already.
void StartImageBackEnds();
// Once the driver is chosen: driver = -1; SetRenderingDriver(driver); InitImageSubSystem().
// Returns the driver in force afterwards (not the one asked for when that was refused).
std::int32_t SelectImageDriver(std::int32_t driver);
// Both of the above in one go. Tests call it once per case.
std::int32_t StartImageSubSystem(std::int32_t driver);

// ---------------------------------------------------------------------------------------------
// [image handles]
// A new image of width x height; its pixels are whatever its place holds (clear or fill it).
// nullptr for sizes of 0 or less or when no place can be made.
BufferImage* CreateBufferImage(std::int32_t width, std::int32_t height);
// Whether CreateBufferImage(width, height) can succeed as far as sizes go: the room an existing
// SuperBuffer has left admits it, or the SuperBuffer the allocator would make for it is within
// what the current driver's surfaces can be. Changes nothing; memory running out is not foreseen.
// Asked by the loader before it decodes a pixel.
bool CanCreateBufferImage(std::int32_t width, std::int32_t height);
// Frees an icon (DestroyIcon), a GDI object (DeleteObject) or a BufferImage; non-zero when freed.
// 0 for none, for a handle that is none of these (checked before it is touched), for an image
// already freed and for an image the subsystem keeps (a layer cache, a border piece, a scratch
// image). A freed image leaves every layer list that names it; its layerCache, which nobody else
// could free, goes with it; the images in its layers and its mask stay.
std::int32_t FreeBufferImage(const void* handle);
// Sets every pixel of the image to transparent black (0, 0, 0, 0) under both drivers. Always 0.
std::int32_t ClearBufferImage(BufferImage* image);
// The stored (premultiplied) pixel as RGBA, red in bits 0-7; 0 outside the image or for none.
std::uint32_t GetBufferImagePixel(BufferImage* image, std::int32_t x, std::int32_t y);

// True when `handle` is a live BufferImage of bufferImages (safe on any value).
bool IsBufferImage(const void* handle);

// ---------------------------------------------------------------------------------------------
// [filling a new image in place]
// For the loader, which decodes a picture straight into its image. What placing such an image
// changed, so that it can be taken back whole.
struct InPlaceImage {
  BufferImage* image = nullptr;
  SuperBuffer* buffer = nullptr;
  bool grown = false;  // the buffer grew to take the image; else it was made for it
  // The grown buffer before: its size, newest root, number of nodes and used area.
  std::int32_t width = 0;
  std::int32_t height = 0;
  BufferNode* root = nullptr;
  std::size_t nodes = 0;
  float usedArea = 0.0f;
  float percentUsed = 0.0f;
};
// A new image where no pixels were before: in a SuperBuffer made for it or in the part that a
// buffer grows by to take it, when that is where CreateBufferImage puts it anyway (no buffer has
// room for it as it stands). False otherwise, under a driver whose buffers are not memory
// (BufferImageMemory), or when it cannot be made; `out` is then empty. The caller holds
// SuperBufferLock until the image is kept or discarded.
bool CreateBufferImageInPlace(std::int32_t width, std::int32_t height, InPlaceImage& out);
// Frees the image and puts the SuperBuffers back as they were before it was placed: the buffer
// made for it goes, the buffer grown for it goes back to its old size, tree and pixels. 1 when
// they are as before, 0 when something else was placed there since (the image is freed all the
// same). `placed` is emptied.
std::int32_t DiscardBufferImageInPlace(InPlaceImage& placed);
// The stored pixels of the image's rectangle as memory: the first byte of its top row and the
// signed distance from one row to the next (width * 4 bytes of premultiplied B, G, R, A a row).
// GDI buffers only: false under Direct2D, whose surfaces are not memory the subsystem sees.
bool BufferImageMemory(BufferImage* image, std::uint8_t*& top, std::intptr_t& rowStep);

}  // namespace qv

#include "imagecore/image_registry.h"  // ImageCall, the guard of every public image operation
