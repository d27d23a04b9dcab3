// StopImageSubSystem: everything the subsystem made goes, and the next start begins from nothing.
#include "imagecore/stop.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "imagecore/backend.h"
#include "imagecore/imagecore.h"
#include "imagecore/imagecore_internal.h"
#include "imagecore/mask_registry.h"
#include "runtime/image.h"

namespace qv {

namespace {

std::atomic<bool> running{false};

struct StopHooks {
  std::vector<void (*)()> beforeLock;
  std::vector<void (*)()> underLock;
};

// Hooks are added from any thread that first touches a folder's state; a plain mutex keeps the
// lists whole, and they are copied out before they run so a hook may add another.
std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
StopHooks& Hooks() {
  static StopHooks hooks;
  return hooks;
}

void RunHooks(bool beforeLock) {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hooks = beforeLock ? Hooks().beforeLock : Hooks().underLock;
  }
  for (void (*hook)() : hooks) hook();
}

}  // namespace

bool ImageSubSystemRunning() { return running.load(std::memory_order_acquire); }

void MarkImageSubSystemRunning() { running.store(true, std::memory_order_release); }

void AddStopHook(void (*hook)(), bool beforeLock) {
  if (!hook) return;
  std::lock_guard<std::mutex> lock(HookMutex());
  std::vector<void (*)()>& list = beforeLock ? Hooks().beforeLock : Hooks().underLock;
  if (std::find(list.begin(), list.end(), hook) == list.end()) list.push_back(hook);
}

std::int32_t StopImageSubSystem() {
  ImageSubSystem& s = imageSubSystem;
  if (!running.exchange(false, std::memory_order_acq_rel)) return 0;

  // From here on nothing new is made; threads that still draw find no live handle.
  RunHooks(true);
  {
    SuperBufferLock lock;
    RetireAllImages();
    RetireAllMaskObjects();
    while (!s.superBuffers.empty()) FreeSuperBuffer(&s.superBuffers.front());
    // State of the folders above, kept for one start, is dropped with this count.
    s.starts += 1;
    RunHooks(false);

    if (s.fillScratch) rt::FreeImage(s.fillScratch);
    s.fillScratch = 0;
    for (const Backend* backend : AllBackends()) backend->Stop();
    s.batchDepth = 0;
    s.driver = DriverGDI;  // the zeroed state of a fresh process
    s.debugSelectedIndex = 0;
  }
  // The lock itself stays: another thread may be about to take it, and the next start reuses it.
  return 1;
}

}  // namespace qv
