// Internal: what a window host (the Qt host) sees of the runtime and tells it. The runtime keeps
// every window's state; a host mirrors it asynchronously and turns real input into the calls of
// window_input.h.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "runtime/host_choice.h"
#include "runtime/window_state.h"

namespace rt::detail {

// A copy of one window's state, taken under the runtime's lock.
struct WindowModel {
  int number = -1;
  std::string title;
  uint32_t flags = 0;
  bool sticky = false;
  int frameX = 0, frameY = 0;
  int width = 0, height = 0;
  std::vector<GadgetRec> gadgets;        // in creation order
  std::vector<StatusBarRec> statusBars;
  std::shared_ptr<ShownFrame> shown;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The window changed. Called with the runtime's lock held, from any thread: must not block nor
  // call back into the runtime. `pending` holds the HostChange bits gathered since the host last
  // took them; the runtime calls this only when they were 0, so one update per window is queued.
  virtual void WindowChanged(win::HWND hwnd, std::shared_ptr<std::atomic<int>> pending) = 0;
  // The program moved the mouse (SetCursorPos). Same rules as WindowChanged.
  virtual void CursorMoved(int /*x*/, int /*y*/) {}
};

// Installs (or with nullptr removes) the host. Existing windows are announced to it.
void SetWindowHost(WindowHost* host);
// Copies the window's state; false when the handle is stale.
bool ReadWindowModel(win::HWND hwnd, WindowModel& out);
// The host's view of geometry: where the frame and the client area really are on its screen.
void ReportWindowGeometry(win::HWND hwnd, int frameX, int frameY, int frameW, int frameH,
                          int clientScreenX, int clientScreenY);
// The real pointer position and screen size.
void ReportCursorPos(int x, int y);
void ReportScreenSize(int width, int height);
// The same, with the part of it windows may take (the screen less panels and docks), all in the
// host's own coordinates (logical pixels under a scaled desktop).
void ReportScreenGeometry(int width, int height, int workX, int workY, int workW, int workH);

// How RunWithHost starts a display host, and how the host choice (host_choice.h) learns whether it
// can open its display: both set by UseQtHost(). The runner runs the program to its end and stores
// its exit code; false when the host could not start (RunWithHost then runs the program under the
// headless host).
using HostRunner = bool (*)(int argc, char** argv, ProgramMain programMain, int* exitCode);
void SetDisplayHostRunner(HostRunner runner, DisplayProbe probe);

}  // namespace rt::detail
