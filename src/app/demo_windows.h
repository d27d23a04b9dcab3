#pragma once
// Small helpers over the demo's main window that several parts of the demo share.
#include <cstdint>

namespace qv {

// Writes the main window's client size when the window exists; leaves the values alone otherwise.
void MainWindowClientSize(int32_t* width, int32_t* height);

// Asks the main window to repaint its whole client area at once, without erasing; nothing happens
// when the window does not exist. Callable from any thread; it never waits for the main thread.
void RequestMainWindowRepaint();

}  // namespace qv
