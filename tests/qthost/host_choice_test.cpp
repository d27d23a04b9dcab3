// Which host a process runs under: the one choice RunWithHost and the demo's scripted session both
// follow, and the Qt host's check that it can open the display before Qt would abort on it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/host_choice.h"
#include "runtime/qt/display_probe.h"

namespace {

using rt::HostKind;

bool DisplayOpens(std::string&) { return true; }
bool DisplayRefuses(std::string& why) {
  why = "cannot open X display \":99\"";
  return false;
}

struct ChoiceCase {
  const char* name;
  const char* qvHost;
  const char* display;
  const char* wayland;
  rt::DisplayProbe probe;
  HostKind expected;
  bool notice;  // one line saying why the headless host runs instead
};

TEST(HostChoice, FollowsTheEnvironmentAndFallsBackWhenTheDisplayCannotOpen) {
  const ChoiceCase cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, DisplayOpens, HostKind::Headless, false},
      {"display set but empty", nullptr, "", nullptr, DisplayOpens, HostKind::Headless, false},
      {"both displays empty", nullptr, "", "", DisplayOpens, HostKind::Headless, false},
      {"X display", nullptr, ":0", nullptr, DisplayOpens, HostKind::Display, false},
      {"Wayland display", nullptr, "", "wayland-0", DisplayOpens, HostKind::Display, false},
      {"unreachable display", nullptr, ":99", nullptr, DisplayRefuses, HostKind::Headless, true},
      {"forced headless with a display", "headless", ":0", nullptr, DisplayOpens, HostKind::Headless, false},
      {"forced qt without a display", "qt", nullptr, nullptr, DisplayOpens, HostKind::Display, false},
      {"forced qt, unreachable", "qt", ":99", nullptr, DisplayRefuses, HostKind::Headless, true},
      {"unknown QV_HOST is no choice", "vnc", "", nullptr, DisplayOpens, HostKind::Headless, false},
      {"display but no display host built", nullptr, ":0", nullptr, nullptr, HostKind::Headless, true},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    rt::HostEnvironment env;
    env.qvHost = c.qvHost;
    env.display = c.display;
    env.waylandDisplay = c.wayland;
    std::string notice = "stale";
    EXPECT_EQ(rt::ChooseHost(env, c.probe, notice), c.expected);
    EXPECT_EQ(!notice.empty(), c.notice) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
  }
}

TEST(HostChoice, TheNoticeSaysWhatCouldNotBeOpened) {
  rt::HostEnvironment env;
  env.display = ":99";
  std::string notice;
  rt::ChooseHost(env, DisplayRefuses, notice);
  EXPECT_NE(notice.find("\":99\""), std::string::npos) << notice;
  EXPECT_NE(notice.find("headless"), std::string::npos) << notice;
}

TEST(QtDisplayProbe, RefusesDisplaysItCannotReachAndPassesPlatformsWithoutOne) {
  std::string why;
  // No X server listens on display 987 here; Qt's xcb plugin would abort on it.
  EXPECT_FALSE(rt::qthost::CanOpenQtDisplay(nullptr, ":987", nullptr, why));
  EXPECT_NE(why.find(":987"), std::string::npos) << why;
  EXPECT_FALSE(rt::qthost::CanOpenQtDisplay("xcb", "", nullptr, why));
  EXPECT_FALSE(rt::qthost::CanOpenQtDisplay("xcb:nograb", ":987", nullptr, why));
  EXPECT_FALSE(rt::qthost::CanOpenQtDisplay("wayland", nullptr, "/nonexistent/wayland-sock", why));
  EXPECT_NE(why.find("/nonexistent/wayland-sock"), std::string::npos) << why;
  // Qt's default without an X display but with a Wayland one is Wayland.
  EXPECT_FALSE(rt::qthost::CanOpenQtDisplay(nullptr, nullptr, "/nonexistent/wayland-sock", why));
  EXPECT_TRUE(rt::qthost::CanOpenQtDisplay("offscreen", ":987", nullptr, why));
  // A Wayland display is a socket that accepts connections.
  const std::string socketPath = (std::filesystem::temp_directory_path() / ("qv-probe-" + std::to_string(getpid()))).string();
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(server, 4), 0);
  EXPECT_TRUE(rt::qthost::CanOpenQtDisplay("wayland", nullptr, socketPath.c_str(), why)) << why;
  close(server);
  unlink(socketPath.c_str());
  EXPECT_TRUE(rt::qthost::CanOpenQtDisplay("minimal", nullptr, nullptr, why));
}

}  // namespace
