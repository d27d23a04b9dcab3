// Module state of the Direct2D backend and helpers shared by its files.
#pragma once

#include "d2dmodule/d2d.h"
#include "direct2d/com.h"

namespace qv {

// Globals of the backend: empty at start, never released while the program runs.
struct D2DBackendState {
  D2DRef factory = 0;         // ID2D1Factory, made once by _D2D_LoadFactories
  D2DRef writeFactory = 0;    // IDWriteFactory, made once by _D2D_LoadFactories
  D2DRef imagingFactory = 0;  // IWICImagingFactory, made by _D2D_Start
  win::HMODULE d2dLibrary = nullptr;    // "D2D1.DLL", kept loaded
  win::HMODULE writeLibrary = nullptr;  // "DWRITE.DLL", kept loaded
  bool loaded = false;  // set after the first _D2D_LoadFactories, whether or not it succeeded
  D2DRef pTempRenderTarget = 0;  // scratch target of same-target copies
};

D2DBackendState& D2DState();

// Releases what the state holds (factories, the temporary target, one FreeLibrary for each
// library) and empties it, as at program start, so that the next _D2D_Start begins afresh. A stop
// of the subsystem calls it; so do tests between cases.
void StopD2DModule();

// True when `object` is live and offers the interface (a render target, a bitmap render target,
// a brush...).
bool D2DOffers(D2DRef object, d2d::REFIID iid);

}  // namespace qv
