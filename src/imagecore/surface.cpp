// Which surface a buffer gets: the one place the driver picks an implementation.
#include "imagecore/surface.h"

namespace qv {

const Surface& GdiSurfaceOps();       // gdi_surface.cpp
const Surface& Direct2DSurfaceOps();  // d2d_surface.cpp

const Surface& SurfaceForDriver(RenderingDriver driver) {
  return driver == DriverDirect2D ? Direct2DSurfaceOps() : GdiSurfaceOps();
}

const Surface& SurfaceOf(const SuperBuffer& buffer) {
  return buffer.isDirect2D ? Direct2DSurfaceOps() : GdiSurfaceOps();
}

}  // namespace qv
