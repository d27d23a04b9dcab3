#pragma once
// The main window's message callback: every frame is composed off screen in backBuffer and then
// presented on the window in one step.
#include "user/user.h"

namespace qv {

// WM_ERASEBKGND: 1 (every paint covers the whole client area, so the system never erases).
// WM_PAINT: background, balls (under ballMutex), the border's top row from (0, 0) to the mouse,
// then backBuffer presented on the paint DC; 0. Anything else: rt::ProcessDefault.
win::LRESULT MainWindowCallback(win::HWND window, win::UINT message, win::WPARAM wParam,
                                win::LPARAM lParam);

// Composes one frame into backBuffer as WM_PAINT does, with the mouse at client (mouseX, mouseY),
// without presenting it.
void ComposeDemoFrame(int mouseX, int mouseY);

}  // namespace qv
