/*
 * Holds the shared state and the replaceable services in function-local statics, which are built
 * on first use and so do not depend on initialization order between source files. The reset
 * functions change these objects in place, so references already handed out stay valid.
 */
#include "app/demo_state.h"

#include <cstdio>

#include "app/demo_windows.h"
#include "runtime/runtime_util.h"
#include "runtime/window.h"
#include "kernel/kernel.h"

namespace qv {

AppState& App() {
  static AppState state;
  return state;
}

// Fields are cleared one by one because the mutex and the atomics make AppState impossible to
// assign as a whole. The picture pointers are only set to null; the images are not released here.
void ResetAppState() {
  AppState& app = App();
  std::lock_guard<std::mutex> lock(app.ballMutex);
  app.windowWidth = 0;
  app.windowHeight = 0;
  app.background = nullptr;
  app.backBuffer = nullptr;
  app.ballImage = nullptr;
  app.iconImage = nullptr;
  for (BufferImage*& mask : app.maskImages) mask = nullptr;
  app.borderSource = nullptr;
  app.border = nullptr;
  app.driverName.clear();
  app.balls.clear();
  app.ballCountText.clear();
  app.pacing.fps = 0;
  app.pacing.now = 0;
  // Zero makes the next RunFramePacingPass act as a first pass and read the clock afresh.
  app.pacing.lastFrame = 0;
  app.pacing.ticksPerFrame = 0;
  app.pacing.nextFrame = 0;
}

namespace {

DemoHooks DefaultHooks() {
  DemoHooks hooks;
  hooks.randomInt = [](int32_t n) { return static_cast<int32_t>(rt::Random(n)); };
  hooks.queryCounter = [](int64_t* value) {
    win::LARGE_INTEGER counter{};
    // On failure the caller's value stays untouched, so callers initialize it before the call.
    if (!win::QueryPerformanceCounter(&counter)) return false;
    *value = counter.QuadPart;
    return true;
  };
  hooks.queryFrequency = [](int64_t* value) {
    win::LARGE_INTEGER frequency{};
    if (!win::QueryPerformanceFrequency(&frequency)) return false;
    *value = frequency.QuadPart;
    return true;
  };
  hooks.sleepMs = [](uint32_t ms) { win::Sleep(ms); };
  hooks.requestRepaint = [] { RequestMainWindowRepaint(); };
  hooks.exitProcess = [](int code) { rt::ExitProgram(code); };
  hooks.report = [](const std::string& line) {
    std::fprintf(stderr, "quorvane-demo: %s\n", line.c_str());
    std::fflush(stderr);
  };
  return hooks;
}

}  // namespace

DemoHooks& Hooks() {
  static DemoHooks hooks = DefaultHooks();
  return hooks;
}

void ResetDemoHooks() { Hooks() = DefaultHooks(); }

}  // namespace qv
