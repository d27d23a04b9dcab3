#include "app/scripted_session.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/demo_state.h"
#include "debugui/debugui.h"
#include "runtime/snapshot.h"
#include "runtime/window.h"
#include "runtime/window_input.h"
#include "user/user.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Lets a few frames go by so that the window shows the latest state.
void LetFramesPass(int window) {
  std::this_thread::sleep_for(150ms);
  rt::WaitWindowIdle(window, 1000);
}

// Whatever went wrong, the demo must not wait for a user who is not there.
void EndDemo(const char* why) {
  std::fprintf(stderr, "quorvane-demo: the scripted session stopped early: %s\n", why);
  std::fflush(stderr);
  if (rt::IsWindow(DriverDialogId)) rt::InjectCloseRequest(DriverDialogId);
  if (rt::IsWindow(SettingsWindowId)) rt::InjectCloseRequest(SettingsWindowId);
}

void PlaySession(const std::string& folder) {
  // The dialog does not open when the driver came from the command line.
  const auto dialogOrDemo = [] {
    return (rt::IsGadget(OkayGadget) && rt::IsWindow(DriverDialogId)) || rt::IsGadget(DebugUIButtonGadget);
  };
  if (!WaitFor(dialogOrDemo, 10s)) return EndDemo("no driver dialog and no demo windows appeared");
  const bool sawDialog = rt::IsWindow(DriverDialogId);
  if (sawDialog) {
    rt::WaitWindowIdle(DriverDialogId, 1000);
    rt::SaveWindowSnapshot(DriverDialogId, folder + "/driver-dialog.png");
    rt::InjectGadgetClick(OkayGadget);
  }

  if (!WaitFor([] { return rt::IsGadget(DebugUIButtonGadget); }, 20s))
    return EndDemo("the demo windows did not appear");
  LetFramesPass(MainWindowId);

  // The mouse sweeps across the middle of the main window; the border's bar follows its x.
  win::POINT origin{0, 0};
  win::ClientToScreen(rt::WindowID(MainWindowId), &origin);
  for (int x = 0; x <= 800; x += 20) {
    rt::InjectMouseMove(origin.x + x, origin.y + 300);
    std::this_thread::sleep_for(20ms);
    if (x == 400) {
      LetFramesPass(MainWindowId);
      rt::SaveWindowSnapshot(MainWindowId, folder + "/main-mouse-400.png");
    }
  }
  rt::InjectMouseMove(origin.x + 600, origin.y + 200);

  rt::InjectGadgetClick(Fps60Gadget);
  rt::InjectGadgetText(BallCountGadget, "50");
  LetFramesPass(MainWindowId);

  rt::InjectGadgetClick(DebugUIButtonGadget);
  if (WaitFor([] { return rt::IsGadget(listGadget.load()) && rt::CountGadgetItems(listGadget.load()) > 1; },
              10s)) {
    rt::InjectItemSelect(listGadget.load(), 1);
    // One table refresh (100 ms) and one dump repaint (200 ms) pick the selection up.
    std::this_thread::sleep_for(600ms);
    rt::WaitWindowIdle(dumpWindow.load(), 1000);
  }
  LetFramesPass(MainWindowId);

  // Each picture is named after its window.
  const std::pair<int, const char*> windows[] = {
      {MainWindowId, "main.png"},
      {SettingsWindowId, "settings.png"},
      {listWindow.load(), "superbuffer-list.png"},
      {dumpWindow.load(), "superbuffer-dump.png"},
  };
  std::string written = sawDialog ? "driver-dialog.png, main-mouse-400.png" : "main-mouse-400.png";
  for (const auto& [window, name] : windows)
    if (rt::SaveWindowSnapshot(window, folder + "/" + name)) written += std::string(", ") + name;
  std::printf("quorvane-demo: no display, so a scripted session ran on the headless host.\n"
              "quorvane-demo: snapshots written to %s: %s\n",
              std::filesystem::absolute(folder).c_str(), written.c_str());
  std::fflush(stdout);
  rt::InjectCloseRequest(SettingsWindowId);
}

}  // namespace

void StartScriptedSession(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::thread(PlaySession, folder).detach();
}

}  // namespace qv
