// DirectWrite stand-in: the factory only. The image subsystem makes it at start and keeps it; no
// text is laid out through it.
#pragma once

#include <cstdint>

#include "direct2d/com.h"

namespace d2d {

enum DWRITE_FACTORY_TYPE : std::uint32_t {
  DWRITE_FACTORY_TYPE_SHARED = 0,
  DWRITE_FACTORY_TYPE_ISOLATED = 1,
};

extern const IID IID_IDWriteFactory;

// SHARED hands out references to one process-wide factory; ISOLATED makes a new one each time.
// `riid` must be IID_IDWriteFactory or IID_IUnknown.
HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID riid, Ref* factory);
using PFN_DWriteCreateFactory = HRESULT (*)(DWRITE_FACTORY_TYPE, REFIID, Ref*);

}  // namespace d2d
