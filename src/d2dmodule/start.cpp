// Start-up of the Direct2D backend: factories, the window and DC render targets, debug output.
#include <cstdarg>
#include <cwchar>

#include "d2dmodule/backend_state.h"
#include "direct2d/d2d1.h"
#include "direct2d/dwrite.h"
#include "direct2d/wic.h"

namespace qv {

// The state is a function-local static, built on the first call, so its use does not depend on the
// order in which globals are initialised. The reference lets every caller read and change the same
// instance.
D2DBackendState& D2DState() {
  static D2DBackendState state;
  return state;
}

void StopD2DModule() {
  D2DBackendState& s = D2DState();
  // The objects go before the libraries, because their code lives in those DLLs and releasing them
  // after FreeLibrary would call into unloaded code. Members that are still 0 are skipped, so a
  // partly started backend can be stopped too.
  for (D2DRef object : {s.factory, s.writeFactory, s.imagingFactory, s.pTempRenderTarget})
    if (object) d2d::Release(object);
  if (s.d2dLibrary) win::FreeLibrary(s.d2dLibrary);
  if (s.writeLibrary) win::FreeLibrary(s.writeLibrary);
  // This also clears the loaded flag, so the next _D2D_LoadFactories loads again instead of
  // judging by references that were just released.
  s = D2DBackendState{};
}

bool D2DOffers(D2DRef object, d2d::REFIID iid) { return d2d::Offers(object, iid); }

void _D2D_DebugPrint(win::LPCWSTR format, ...) {
  // wvsprintfW may write up to 1024 characters; the message itself is cut to 511 plus the end.
  win::WCHAR buffer[1024];
  va_list args;
  va_start(args, format);
  win::wvsprintfW(buffer, format, args);
  va_end(args);
  // A message of 600 characters is cut to its first 511; a shorter one already ends at its own
  // terminator and is unchanged.
  buffer[511] = L'\0';
  win::OutputDebugStringW(buffer);
}

std::int32_t _D2D_Start() {
  // COM has to be initialised on this thread before CoCreateInstance below can make the imaging
  // factory.
  d2d::CoInitialize(nullptr);
  _D2D_LoadFactories();
  _D2D_DebugPrint(L"*** _D2D_Start ***");
  D2DBackendState& s = D2DState();
  // A second start must not leak the first imaging factory.
  d2d::Ref made = 0;
  d2d::HRESULT hr = d2d::CoCreateInstance(d2d::CLSID_WICImagingFactory, 0, d2d::CLSCTX_INPROC_SERVER,
                                          d2d::IID_IWICImagingFactory, &made);
  if (d2d::SUCCEEDED(hr)) {
    // The earlier factory is dropped only once its replacement exists, so a failed repeat start
    // leaves the old one usable.
    if (s.imagingFactory) d2d::Release(s.imagingFactory);
    s.imagingFactory = made;
  }
  return hr;
}

bool _D2D_LoadFactories() {
  D2DBackendState& s = D2DState();
  // Later calls skip the loading and only report what the first one left behind. If only
  // DWRITE.DLL fails, the result is false, yet the Direct2D factory stays in the state.
  if (!s.loaded) {
    s.d2dLibrary = win::LoadLibraryA("D2D1.DLL");
    if (s.d2dLibrary) {
      auto create = reinterpret_cast<d2d::PFN_D2D1CreateFactory>(
          reinterpret_cast<void (*)()>(win::GetProcAddress(s.d2dLibrary, "D2D1CreateFactory")));
      if (create)
        create(d2d::D2D1_FACTORY_TYPE_SINGLE_THREADED, d2d::IID_ID2D1Factory, nullptr, &s.factory);
    }
    s.writeLibrary = win::LoadLibraryA("DWRITE.DLL");
    if (s.writeLibrary) {
      auto create = reinterpret_cast<d2d::PFN_DWriteCreateFactory>(
          reinterpret_cast<void (*)()>(win::GetProcAddress(s.writeLibrary, "DWriteCreateFactory")));
      if (create) create(d2d::DWRITE_FACTORY_TYPE_SHARED, d2d::IID_IDWriteFactory, &s.writeFactory);
    }
  }
  s.loaded = true;
  return s.writeFactory && s.factory;
}

D2DRef _D2D_CreateRenderTarget(std::int32_t kind, std::int32_t left, std::int32_t top,
                               std::int32_t right, std::int32_t bottom, win::HWND window) {
  _D2D_DebugPrint(L"*** _D2D_CreateRenderTarget ***");
  D2DBackendState& s = D2DState();
  D2DRef result = 0;
  // These defaults serve the window target as they stand. The DC kind overrides the pixel format
  // further down, since a DC render target needs an explicit one.
  d2d::D2D1_RENDER_TARGET_PROPERTIES properties = {
      d2d::D2D1_RENDER_TARGET_TYPE_DEFAULT,
      {d2d::DXGI_FORMAT_UNKNOWN, d2d::D2D1_ALPHA_MODE_UNKNOWN},
      0,
      0,
      d2d::D2D1_RENDER_TARGET_USAGE_NONE,
      d2d::D2D1_FEATURE_LEVEL_DEFAULT};
  if (kind == 0) {
    // The sizes are formed in 64 bits: a reversed or huge rectangle gives no target, not a wrap.
    std::int64_t width = std::int64_t{right} - left, height = std::int64_t{bottom} - top;
    // For left 100 and right 740 the width is 640; for left 10 and right 5 it is -5 and no target
    // is made. A width or height of zero passes this check.
    if (width < 0 || height < 0 || width > UINT32_MAX || height > UINT32_MAX) return 0;
    d2d::D2D1_HWND_RENDER_TARGET_PROPERTIES hwnd = {
        window, {std::uint32_t(width), std::uint32_t(height)}, d2d::D2D1_PRESENT_OPTIONS_NONE};
    d2d::Ref made = 0;
    if (d2d::SUCCEEDED(d2d::CreateHwndRenderTarget(s.factory, &properties, &hwnd, &made))) {
      _D2D_DebugPrint(L"Created HWND Render Target.");
      result = made;
    }
  } else if (kind == 1) {
    properties.pixelFormat = {d2d::DXGI_FORMAT_B8G8R8A8_UNORM, d2d::D2D1_ALPHA_MODE_PREMULTIPLIED};
    d2d::Ref made = 0;
    if (d2d::SUCCEEDED(d2d::CreateDCRenderTarget(s.factory, &properties, &made))) {
      _D2D_DebugPrint(L"Created DC Render Target.");
      result = made;
    }
  }
  return result;
}

}  // namespace qv
