#pragma once
// Runs the whole demo on the headless host with a scripted user on a thread of its own, and
// writes the few pictures it needs into a folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_state.h"
#include "app/startup.h"
#include "import/import.h"
#include "runtime/png_write.h"
#include "runtime/snapshot.h"
#include "runtime/window.h"
#include "runtime/window_input.h"
#include "user/user.h"

namespace qv::testing {

constexpr uint32_t kBackgroundRGB = 0x0000C8;  // blue 200
constexpr uint32_t kBallRGB = 0x00FF00;
constexpr uint32_t kBorderRGB = 0xFF0000;

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A window snapshot pixel as 0xRRGGBB.
inline uint32_t SnapshotRGB(int window, int x, int y) {
  rt::WindowSnapshot snapshot;
  if (!rt::RenderWindowSnapshot(window, snapshot)) return 0xFFFFFFFF;
  return snapshot.At(x, y) & 0xFFFFFF;
}

inline bool SavePicture(const std::filesystem::path& path, int width, int height,
                        const std::function<uint32_t(int x, int y)>& rgba) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t value = rgba(x, y);
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = value >> 24;
      p[1] = (value >> 16) & 0xFF;
      p[2] = (value >> 8) & 0xFF;
      p[3] = value & 0xFF;
    }
  }
  return rt::SavePng(path.c_str(), width, height, pixels.data());
}

// The background (solid blue), the ball (solid green) and the border picture (a red frame 8
// pixels wide around a transparent hole) in <folder>/Icons. Icons and masks are left out on
// purpose: the demo has to run without them.
inline std::filesystem::path WriteDemoPictures() {
  static std::filesystem::path folder;
  if (!folder.empty()) return folder;
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-app-test-XXXXXX").string();
  folder = mkdtemp(pattern.data());
  // Each test runs in a process of its own, and each would leave its folder behind otherwise.
  struct RemoveAtExit {
    ~RemoveAtExit() {
      std::error_code error;
      std::filesystem::remove_all(folder, error);
    }
  };
  static RemoveAtExit removeAtExit;
  const auto icons = folder / "Icons";
  std::filesystem::create_directories(icons);
  SavePicture(icons / "background3.png", 800, 600, [](int, int) { return kBackgroundRGB << 8 | 0xFF; });
  SavePicture(icons / "boingball.png", 48, 48, [](int, int) { return kBallRGB << 8 | 0xFF; });
  SavePicture(icons / "border35__.png", 32, 32, [](int x, int y) -> uint32_t {
    const bool hole = x >= 8 && x < 24 && y >= 8 && y < 24;
    return hole ? 0 : (kBorderRGB << 8 | 0xFF);
  });
  return folder;
}

struct DemoRun {
  std::string pictureFolder;             // empty: the pictures of WriteDemoPictures
  int32_t commandLineDriver = -1;        // as `--driver` gives it; -1 shows the dialog
  std::vector<std::string>* reported = nullptr;  // collects the lines for standard error
};

// Plays `user` on a thread of its own while the demo runs here, on the test's thread, which owns
// the windows. Returns the exit code ShutdownDemo gave, or -1 when it never came.
inline int RunDemoWith(const std::function<void()>& user, const DemoRun& run = {}) {
  SetBufferImageFolder(run.pictureFolder.empty() ? WriteDemoPictures().string() : run.pictureFolder);
  ResetAppState();
  Hooks().exitProcess = [](int code) { throw DemoExit{code}; };
  if (run.reported) Hooks().report = [lines = run.reported](const std::string& line) { lines->push_back(line); };
  std::thread userThread([&] {
    user();
    // Whatever happened, let the demo end.
    if (rt::IsWindow(DriverDialogId)) rt::InjectCloseRequest(DriverDialogId);
    if (rt::IsWindow(SettingsWindowId)) rt::InjectCloseRequest(SettingsWindowId);
  });
  int code = -1;
  try {
    DemoMain(run.commandLineDriver);
  } catch (const DemoExit& exit) {
    code = exit.code;
  }
  userThread.join();
  ResetDemoHooks();
  return code;
}

// The screen position of a client point of `window`.
inline win::POINT ClientToScreenPoint(int window, int x, int y) {
  win::POINT point{x, y};
  win::ClientToScreen(rt::WindowID(window), &point);
  return point;
}

}  // namespace qv::testing
