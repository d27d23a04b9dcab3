// The global state, driver choice, initialisation, drawing batches and start-up.
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/mask_registry.h"
#include "imagecore/stop.h"
#include "imagecore/surface.h"

namespace qv {

ImageSubSystem imageSubSystem;

std::int32_t SetRenderingDriver(std::int32_t driver) {
  ImageSubSystem& s = imageSubSystem;
  if (driver == DriverDirect2D) {
    if (win::OSVersionCode() < kDirect2DMinVersionCode) return 0;
    s.driver = DriverDirect2D;
    return 1;
  }
  if (driver == DriverGDI) {
    s.driver = DriverGDI;
    return 1;
  }
  return 0;
}

std::int32_t GetRenderingDriver() { return imageSubSystem.driver; }

std::int32_t InitImageSubSystem() try {
  ImageSubSystem& s = imageSubSystem;
  // A repeated initialisation must not leave the lock half-made while another thread may hold it,
  // so the section is made once and kept.
  if (!s.mutex.impl) win::InitializeCriticalSection(&s.mutex);
  SuperBufferLock lock;

  // Handles from before stay dead: their records are retired, not reused.
  RetireAllImages();
  // Borders and their scratch images (elements of bufferImages) go with this count.
  s.starts += 1;
  // Mask and region objects are released; their elements are held back as image records are.
  RetireAllMaskObjects();

  while (!s.superBuffers.empty()) FreeSuperBuffer(&s.superBuffers.front());

  if (s.driver == DriverNone) {
    s.driver = win::OSVersionCode() >= kDirect2DMinVersionCode ? DriverDirect2D : DriverGDI;
  }
  s.debugTexts = {"SuperBuffer Memory Dump: Index ", "SuperBuffer List: Rendering Driver = ",
                  "Status: "};
  s.debugSelectedIndex = 0;

  if (SuperBuffer* first = CreateSuperBuffer(128, 128)) first->enabled = 1;
  MarkImageSubSystemRunning();
  return 0;
} catch (...) {
  return 0;
}

std::int32_t BeginBufferDraw() try {
  ImageSubSystem& s = imageSubSystem;
  s.batchDepth += 1;
  if (s.batchDepth == 1) {
    SuperBufferLock lock;
    for (SuperBuffer& buffer : s.superBuffers) SurfaceOf(buffer).BeginDraw(buffer);
  }
  return 0;
} catch (...) {
  return 0;
}

std::int32_t EndBufferDraw() try {
  ImageSubSystem& s = imageSubSystem;
  if (s.batchDepth <= 0) return 0;
  if (s.batchDepth == 1) {
    SuperBufferLock lock;
    for (SuperBuffer& buffer : s.superBuffers) SurfaceOf(buffer).EndDraw(buffer);
  }
  s.batchDepth -= 1;
  return 0;
} catch (...) {
  return 0;
}

std::int32_t HighWord(std::int32_t value) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(value) >> 16) & 0xFFFFu);
}

std::int32_t LowWord(std::int32_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

void StartImageBackEnds() try {
  ImageSubSystem& s = imageSubSystem;

  win::HMODULE previous = s.gdi32;
  s.gdi32 = win::LoadLibraryA("Gdi32.dll");
  if (previous) win::FreeLibrary(previous);
  if (s.gdi32) {
    // Through void (*)(), the one function type that converts to any other without a warning.
    s.gdiAlphaBlend = reinterpret_cast<win::GdiAlphaBlendProc>(
        reinterpret_cast<void (*)()>(win::GetProcAddress(s.gdi32, "GdiAlphaBlend")));
  } else {
    s.gdiAlphaBlend = nullptr;
    win::MessageBoxA(nullptr, "Can't open Gdi32.dll", "Error!", win::MB_ICONERROR);
  }

  if (win::OSVersionCode() >= kDirect2DMinVersionCode) {
    // The backend is started once per process; the DC target outlives re-initialisations.
    if (!direct2DStarted) {
      _D2D_Start();
      direct2DStarted = true;
    }
    if (!s.d2dTarget) s.d2dTarget = _D2D_CreateRenderTarget(1, 0, 0, 0, 0, nullptr);
  }
} catch (...) {
}

std::int32_t SelectImageDriver(std::int32_t driver) try {
  ImageSubSystem& s = imageSubSystem;
  // A batch left open by an earlier run must not leak into this one.
  s.batchDepth = 0;
  s.driver = DriverNone;
  SetRenderingDriver(driver);
  InitImageSubSystem();
  return s.driver;
} catch (...) {
  return imageSubSystem.driver;
}

std::int32_t StartImageSubSystem(std::int32_t driver) try {
  StartImageBackEnds();
  return SelectImageDriver(driver);
} catch (...) {
  return imageSubSystem.driver;
}

}  // namespace qv
