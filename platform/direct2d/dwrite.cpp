// DirectWrite stand-in: the factory.
#include "direct2d/dwrite.h"

#include "direct2d/objects.h"

namespace d2d {

// Our own value: the identifier names the stand-in's factory interface.
const IID IID_IDWriteFactory = {0x5d2d0002, 0x0d2d, 0x4f00, {0x9a, 0x51, 0x0e, 0x2d, 0x1f, 0xac, 0x70, 0x02}};

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID riid, Ref* factory) {
  if (!factory) return E_POINTER;
  *factory = 0;
  if (type != DWRITE_FACTORY_TYPE_SHARED && type != DWRITE_FACTORY_TYPE_ISOLATED)
    return E_INVALIDARG;
  if (!(riid == IID_IDWriteFactory) && !(riid == IID_IUnknown)) return E_NOINTERFACE;
  if (type == DWRITE_FACTORY_TYPE_SHARED) {
    // The shared factory lives as long as the process; callers get references to it.
    static Ref shared = 0;
    if (!detail::Lookup<detail::WriteFactory>(shared)) shared = detail::AddObject(detail::WriteFactory{type});
    if (!shared) return E_OUTOFMEMORY;
    AddRef(shared);
    *factory = shared;
    return S_OK;
  }
  Ref made = detail::AddObject(detail::WriteFactory{type});
  if (!made) return E_OUTOFMEMORY;
  *factory = made;
  return S_OK;
}

}  // namespace d2d
