// Which backend a driver value names: the one place a driver number turns into code. A third
// driver adds its backend_*.cpp and one line here.
#include "imagecore/backend.h"

namespace qv {

const Backend& GdiBackend();       // backend_gdi.cpp
const Backend& Direct2DBackend();  // backend_d2d.cpp

std::span<const Backend* const> AllBackends() {
  static const Backend* const all[] = {&GdiBackend(), &Direct2DBackend()};
  return all;
}

const Backend* BackendFor(RenderingDriver driver) {
  for (const Backend* backend : AllBackends())
    if (backend->Driver() == driver) return backend;
  return nullptr;
}

const Backend& CurrentBackend() {
  const Backend* chosen = BackendFor(imageSubSystem.driver);
  return chosen ? *chosen : GdiBackend();
}

}  // namespace qv
