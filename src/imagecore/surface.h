// The pixels of one SuperBuffer, reached through one small set of operations whatever the driver
// that made it. The routines of the subsystem work out every rectangle (in buffer pixels, already
// clipped to the nodes involved) and hand only the result to the surface, so both drivers touch
// the same pixels. One implementation exists per driver; a buffer's is fixed when it is made
// (SurfaceOf). Every operation is called with SuperBufferLock held.
#pragma once

#include <cstdint>

#include "geometry/rect.h"
#include "imagecore/records.h"

namespace qv {

class Surface {
 public:
  virtual ~Surface() = default;

  // --- life ---
  // Makes the surface of a new width x height buffer, transparent black, into its dc, surface
  // and image fields. False (the buffer untouched) when it cannot be made.
  virtual bool Create(SuperBuffer& buffer, std::int32_t width, std::int32_t height) const = 0;
  // Replaces the surface by a side x side one holding the old pixels at (0, 0), the rest
  // transparent black. False (the buffer untouched) when the new surface cannot be made.
  virtual bool Grow(SuperBuffer& buffer, std::int32_t side) const = 0;
  virtual void Destroy(SuperBuffer& buffer) const = 0;
  // The outermost drawing batch opens and closes here; blends and fills land only inside one
  // where the driver needs it (Direct2D).
  virtual void BeginDraw(SuperBuffer& buffer) const = 0;
  virtual void EndDraw(SuperBuffer& buffer) const = 0;

  // --- drawing; `source` is a buffer of the same driver ---
  // Copies `from` of `source` to (x, y) of `destination`, replacing the pixels, alpha included.
  virtual void Copy(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                    std::int64_t x, std::int64_t y) const = 0;
  // Draws `from` of `source` scaled into `to`, blending the premultiplied pixels over the
  // destination with a constant alpha (255 opaque).
  virtual void Blend(const SuperBuffer& source, const geo::Rect& from, const SuperBuffer& destination,
                     const geo::Rect& to, std::uint8_t alpha) const = 0;
  // Like Blend, unscaled (from's top-left lands on to's), weighted by an opacity mask that
  // covers `maskArea` of the destination. A surface that cannot use the mask blends unmasked.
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
  // bitmap into a black-with-alpha runtime image, for surfaces whose masks are runtime images.
  virtual bool MakeMask(const SuperBuffer& buffer, const geo::Rect& area, MaskObject& out,
                        rt::ImageHandle (*alphaOfBitmap)(win::HBITMAP)) const = 0;

  // --- writing from outside ---
  // Copies area's size from (0, 0) of a GDI bitmap into `area`. `dc`, when given, is a device
  // context the bitmap is selected into. False when the bitmap cannot be read at all.
  virtual bool CopyIn(const SuperBuffer& buffer, const geo::Rect& area, win::HDC dc, win::HBITMAP bitmap) const = 0;
};

// The surface of a buffer, as its driver made it.
const Surface& SurfaceOf(const SuperBuffer& buffer);
// The surface new buffers get under `driver`.
const Surface& SurfaceForDriver(RenderingDriver driver);

// Every GDI blend (stretched draws, translucent fills, layer composites) goes through here, to
// the GdiAlphaBlend entry point fetched from Gdi32 at start. When that fetch failed there is no
// blend at all: the call draws nothing and returns FALSE, for every caller alike. Copies and
// opaque fills need no blend and still work.
win::BOOL CallGdiAlphaBlend(win::HDC destination, int x, int y, int width, int height, win::HDC source,
                            int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                            win::BLENDFUNCTION blend);

}  // namespace qv
