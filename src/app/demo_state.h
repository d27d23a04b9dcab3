#pragma once
// The demo's globals: the application state shared by the main thread, the frame pacing thread
// and the paint handler, plus the seams that let tests replace the clock, the random source,
// the repaint request and the process exit.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

struct BufferImage;
struct BorderImage;

// Window and gadget numbers every part of the demo uses.
enum DemoWindow : int32_t { MainWindowId = 0, SettingsWindowId = 1, DriverDialogId = 2 };
enum DemoGadget : int32_t {
  DialogPromptGadget = 0,
  GdiOptionGadget = 1,
  Direct2DOptionGadget = 2,
  Fps30Gadget = 3,
  Fps60Gadget = 4,
  BallCountGadget = 5,
  OkayGadget = 6,
  DebugUIButtonGadget = 7,
};

// One animated ball; `image` is borrowed from the state's `ballImage`.
struct Ball {
  BufferImage* image = nullptr;
  uint8_t alpha = 0;
  int32_t width = 0;
  int32_t height = 0;
  float x = 0;
  float y = 0;
  float dx = 0;
  float dy = 0;
  float speed = 0;
};

// Frame timing shared by the main thread (SetFrameRate) and the pacing thread. Every field is
// read and written whole, so neither thread ever sees half of a 64-bit value.
struct FramePacing {
  std::atomic<float> fps{0};
  std::atomic<int64_t> now{0};
  std::atomic<int64_t> lastFrame{0};
  std::atomic<int64_t> ticksPerFrame{0};
  std::atomic<int64_t> nextFrame{0};
};

struct AppState {
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  BufferImage* background = nullptr;
  BufferImage* backBuffer = nullptr;
  BufferImage* ballImage = nullptr;
  BufferImage* iconImage = nullptr;
  BufferImage* maskImages[4] = {};
  BufferImage* borderSource = nullptr;
  BorderImage* border = nullptr;
  std::string driverName;
  std::vector<Ball> balls;  // guarded by ballMutex once the pacing thread runs
  std::mutex ballMutex;
  std::string ballCountText;
  FramePacing pacing;
};

// The one instance. ResetAppState puts it back to its zeroed start (tests run several demos).
AppState& App();
void ResetAppState();

// The demo's own value for "the process ended": thrown by the test exit hook so that a test can
// observe ShutdownDemo without losing its process.
struct DemoExit {
  int code;
};

// Replaceable services. The defaults use the platform: the runtime's random integers, the
// performance counter, Sleep, RedrawWindow on the main window, the process exit and standard error.
struct DemoHooks {
  std::function<int32_t(int32_t n)> randomInt;          // 0 ... n, both ends included
  std::function<bool(int64_t* value)> queryCounter;     // false when the counter cannot be read
  std::function<bool(int64_t* value)> queryFrequency;
  std::function<void(uint32_t ms)> sleepMs;
  std::function<void()> requestRepaint;                 // repaint the main window now, if it exists
  std::function<void(int code)> exitProcess;            // must not return to the caller's code path
  std::function<void(const std::string& line)> report;  // one line for the user, on standard error
};

DemoHooks& Hooks();
// Restores every hook to its platform default.
void ResetDemoHooks();

}  // namespace qv
