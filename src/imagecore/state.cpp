// The global state, driver choice, initialisation, drawing batches and start-up.
#include <atomic>
#include <thread>

#include "imagecore/backend.h"
#include "imagecore/deferred.h"
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/mask_registry.h"
#include "imagecore/stop.h"

namespace qv {

ImageSubSystem imageSubSystem;

namespace {

#if QV_LOCK_CHECKS
// batchDepth is a plain counter that only the drawing thread changes: while a batch is open, the
// thread that opened it is the only one that may open or close batches.
std::atomic<std::thread::id> batchThread{};

void CheckBatchThread() {
  if (imageSubSystem.batchDepth > 0 && batchThread.load() != std::this_thread::get_id()) {
    win::LockCheckFailed("batchDepth, changed by a thread other than the one that opened the batch");
  }
}
#else
void CheckBatchThread() {}
#endif

}  // namespace

std::int32_t SetRenderingDriver(std::int32_t driver) {
  const Backend* backend = BackendFor(driver);
  if (!backend || !backend->Offered()) return 0;
  imageSubSystem.driver = backend->Driver();
  return 1;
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
    // The automatic choice: Direct2D where the system offers it.
    s.driver = BackendFor(DriverDirect2D)->Offered() ? DriverDirect2D : DriverGDI;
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
  CheckBatchThread();
  s.batchDepth += 1;
#if QV_LOCK_CHECKS
  if (s.batchDepth == 1) batchThread.store(std::this_thread::get_id());
#endif
  if (s.batchDepth == 1) {
    SuperBufferLock lock;
    for (SuperBuffer& buffer : s.superBuffers) BackendOf(buffer).BeginDraw(buffer);
  }
  return 0;
} catch (...) {
  return 0;
}

std::int32_t EndBufferDraw() try {
  ImageSubSystem& s = imageSubSystem;
  if (s.batchDepth <= 0) return 0;
  CheckBatchThread();
  if (s.batchDepth == 1) {
    SuperBufferLock lock;
    FlushDeferredDraws();
    for (SuperBuffer& buffer : s.superBuffers) BackendOf(buffer).EndDraw(buffer);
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
  for (const Backend* backend : AllBackends()) backend->Start();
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
