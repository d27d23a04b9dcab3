// The memory dump window: the selected SuperBuffer's whole surface at 1:1.
#include <iterator>
#include <string>

#include "debugui/debugui.h"
#include "debugui/selection.h"
#include "geometry/rect.h"
#include "imagecore/backend.h"
#include "imagecore/imagecore.h"
#include "runtime/window.h"

namespace qv {

// Answers the dump window's erase and paint messages. Each WM_PAINT clamps the shared selection,
// clears the old picture if the index changed, and has the buffer's own backend draw it. This
// index is the one painted last, kept to detect that change.
int32_t debugShownIndex = 0;

win::LRESULT MemoryDumpCallback(win::HWND /*window*/, win::UINT message, win::WPARAM /*wParam*/,
                                win::LPARAM /*lParam*/) try {
  // Nonzero tells Windows the background is already erased, so periodic redraws do not flicker.
  if (message == win::WM_ERASEBKGND) return 1;
  if (message != win::WM_PAINT) return rt::ProcessDefault;

  const int dump = dumpWindow.load();
  win::PAINTSTRUCT paint{};
  win::HDC dc = win::BeginPaint(rt::WindowID(dump), &paint);
  if (dc == nullptr) return 0;
  {
    // Held until Present returns, so the buffer cannot be freed while it is drawn.
    SuperBufferLock lock;
    // With 3 buffers left, a selection of 5 becomes 2.
    const int32_t selected =
        ClampDebugSelection(imageSubSystem.debugSelectedIndex, imageSubSystem.superBuffers.size());
    imageSubSystem.debugSelectedIndex = selected;
    if (selected != debugShownIndex) {
      // Nothing of a larger buffer shown before may stay visible.
      const win::RECT all{0, 0, rt::WindowWidth(dump), rt::WindowHeight(dump)};
      win::FillRect(dc, &all, win::GetSysColorBrush(win::COLOR_BTNFACE));
    }
    rt::SetWindowTitle(dump, imageSubSystem.debugTexts[0] + std::to_string(selected));
    // With no buffers, -1 and 0 both fail here.
    if (selected >= 0 && size_t(selected) < imageSubSystem.superBuffers.size()) {
      const SuperBuffer& buffer = *std::next(imageSubSystem.superBuffers.begin(), selected);
      BackendOf(buffer).Present(buffer, geo::Rect{0, 0, buffer.width, buffer.height}, dc);
    }
    debugShownIndex = selected;
  }
  win::EndPaint(rt::WindowID(dump), &paint);
  return 0;
} catch (...) {
  return 0;
}

}  // namespace qv
