// Choosing and running a window host, ending the process, and what a host reads and reports.
#include "runtime/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>  // program_invocation_short_name
#include <cstring>
#include <thread>

#include "runtime/host_choice.h"
#include "runtime/window_input.h"

namespace rt {

using namespace detail;

namespace {

// Settles once per process whether windows go to a real display or stay headless, runs the program
// accordingly, and exchanges state with an installed host. The runner and probe must be installed
// before the first ProcessHost call, because the choice is cached there. Window state is copied
// out to the host under the runtime's mutex, and the geometry it reports is written back under the
// same mutex.
HostRunner& DisplayRunner() {
  static HostRunner runner = nullptr;
  return runner;
}

DisplayProbe& DisplayHostProbe() {
  static DisplayProbe probe = nullptr;
  return probe;
}

bool Set(const char* value) { return value && *value; }

}  // namespace

HostEnvironment ReadHostEnvironment() {
  HostEnvironment env;
  env.qvHost = std::getenv("QV_HOST");
  env.display = std::getenv("DISPLAY");
  env.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  return env;
}

HostKind RequestedHost(const HostEnvironment& env) {
  // The match is exact and case-sensitive: "Headless" with DISPLAY=":0" falls through to the last
  // line and gives Display.
  if (env.qvHost && std::strcmp(env.qvHost, "headless") == 0) return HostKind::Headless;
  if (env.qvHost && std::strcmp(env.qvHost, "qt") == 0) return HostKind::Display;
  return Set(env.display) || Set(env.waylandDisplay) ? HostKind::Display : HostKind::Headless;
}

HostKind ChooseHost(const HostEnvironment& env, DisplayProbe probe, std::string& notice) {
  notice.clear();
  if (RequestedHost(env) == HostKind::Headless) return HostKind::Headless;
  std::string why;
  if (!probe) {
    why = "this build has no display host";
  } else if (probe(why)) {
    return HostKind::Display;
  }
  // Reached only when a display was requested but cannot be used, so a plain headless request
  // leaves the notice empty.
  notice = "cannot show windows (" + why + "); running on the headless host instead";
  return HostKind::Headless;
}

HostKind ProcessHost() {
  // The static initialiser runs once even when several threads arrive together, so the notice
  // cannot be printed twice. Later changes to the environment or the probe have no effect.
  static const HostKind chosen = [] {
    std::string notice;
    const HostKind kind = ChooseHost(ReadHostEnvironment(), DisplayHostProbe(), notice);
    if (!notice.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, notice.c_str());
      std::fflush(stderr);
    }
    return kind;
  }();
  return chosen;
}

int RunWithHost(int argc, char** argv, ProgramMain programMain) {
  if (!programMain) return 1;
  int code = 0;
  // A runner that returns true has already run the program, so its code is returned without
  // reaching the call below, which would run it a second time.
  if (ProcessHost() == HostKind::Display && DisplayRunner() &&
      DisplayRunner()(argc, argv, programMain, &code))
    return code;
  return programMain();
}

bool HasDisplayHost() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  return GetState().host != nullptr;
}

void ExitProgram(int code) {
  // Under either host the process ends here: Qt's windows go with it, and no static destructor
  // runs under the feet of the threads that are still working.
  std::fflush(nullptr);
  // _Exit does not flush stdio buffers, so the fflush has to come first or pending output would be
  // lost.
  std::_Exit(code);
}

namespace detail {

void SetDisplayHostRunner(HostRunner runner, DisplayProbe probe) {
  DisplayRunner() = runner;
  DisplayHostProbe() = probe;
}

void SetWindowHost(WindowHost* host) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  State& s = GetState();
  s.host = host;
  if (host)
    for (auto& [n, w] : s.windows) NotifyHost(*w, HostChangeState | HostChangeSurface);
}

bool ReadWindowModel(win::HWND hwnd, WindowModel& out) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w) return false;
  out.number = w->number;
  out.title = w->title;
  out.flags = w->flags;
  out.sticky = w->sticky;
  out.frameX = w->frameX;
  out.frameY = w->frameY;
  out.width = w->width;
  out.height = w->height;
  // Only the pointer is copied: the model shares the frame and keeps it alive after the lock is
  // released.
  out.shown = w->shown;
  out.gadgets.clear();
  for (auto& [n, g] : s.gadgets)
    if (g.window == w->number) out.gadgets.push_back(g);
  // Restores creation order, which the walk over s.gadgets does not promise.
  std::sort(out.gadgets.begin(), out.gadgets.end(),
            [](const GadgetRec& a, const GadgetRec& b) { return a.created < b.created; });
  out.statusBars.clear();
  for (auto& [n, bar] : s.statusBars)
    if (bar.window == w->number) out.statusBars.push_back(bar);
  return true;
}

void ReportWindowGeometry(win::HWND hwnd, int frameX, int frameY, int frameW, int frameH,
                          int clientScreenX, int clientScreenY) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w) return;
  const bool moved = frameX != w->frameX || frameY != w->frameY;
  w->frameX = frameX;
  w->frameY = frameY;
  w->clientDX = clientScreenX - frameX;
  w->clientDY = clientScreenY - frameY;
  // What the frame adds around the client area: a frame 816 wide around a client 800 wide gives
  // 16. The clamp covers a report that lags behind a client already made larger.
  w->frameExtraW = std::max(frameW - w->width, 0);
  w->frameExtraH = std::max(frameH - w->height, 0);
  if (moved) {
    QueueItem move;
    move.message = win::WM_MOVE;
    // The message carries the client origin, though only a change of frame position triggers it.
    // The uint16_t casts keep a negative x such as -8 (0xFFF8) from sign-extending over the y
    // half.
    move.lParam = win::LPARAM(uint16_t(clientScreenX)) | (win::LPARAM(uint16_t(clientScreenY)) << 16);
    PostItem(*w, move);
  }
}

void ReportCursorPos(int x, int y) { InjectMouseMove(x, y); }

void ReportScreenSize(int width, int height) { ReportScreenGeometry(width, height, 0, 0, width, height); }

void ReportScreenGeometry(int width, int height, int workX, int workY, int workW, int workH) {
  if (width < 1 || height < 1) return;
  // An empty work area becomes the whole screen, whereas an empty screen size is ignored above and
  // leaves the earlier values standing.
  if (workW < 1 || workH < 1) workX = 0, workY = 0, workW = width, workH = height;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  State& s = GetState();
  s.screenW = width;
  s.screenH = height;
  s.workX = workX;
  s.workY = workY;
  s.workW = workW;
  s.workH = workH;
}

}  // namespace detail

}  // namespace rt
