/*
 * Loads the demo's pictures into the shared AppState, opens the main and settings windows, fills
 * the ball list and runs the event loop on the calling thread while pacingThread runs
 * FramePacingThread. Gadget events go through HandleGadgetEvent, which sets the frame rate, opens
 * the debug UI or passes the field's text to ApplyBallCountText. The ball list is replaced only
 * under ballMutex, because painting reads it under the same lock.
 */
#include "app/run_demo.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/balls.h"
#include "app/demo_state.h"
#include "app/frame_pacing.h"
#include "app/main_window.h"
#include "border/border.h"
#include "debugui/debugui.h"
#include "imagecore/backend.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "runtime/runtime_util.h"
#include "runtime/window.h"

namespace qv {
namespace {

constexpr int32_t kMaxBalls = 10000;
// Must agree with the "10" put into the ball count field and into ballCountText, or the field
// shows a wrong count until it is edited.
constexpr int32_t kStartBalls = 10;

std::thread pacingThread;
std::atomic<bool> stopPacing{false};

// Remembers the first picture that did not load, so that a missing picture folder is named once
// instead of leaving the user with a black window and no hint.
class PictureLoader {
 public:
  BufferImage* Load(const char* name, int32_t width, int32_t height) {
    BufferImage* image = LoadBufferImage(name, width, height, 0);
    // A failed load still returns null to the caller; only the first failing name is kept.
    if (!image && firstMissing_.empty()) firstMissing_ = name;
    return image;
  }

  void ReportMissing() const {
    if (firstMissing_.empty()) return;
    // Where the loader looked: the image folder prefix and the picture's own folder, from here.
    std::string path = imageSubSystem.imageFolder + firstMissing_;
    // Where a backslash is no path separator, parent_path would take "Icons\background3.png" for a
    // single file name and lose the "Icons" folder.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code error;
    std::filesystem::path searched = std::filesystem::absolute(path, error).parent_path();
    Hooks().report("pictures are missing: searched " + searched.lexically_normal().string() +
                   ", and the first that could not be loaded is " + firstMissing_);
  }

