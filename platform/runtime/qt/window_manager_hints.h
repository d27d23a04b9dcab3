// What the window manager is told a window may do. Qt always offers X window managers a resize
// function and a resize handle, and relies on equal minimum and maximum sizes alone, which some
// window managers answer with a maximise button that does nothing.
#pragma once

#include <cstdint>

class QWidget;

namespace rt::qthost {

// The Motif window manager hints the runtime's window flags mean: resize only with a sizing border,
// a minimise or maximise button only with its box. Both as (functions, decorations).
struct MotifHints {
  uint32_t functions = 0;
  uint32_t decorations = 0;
};
MotifHints MotifHintsFor(uint32_t runtimeFlags);

// Writes them on the widget's native X window (made if needed). Does nothing off X11.
void TellWindowManager(QWidget* window, uint32_t runtimeFlags);

}  // namespace rt::qthost
