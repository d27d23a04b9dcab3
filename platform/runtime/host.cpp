// Choosing and running a window host, ending the process, and what a host reads and reports.
#include "runtime/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "runtime/window_input.h"

namespace rt {

using namespace detail;

namespace {

HostRunner& DisplayRunner() {
  static HostRunner runner = nullptr;
  return runner;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool WantDisplayHost() {
  const char* forced = std::getenv("QV_HOST");
  if (forced && std::strcmp(forced, "headless") == 0) return false;
  if (forced && std::strcmp(forced, "qt") == 0) return true;
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

}  // namespace

int RunWithHost(int argc, char** argv, ProgramMain programMain) {
  if (!programMain) return 1;
  int code = 0;
  if (DisplayRunner() && WantDisplayHost() && DisplayRunner()(argc, argv, programMain, &code))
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
  std::_Exit(code);
}

namespace detail {

void SetDisplayHostRunner(HostRunner runner) { DisplayRunner() = runner; }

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
  out.shown = w->shown;
  out.gadgets.clear();
  for (auto& [n, g] : s.gadgets)
    if (g.window == w->number) out.gadgets.push_back(g);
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
  w->frameExtraW = std::max(frameW - w->width, 0);
  w->frameExtraH = std::max(frameH - w->height, 0);
  if (moved) {
    QueueItem move;
    move.message = win::WM_MOVE;
    move.lParam = win::LPARAM(uint16_t(clientScreenX)) | (win::LPARAM(uint16_t(clientScreenY)) << 16);
    PostItem(*w, move);
  }
}

void ReportCursorPos(int x, int y) { InjectMouseMove(x, y); }

void ReportScreenSize(int width, int height) {
  if (width < 1 || height < 1) return;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  GetState().screenW = width;
  GetState().screenH = height;
}

}  // namespace detail

}  // namespace rt
