// The Direct2D backend: free functions over Direct2D, DirectWrite and WIC that the image subsystem
// calls under DriverDirect2D. They take and return opaque object references and plain numbers.
//
// Ownership: a function that makes an object hands its one reference to the caller, who ends it
// with _D2D_Release; functions that only use an object keep no reference of their own.
//
// Threads: the Direct2D factory is single-threaded. Every call that touches a render target must
// be serialised by the caller (the image subsystem holds SuperBufferMutex around them).
//
// Failure: a missing, released or wrong-kind reference makes a call do nothing and return none
// or 0 (for _D2D_EndDraw a failing result). Drawing on a target outside BeginDraw draws nothing.
#pragma once

#include <cstdint>

#include "direct2d/d2d1.h"  // D2D1_RECT_F
#include "gdi/gdi.h"        // HDC, HBITMAP
#include "kernel/kernel.h"   // HWND, LPCWSTR

namespace qv {

// A Direct2D object reference (render target, brush): opaque, made and released by this module;
// 0 is none. Never dereferenced: every call checks it against the live objects.
using D2DRef = std::uintptr_t;

// --- Start-up, targets and copies ------------------------------------------------------------

// Initialises COM on the calling thread, loads the factories and makes the WIC imaging factory.
// Returns the HRESULT of making the imaging factory. Call once, early, before anything else.
std::int32_t _D2D_Start();
// Loads "D2D1.DLL" and "DWRITE.DLL" once (a failed load is not retried); true when both the
// Direct2D and the DirectWrite factory exist.
bool _D2D_LoadFactories();

// kind 0: a window render target for `window` of pixel size (right - left) x (bottom - top);
// kind 1: a DC render target (premultiplied B8G8R8A8), the other arguments unused; other kinds
// and failures: none.
D2DRef _D2D_CreateRenderTarget(std::int32_t kind, std::int32_t left, std::int32_t top,
                               std::int32_t right, std::int32_t bottom, win::HWND window);
// A bitmap render target of width x height compatible with `parent`, fully transparent; none on
// failure.
D2DRef _D2D_CreateBufferTarget(D2DRef parent, std::int32_t width, std::int32_t height);

void _D2D_BeginDraw(D2DRef target);
// The HRESULT of EndDraw (a failure code for a bad reference).
std::int32_t _D2D_EndDraw(D2DRef target);
// Ends one reference: 1, or 0 for none or a reference that is not live.
std::int32_t _D2D_Release(D2DRef object);

// Copies (x, y, x + width, y + height) of `source` to (destX, destY) of the bitmap render target
// `destination`, replacing the pixels; coordinates are truncated toward zero. Works inside or
// outside BeginDraw; overlapping copies within one target read the source first. 1, or 0 for a
// bad reference. Coordinates that truncate to a negative value copy nothing.
std::int32_t _D2D_CopyRect(D2DRef source, float x, float y, float width, float height,
                           D2DRef destination, float destX, float destY);
// Formats with wvsprintfW (%d for int32) into 512 characters and writes it to the debugger output.
void _D2D_DebugPrint(win::LPCWSTR format, ...);

// --- Conversion, presentation and drawing ------------------------------------------------------

// An alpha-only (A8) bitmap render target of width x height, fully transparent; none on failure.
D2DRef _D2D_CreateMaskTarget(D2DRef parent, std::int32_t width, std::int32_t height);
// A bitmap render target holding a copy of a 32-bit GDI bitmap's pixels (taken as premultiplied);
// none for no bitmap or on failure.
D2DRef _D2D_TargetFromBitmap(D2DRef parent, win::HBITMAP bitmap);
// Binds the DC render target to (x, y, x + width, y + height) of `dc` (outside BeginDraw); what is
// drawn afterwards reaches the DC's bitmap at EndDraw. 1 when bound, else 0.
std::int32_t _D2D_BindDC(D2DRef target, win::HDC dc, std::int32_t x, std::int32_t y,
                         std::int32_t width, std::int32_t height);
// Blends the straight RGBA colour (red lowest byte) over the rectangle, inside BeginDraw.
// 1, or 0 for a bad reference.
std::int32_t _D2D_FillRect(D2DRef target, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, std::uint32_t colour);
// Draws the source rectangle of a bitmap render target scaled (nearest neighbour) into the
// destination rectangle, blended by alpha x opacity; destination inside BeginDraw.
// 1, or 0 for a bad reference.
std::int32_t _D2D_DrawBitmapRect(D2DRef source, std::int32_t sourceX, std::int32_t sourceY,
                                 std::int32_t sourceWidth, std::int32_t sourceHeight,
                                 D2DRef destination, std::int32_t destX, std::int32_t destY,
                                 std::int32_t destWidth, std::int32_t destHeight, float opacity);
// Clears the whole destination (for a bound DC target its rectangle) to opaque black, draws
// (x, y, width, height) of `source` at (destX, destY) 1:1 and ends drawing; the destination must
// be outside BeginDraw. 1, or 0 for a bad reference.
std::int32_t _D2D_Present(D2DRef source, float x, float y, float width, float height,
                          D2DRef destination, float destX, float destY);

// A bitmap brush over a bitmap render target's pixels (clamp, linear); none on failure.
D2DRef _D2D_CreateBitmapBrush(D2DRef target);
// The brush's bitmap pixel (u, v) is painted at (u + dx, v + dy).
void _D2D_SetBrushOffset(D2DRef brush, float dx, float dy);
void _D2D_SetBrushOpacity(D2DRef brush, float opacity);
// Paints `brush` in destinationRect weighted by the alpha of `mask` (an A8 bitmap render target)
// sampled from sourceRect; destination inside BeginDraw. Leaves the destination's antialias mode
// per-primitive.
void _D2D_FillMask(D2DRef destination, D2DRef mask, D2DRef brush, d2d::D2D1_RECT_F destinationRect,
                   d2d::D2D1_RECT_F sourceRect);

// --- Clearing and pixel reads (ClearBufferImage, GetBufferImagePixel) -----------------------------

// Sets (left, top, left + width, top + height) of a bitmap render target to transparent black,
// replacing the pixels (no blending), inside or outside BeginDraw. Clipped to the target.
// 1, or 0 for a bad reference.
std::int32_t _D2D_ClearRect(D2DRef target, std::int32_t left, std::int32_t top, std::int32_t width,
                            std::int32_t height);
// The stored premultiplied pixel (x, y) of a bitmap render target as RGBA (red lowest byte,
// alpha highest; an A8 target gives alpha only); 0 outside the target or for a bad reference.
std::uint32_t _D2D_ReadPixel(D2DRef target, std::int32_t x, std::int32_t y);

// The pixel memory of a B8G8R8A8 bitmap render target, for drawing into it without the target:
// `top` is the first byte of the top row, rows lie `pitch` bytes apart, and every pixel counts as
// drawn from then on. It stays valid while the target lives. 1, or 0 for a bad reference or
// another format (outputs then untouched).
std::int32_t _D2D_PixelMemory(D2DRef target, std::uint8_t** top, std::int32_t* pitch, std::int32_t* width,
                              std::int32_t* height);

}  // namespace qv
