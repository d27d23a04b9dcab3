/*
 * Looks the main window up by its number on each call, so callers keep no handle and need not know
 * whether it is open.
 */
#include "app/demo_windows.h"

#include "app/demo_state.h"
#include "runtime/window.h"
#include "user/user.h"

namespace qv {

void MainWindowClientSize(int32_t* width, int32_t* height) {
  if (!rt::IsWindow(MainWindowId)) return;
  *width = rt::WindowWidth(MainWindowId);
  *height = rt::WindowHeight(MainWindowId);
}

void RequestMainWindowRepaint() {
  win::HWND window = rt::WindowID(MainWindowId);
  if (window == nullptr) return;
  // RDW_NOERASE also cancels an erase requested earlier.
  win::RedrawWindow(window, nullptr, nullptr,
                    win::RDW_INVALIDATE | win::RDW_NOERASE | win::RDW_UPDATENOW | win::RDW_NOFRAME);
}

}  // namespace qv
