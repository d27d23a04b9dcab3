// What a rendering driver is to the subsystem: one object per driver, chosen once when the driver
// is, that owns the driver's start-up state, makes, grows and destroys the surfaces of its
// SuperBuffers, draws on them, and answers the questions on which the drivers differ.
//
// The routines of the subsystem work out every rectangle (in buffer pixels, already clipped to the
// nodes involved) and hand only the result to the backend, so both drivers touch the same pixels.
// A buffer reaches its backend in one step (SuperBuffer::backend). Outside backend*.cpp nothing
// compares driver numbers: code asks the backend instead.
//
// Every surface operation is called with SuperBufferLock held (checked in builds with lock checks,
// imagecore.h); a `source` is always a buffer of the same backend.
#pragma once

#include <cstdint>
#include <span>

#include "geometry/rect.h"
#include "imagecore/records.h"

namespace qv {

class Backend {
 public:
  virtual ~Backend() = default;

  // --- identity and start-up ---
  virtual RenderingDriver Driver() const = 0;
  // The driver's name as the user sees it in titles: "GDI", "Direct2D".
  virtual const char* Name() const = 0;
  // Whether SetRenderingDriver may choose it on this system (OSVersionCode).
  virtual bool Offered() const = 0;
  // Before any driver is chosen: makes the driver's start-up state in imageSubSystem (GDI: the
  // Gdi32 module and its GdiAlphaBlend entry point; Direct2D: the backend module's factories, once
  // per process, and the DC render target d2dTarget). Does nothing where the driver is not offered.
  virtual void Start() const = 0;
  // True when the start-up state this driver draws through exists (Direct2D: d2dTarget).
  virtual bool Ready() const = 0;
  // StopImageSubSystem, under SuperBufferLock once every buffer is gone: releases what Start made,
  // so that the next Start begins as in a fresh process.
  virtual void Stop() const = 0;

  // --- where the drivers differ ---
  // A surface cannot draw from itself: a source sharing its destination's buffer moves first.
  virtual bool RelocatesSharedSource() const = 0;
  // Region objects (GDI regions) can be made and used.
  virtual bool RegionsAvailable() const = 0;
  // Removing layers first flattens their cache onto the base image.
  virtual bool CompositesLayers() const = 0;
  // Whether a surface of width x height is within the driver's limits (it may still fail for
  // want of memory).
  virtual bool SurfaceSizeAllowed(std::int64_t width, std::int64_t height) const = 0;
  // Its buffers carry their pixel memory in SuperBuffer::view, which the subsystem may write
  // under SuperBufferLock (GDI's DIB sections); otherwise pixels are reached only through the
  // operations below.
  virtual bool HoldsPixelView() const = 0;

  // --- surfaces ---
  // Makes the surface of a new width x height buffer, transparent black: fills dc, surface,
  // image and isDirect2D as the driver has them. False (the buffer untouched) when it cannot be
  // made.
  virtual bool Create(SuperBuffer& buffer, std::int32_t width, std::int32_t height) const = 0;
  // Replaces the surface by a side x side one holding the old pixels at (0, 0), the rest
  // transparent black. False (the buffer untouched) when the new surface cannot be made.
  virtual bool Grow(SuperBuffer& buffer, std::int32_t side) const = 0;
  virtual void Destroy(SuperBuffer& buffer) const = 0;
  // The outermost drawing batch opens and closes here; blends and fills land only inside one
  // where the driver needs it (Direct2D).
  virtual void BeginDraw(SuperBuffer& buffer) const = 0;
  virtual void EndDraw(SuperBuffer& buffer) const = 0;

  // --- drawing ---
  // Copies `from` of `source` to (x, y) of `destination`, replacing the pixels, alpha included.
  virtual void Copy(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                    std::int64_t x, std::int64_t y) const = 0;
  // Draws `from` of `source` scaled into `to`, blending the premultiplied pixels over the
  // destination with a constant alpha (255 opaque). Same sizes blend 1:1.
  virtual void Blend(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                     const geo::Rect& to, std::uint8_t alpha) const = 0;
  // Like Blend, unscaled (from's top-left lands on to's), weighted by an opacity mask that
  // covers `maskArea` of the destination. A backend that cannot use the mask blends unmasked.
  virtual void MaskFill(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                        const geo::Rect& to, const geo::Rect& maskArea, const MaskObject& mask,
                        std::uint8_t alpha) const = 0;
  // Straight RGBA colour (red lowest): opaque replaces, translucent blends over, alpha 0 keeps.
  virtual void Fill(const SuperBuffer& buffer, const geo::Rect& area, std::uint32_t colour) const = 0;
  // Sets `area` to transparent black.
  virtual void Clear(const SuperBuffer& buffer, const geo::Rect& area) const = 0;

  // --- reading ---
  // The stored premultiplied pixel as RGBA (red lowest); 0 outside the surface.
  virtual std::uint32_t ReadPixel(const SuperBuffer& buffer, std::int32_t x, std::int32_t y) const = 0;
  // A new 32-bit bitmap of area's size holding its stored pixels, alpha included; the caller
  // deletes it. nullptr on failure.
  virtual win::HBITMAP ReadBitmap(const SuperBuffer& buffer, const geo::Rect& area) const = 0;
  // Draws `area` 1:1 at (0, 0) of `dc`: the raw stored colour channels.
  virtual void Present(const SuperBuffer& buffer, const geo::Rect& area, win::HDC dc) const = 0;
  // An opacity mask object of area's alpha into `out`; `alphaOfBitmap` turns an exported 32-bit
  // bitmap into a black-with-alpha runtime image, for backends whose masks are runtime images.
  virtual bool MakeMask(const SuperBuffer& buffer, const geo::Rect& area, MaskObject& out,
                        rt::ImageHandle (*alphaOfBitmap)(win::HBITMAP)) const = 0;

  // --- writing from outside ---
  // Copies area's size from (0, 0) of a GDI bitmap into `area`. `dc`, when given, is a device
  // context the bitmap is selected into. False when the bitmap cannot be read at all.
  virtual bool CopyIn(const SuperBuffer& buffer, const geo::Rect& area, win::HDC dc, win::HBITMAP bitmap) const = 0;
};

// The backend of a driver value; nullptr for a value that names no driver. The one place where a
// driver number turns into code.
const Backend* BackendFor(RenderingDriver driver);
// Every backend, in driver order, for the start-up steps that concern them all.
std::span<const Backend* const> AllBackends();
// The backend of the current driver, GDI's while none is chosen (driver -1).
const Backend& CurrentBackend();
// The backend that made a buffer's surface.
inline const Backend& BackendOf(const SuperBuffer& buffer) { return *buffer.backend; }

}  // namespace qv
