/*
 * Composes each demo frame in the back buffer and copies it to the window on WM_PAINT. Compose
 * takes the mouse position from a callable, so ComposeDemoFrame, with given coordinates, and the
 * window callback, with the real cursor, run the same drawing steps.
 */
#include "app/main_window.h"

#include <mutex>

#include "app/demo_state.h"
#include "border/border.h"
#include "geometry/round.h"
#include "imagecore/imagecore.h"
#include "runtime/window.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

void DrawBalls(AppState& app) {
  // Held for the whole loop, so the pacing thread cannot move balls between two draws of one
  // frame.
  std::lock_guard<std::mutex> lock(app.ballMutex);
  for (const Ball& ball : app.balls) {
    DrawBufferImageStretched(ball.image, 0, 0, -1, -1, app.backBuffer, geo::RoundToInt32(ball.x),
                             geo::RoundToInt32(ball.y), -1, -1, ball.alpha);
  }
}

// The frame's steps in order; the mouse is read after the background is in place.
template <class Mouse>
void Compose(Mouse mouse) {
  AppState& app = App();
  BeginBufferDraw();
  DrawBufferImage(app.background, 0, 0, app.windowWidth, app.windowHeight, app.backBuffer, 0, 0);
  DrawBalls(app);
  const win::POINT at = mouse();
  DrawBorderImage(app.backBuffer, app.border, 0, 0, at.x, at.y, 255);
  EndBufferDraw();
}

}  // namespace

void ComposeDemoFrame(int mouseX, int mouseY) {
  Compose([&] { return win::POINT{mouseX, mouseY}; });
}

win::LRESULT MainWindowCallback(win::HWND window, win::UINT message, win::WPARAM /*wParam*/,
                                win::LPARAM /*lParam*/) {
  // Nonzero reports the background as erased, so nothing is cleared before the finished frame is
  // copied over it.
  if (message == win::WM_ERASEBKGND) return 1;
  if (message != win::WM_PAINT) return rt::ProcessDefault;

  Compose([window] {
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    win::ScreenToClient(window, &mouse);
    return mouse;
  });

  win::PAINTSTRUCT paint{};
  win::HDC dc = win::BeginPaint(window, &paint);
  // EndPaint belongs only to a BeginPaint that succeeded.
  if (dc != nullptr) {
    DrawBufferImageToDC(App().backBuffer, dc);
    win::EndPaint(window, &paint);
  }
  return 0;
}

}  // namespace qv
