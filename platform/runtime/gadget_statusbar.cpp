// Status bars: a strip of text fields along the bottom of a window's client area.
#include <algorithm>

#include "runtime/gadget_util.h"

namespace rt {

using namespace detail;

namespace {

// Keeps status bars in a table of the runtime's state, keyed by bar number, each with its window's
// number and parallel lists of field widths and texts. CreateStatusBar comes first, then
// AddStatusBarField for each field, and only then can StatusBarText fill it. The field calls run
// through WithStatusBar, which holds the runtime's mutex during the callback, so a callback must
// not call these functions again. Changes end with a notice to the host, which mirrors the window.
template <class F, class R>
R WithStatusBar(int statusBar, F f, R none) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  auto& bars = GetState().statusBars;
  auto it = bars.find(statusBar);
  return it == bars.end() ? none : f(it->second);
}

}  // namespace

int CreateStatusBar(int statusBar, int window) {
  if (statusBar < AnyNumber) return -1;
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  WindowRec* w = FindWindow(window);
  if (!w) return -1;
  // One bar per window, one window per bar number.
  for (auto it = s.statusBars.begin(); it != s.statusBars.end();)
    it = (it->second.window == window || it->first == statusBar) ? s.statusBars.erase(it) : std::next(it);
  // Picked before the record is made, so that the table key, the record and the return value all
  // carry the real number.
  if (statusBar == AnyNumber) statusBar = PickNumber(s.statusBars, s.nextAnyStatusBar);
  StatusBarRec& bar = s.statusBars[statusBar];
  bar.number = statusBar;
  bar.window = window;
  NotifyHost(*w, HostChangeState);
  return statusBar;
}

bool AddStatusBarField(int statusBar, int width) {
  return WithStatusBar(statusBar, [&](StatusBarRec& bar) {
    // Any negative width is stored as -1. The empty text goes in at the same time because both
    // lists share one field index.
    bar.widths.push_back(width < 0 ? -1 : width);
    bar.texts.emplace_back();
    NotifyHostOfGadget(bar.window);
    return true;
  }, false);
}

bool StatusBarText(int statusBar, int field, const std::string& text) {
  return WithStatusBar(statusBar, [&](StatusBarRec& bar) {
    if (field < 0 || field >= int(bar.texts.size())) return false;
    bar.texts[field] = text;
    NotifyHostOfGadget(bar.window);
    return true;
  }, false);
}

std::string GetStatusBarText(int statusBar, int field) {
  return WithStatusBar(statusBar, [&](StatusBarRec& bar) {
    return (field < 0 || field >= int(bar.texts.size())) ? std::string() : bar.texts[field];
  }, std::string());
}

int StatusBarHeight(int statusBar) {
  return WithStatusBar(statusBar, [](StatusBarRec&) { return kStatusBarHeight; }, 0);
}

void FreeStatusBar(int statusBar) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.statusBars.find(statusBar);
  if (it == s.statusBars.end()) return;
  // Read before the erase, which destroys the record that holds it.
  const int window = it->second.window;
  s.statusBars.erase(it);
  NotifyHostOfGadget(window);
}

}  // namespace rt