 private:
  std::string firstMissing_;
};

void LoadDemoPictures() {
  AppState& app = App();
  PictureLoader pictures;
  app.background = pictures.Load("Icons\\background3.png", 800, 600);
  app.backBuffer = CreateBufferImage(800, 600);
  app.ballImage = pictures.Load("Icons\\boingball.png", 0, 0);

  app.iconImage = pictures.Load("Icons\\Office Icons\\00004.ico", 160, 160);
  static const char* const kSmallIcons[] = {
      "Icons\\Office Icons\\02358.ico", "Icons\\Office Icons\\01709.ico",
      "Icons\\Office Icons\\02059.ico", "Icons\\Office Icons\\00931.ico",
      "Icons\\Office Icons\\06717.ico", "Icons\\Office Icons\\02039.ico",
  };
  // The icons stay in the SuperBuffers on purpose: the debug UI shows them there.
  for (const char* name : kSmallIcons) app.iconImage = pictures.Load(name, 16, 16);

  static const char* const kMasks[] = {
      "Icons\\backgroundMask3.png", "Icons\\backgroundMask.png",
      "Icons\\backgroundMask4.png", "Icons\\backgroundMask5.png",
  };
  for (int i = 0; i < 4; ++i) app.maskImages[i] = pictures.Load(kMasks[i], 0, 0);

  app.borderSource = AutoCropBufferImage(pictures.Load("Icons\\border35__.png", 0, 0));
  app.border = CreateBorderImage(app.borderSource, 0, nullptr, nullptr, 0);
  pictures.ReportMissing();
}

void OpenDemoWindows() {
  AppState& app = App();
  rt::OpenWindow(MainWindowId, 0, 0, app.windowWidth, app.windowHeight,
                 "Quorvane New Image Sub-System Tech Demo: Rendering with " + app.driverName,
                 rt::WindowCaption | rt::WindowSystemMenu | rt::WindowMinimizeBox | rt::WindowCentered);

  // Read back from the open main window, since centering decides its real position. With a
  // reported x of 100 and width of 800, the settings window starts at 683 and its 210 pixels end 7
  // short of the right edge.
  const int settingsX = rt::WindowX(MainWindowId) + rt::WindowWidth(MainWindowId) - 217;
  const int settingsY = rt::WindowY(MainWindowId) + 29;
  rt::OpenWindow(SettingsWindowId, settingsX, settingsY, 210, 100, "Settings",
                 rt::WindowCaption | rt::WindowSystemMenu | rt::WindowMinimizeBox);
  rt::StickyWindow(SettingsWindowId, true);

  // Rows laid out from a cursor at (5, 5), 30 pixels apart; labels sit two pixels lower.
  int y = 5;
  rt::TextGadget(rt::AnyNumber, 5, y + 2, 80, 20, "Frame Rate:");
  rt::OptionGadget(Fps30Gadget, 75, y, 50, 20, "30 fps");
  rt::OptionGadget(Fps60Gadget, 125, y, 50, 20, "60 fps");
  rt::SetGadgetState(Fps30Gadget, 1);
  y += 30;
  rt::TextGadget(rt::AnyNumber, 5, y + 2, 100, 20, "Number of Balls:");
  rt::StringGadget(BallCountGadget, 105, y, 100, 20, "10", rt::StringNumeric);
  y += 30;
  rt::ButtonGadget(DebugUIButtonGadget, 5, y, 200, 30, "View SuperBuffer Debug UI");
}

void HandleGadgetEvent(int gadget) {
  switch (gadget) {
    case Fps30Gadget:
      // Acts only while the option is on, so an event from a deselected option leaves the rate
      // alone.
      if (rt::GetGadgetState(Fps30Gadget)) SetFrameRate(30.0f);
      break;
    case Fps60Gadget:
      if (rt::GetGadgetState(Fps60Gadget)) SetFrameRate(60.0f);
      break;
    case BallCountGadget:
      ApplyBallCountText(rt::GetGadgetText(BallCountGadget));
      break;
    case DebugUIButtonGadget:
      ShowSuperBufferDebugUI();
      break;
    default:
      break;
  }
}

}  // namespace

void ApplyBallCountText(const std::string& text) {
  AppState& app = App();
  // Compares text, not numbers: different text that reads as the same number still replaces every
  // ball.
  if (text == app.ballCountText) return;
  int32_t n = rt::Val(text.c_str());
  if (n < 0) n = 0;
  if (n > kMaxBalls) {
    n = kMaxBalls;
    rt::SetGadgetText(BallCountGadget, "10000");
  }
  {
    // Held across clear and refill, so no frame shows a half-filled list. AddRandomBall runs with
    // the lock held and must not take this non-recursive mutex itself.
    std::lock_guard<std::mutex> lock(app.ballMutex);
    app.balls.clear();
    for (int32_t i = 0; i < n; ++i) AddRandomBall();
  }
  // Keeps the text as passed in, not the clamped number: after "20000" this holds "20000" although
  // the field shows "10000".
  app.ballCountText = text;
}

void RunDemo() {
  AppState& app = App();
  app.windowWidth = 800;
  app.windowHeight = 600;
  LoadDemoPictures();
  // Needed before OpenDemoWindows, which puts the name into the main window's title.
  app.driverName = CurrentBackend().Name();

  OpenDemoWindows();

  {
    std::lock_guard<std::mutex> lock(app.ballMutex);
    app.balls.clear();
    app.pacing.fps = 30.0f;
    app.ballCountText = "10";
    for (int32_t i = 0; i < kStartBalls; ++i) AddRandomBall();
  }

  rt::SetWindowCallback(MainWindowCallback, MainWindowId);

  // Assigning to a joinable std::thread terminates the process, so an earlier thread is joined
  // first. The flag is cleared only afterwards, because stopping sets it.
  StopDemoThreads();
  stopPacing = false;
  pacingThread = std::thread(FramePacingThread, &stopPacing);

  for (;;) {
    const int event = rt::WaitWindowEvent();
    if (event == rt::Event_Gadget) {
      HandleGadgetEvent(rt::EventGadget());
    } else if (event == rt::Event_CloseWindow) {
      // A close event from another window, such as a debug UI one, does not end the loop. After
      // the break the pacing thread is still running; ShutdownDemo stops it.
      const int window = rt::EventWindow();
      if (window == MainWindowId || window == SettingsWindowId) break;
    } else if (event == rt::Event_None && !rt::IsWindow(MainWindowId) &&
               !rt::IsWindow(SettingsWindowId)) {
      break;  // both windows gone: nothing left to wait for
    }
  }
}

void StopDemoThreads() {
  // Makes the call harmless when no thread was started, as when the driver dialog is closed, or
  // when it was already joined.
  if (!pacingThread.joinable()) return;
  stopPacing = true;
  pacingThread.join();
}

}  // namespace qv
