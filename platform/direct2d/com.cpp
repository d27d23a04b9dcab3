// COM stand-in: apartments, class creation, QueryInterface and the installation of the stand-in
// libraries.
#include "direct2d/com.h"

#include "direct2d/d2d1.h"
#include "direct2d/dwrite.h"
#include "direct2d/objects.h"
#include "direct2d/wic.h"
#include "kernel/kernel.h"

namespace d2d {
namespace {

// Counted per thread, so starting COM on one thread does not let another create objects.
thread_local int comInitCount = 0;

// Matches the kind of object held to the interfaces it answers for. A render target offers the
// common interface plus the one for its own type, so a DC target refuses the Hwnd interface. Kinds
// without a branch offer only IUnknown.
bool Offers(const detail::Object& object, REFIID riid) {
  if (riid == IID_IUnknown) return true;
  if (std::holds_alternative<detail::Factory>(object)) return riid == IID_ID2D1Factory;
  if (auto* target = std::get_if<detail::RenderTarget>(&object)) {
    using detail::TargetType;
    return riid == IID_ID2D1RenderTarget ||
           (riid == IID_ID2D1BitmapRenderTarget && target->type == TargetType::Bitmap) ||
           (riid == IID_ID2D1DCRenderTarget && target->type == TargetType::DC) ||
           (riid == IID_ID2D1HwndRenderTarget && target->type == TargetType::Hwnd);
  }
  if (std::holds_alternative<detail::Bitmap>(object)) return riid == IID_ID2D1Bitmap;
  if (std::holds_alternative<detail::SolidBrush>(object))
    return riid == IID_ID2D1Brush || riid == IID_ID2D1SolidColorBrush;
  if (std::holds_alternative<detail::BitmapBrush>(object))
    return riid == IID_ID2D1Brush || riid == IID_ID2D1BitmapBrush;
  if (std::holds_alternative<detail::WriteFactory>(object)) return riid == IID_IDWriteFactory;
  if (std::holds_alternative<detail::ImagingFactory>(object)) return riid == IID_IWICImagingFactory;
  if (std::holds_alternative<detail::WicBitmap>(object)) return riid == IID_IWICBitmap;
  return false;
}

// Entry points travel as FARPROC and are cast back to their own type by the caller; going through
// void (*)() states that the cast is meant.
template <class F>
win::FARPROC AsExport(F* function) {
  return reinterpret_cast<win::FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

HRESULT QueryInterface(Ref object, REFIID riid, Ref* out) {
  if (!out) return E_POINTER;
  *out = 0;
  detail::Object* found = detail::LookupSlot(object);
  if (!found) return E_POINTER;
  if (!Offers(*found, riid)) return E_NOINTERFACE;
  // All interfaces of an object share one reference value, so the answer is the same `Ref` with
  // its count raised. The caller owes a Release for it.
  AddRef(object);
  *out = object;
  return S_OK;
}

bool Offers(Ref object, REFIID riid) {
  const detail::Object* found = detail::LookupSlot(object);
  return found && Offers(*found, riid);
}

// The first call on a thread returns S_OK and nested ones S_FALSE. Both count, so two calls need
// two CoUninitialize calls before CoCreateInstance is refused again.
HRESULT CoInitialize(void*) {
  RegisterStandInModules();
  return comInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // Surplus calls are ignored. A count of -1 would make the next CoInitialize return S_FALSE and
  // leave the count at 0, as if COM had not been started.
  if (comInitCount > 0) --comInitCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, Ref outer, std::uint32_t clsctx, REFIID riid, Ref* out) {
  if (!out) return E_POINTER;
  *out = 0;
  if (comInitCount == 0) return CO_E_NOTINITIALIZED;
  // The imaging factory is the one class available. Further context bits are accepted as long as
  // the in-process one is set.
  if (!(clsid == CLSID_WICImagingFactory) || !(clsctx & CLSCTX_INPROC_SERVER))
    return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(riid == IID_IWICImagingFactory) && !(riid == IID_IUnknown)) return E_NOINTERFACE;
  // The interface was checked beforehand, so no object has to be released on a refusal.
  Ref made = detail::AddObject(detail::ImagingFactory{});
  if (!made) return E_OUTOFMEMORY;
  *out = made;
  return S_OK;
}

void RegisterStandInModules() {
  // One flag serves the whole process, unlike the per-thread count, so CoInitialize can call this
  // every time.
  static bool registered = false;
  if (registered) return;
  registered = true;
  win::RegisterModule("D2D1.DLL", {{"D2D1CreateFactory", AsExport(&D2D1CreateFactory)}});
  win::RegisterModule("DWRITE.DLL", {{"DWriteCreateFactory", AsExport(&DWriteCreateFactory)}});
}

}  // namespace d2d
