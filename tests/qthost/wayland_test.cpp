// The demo under a headless Wayland compositor (Debian's weston with its headless backend), when
// one is installed: Qt's Wayland plugin opens the windows, the main window shows the frames, and
// closing "Settings" ends the process cleanly. The demo runs in a child process of its own, so
// that its exit status and time are what a user would see.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "app/demo_fixture.h"
#include "debugui/debugui.h"
#include "qt_demo_support.h"
#include "runtime/host_choice.h"
#include "runtime/qt/qt_host.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::ChildWithText;
using qv::testing::GuiEventually;
using qv::testing::OnGui;
using qv::testing::TopLevelStartingWith;

std::string FindWeston() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "weston";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

bool PluginInstalled() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms", "/usr/lib/qt6/plugins/platforms"})
    if (fs::exists(fs::path(dir) / "libqwayland-generic.so")) return true;
  return false;
}

// Whether a compositor listens at `path`. Its socket file appears at bind, before it listens,
// and a client that connects in between is refused.
bool Accepts(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

// Waits for the child, killing it after `limit`; its exit code, -1 when it had to be killed, -2
// when it died of a signal.
int WaitForChild(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// The user's part, on the widgets: confirm the dialog, see a frame in the main window, close.
void PlayOnWayland() {
  bool wayland = false;
  OnGui([&] { wayland = QGuiApplication::platformName().startsWith("wayland"); });
  EXPECT_TRUE(wayland);
  EXPECT_TRUE(GuiEventually([] {
    return ChildWithText<QPushButton>(TopLevelStartingWith("Quorvane New Image SubSystem"), "Okay") != nullptr;
  }));
  OnGui([] {
    if (auto* okay = ChildWithText<QPushButton>(TopLevelStartingWith("Quorvane New Image SubSystem"), "Okay"))
      okay->click();
  });
  EXPECT_TRUE(GuiEventually([] {
    QWidget* main = TopLevelStartingWith("Quorvane New Image Sub-System Tech Demo: Rendering with GDI");
    if (!main || !main->windowHandle() || !main->windowHandle()->isExposed()) return false;
    const QImage img = main->grab().toImage();
    return img.width() >= 800 && (img.pixel(img.width() / 2, img.height() * 5 / 6) & 0xFFFFFF) == qv::testing::kBackgroundRGB;
  }));
  OnGui([] {
    if (QWidget* settings = TopLevelStartingWith("Settings")) settings->close();
  });
}

int DemoOnWayland() {
  const int code = qv::testing::RunDemoWith(PlayOnWayland);
  qv::CloseSuperBufferDebugUI();
  return code == 0 && !::testing::Test::HasFailure() ? 0 : 1;
}

TEST(QtHostWayland, TheDemoOpensItsWindowsUnderAHeadlessCompositorAndEndsCleanly) {
  const std::string weston = FindWeston();
  if (weston.empty()) GTEST_SKIP() << "weston is not installed";
  if (!PluginInstalled()) GTEST_SKIP() << "Qt's Wayland plugin (qt6-wayland) is not installed";

  std::string pattern = (fs::temp_directory_path() / "qv-wayland-XXXXXX").string();
  const fs::path runtimeDir = mkdtemp(pattern.data());  // 0700, as Wayland wants
  const std::string socket = "qv-test-" + std::to_string(getpid());
  const fs::path log = runtimeDir / "weston.log";
  // Made here, so the child uses this process's folder, which goes when this process ends.
  qv::testing::WriteDemoPictures();
  const pid_t compositor = fork();
  if (compositor == 0) {
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const std::string socketArg = "--socket=" + socket;
    execl(weston.c_str(), "weston", "--backend=headless-backend.so", "--use-pixman", "--idle-time=0",
          socketArg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(compositor, 0);
  const bool up = qv::testing::WaitUntil([&] { return Accepts(runtimeDir / socket); }, 10000);

  int code = -3;
  if (up) {
    const pid_t demo = fork();
    if (demo == 0) {
      setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
      setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("QT_QPA_PLATFORM");
      // The same decision the demo program takes: a Wayland display alone sends Qt there.
      rt::UseQtHost();
      if (rt::ProcessHost() != rt::HostKind::Display) _exit(3);
      static char arg0[] = "quorvane-demo";
      char* argv[] = {arg0, nullptr};
      const int result = rt::RunUnderQtHost(1, argv, DemoOnWayland);
      std::fflush(nullptr);
      _exit(result);
    }
    code = WaitForChild(demo, std::chrono::seconds(60));
  }
  kill(compositor, SIGTERM);
  WaitForChild(compositor, std::chrono::seconds(10));
  if (!up || code != 0) {
    std::ifstream in(log);
    std::cerr << "weston's output:\n" << in.rdbuf() << "\n";
  }
  std::error_code ignored;
  fs::remove_all(runtimeDir, ignored);

  ASSERT_TRUE(up) << "weston did not open its socket";
  EXPECT_EQ(code, 0) << "3: not sent to Qt; 1: a check failed or the demo did not end with 0; -1: hung; -2: crashed";
}

}  // namespace
