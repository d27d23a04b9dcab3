// The memory dump window: the selected SuperBuffer's whole surface at 1:1.
#include <iterator>
#include <string>

#include "d2d/d2d.h"
#include "debugui/debugui.h"
#include "debugui/selection.h"
#include "imagecore/imagecore.h"
#include "runtime/window.h"

namespace qv {

int32_t debugShownIndex = 0;

namespace {

void PaintBuffer(const SuperBuffer& buffer, win::HDC paintDC) {
  if (imageSubSystem.driver == DriverDirect2D) {
    _D2D_BindDC(imageSubSystem.d2dTarget, paintDC, 0, 0, buffer.width, buffer.height);
    _D2D_Present(SurfaceTarget(buffer), 0, 0, static_cast<float>(buffer.width),
                 static_cast<float>(buffer.height), imageSubSystem.d2dTarget, 0, 0);
    return;
  }
  win::HGDIOBJ previous = win::SelectObject(buffer.dc, SurfaceBitmap(buffer));
  win::BitBlt(paintDC, 0, 0, buffer.width, buffer.height, buffer.dc, 0, 0, win::SRCCOPY);
  win::SelectObject(buffer.dc, previous);
}

}  // namespace

win::LRESULT MemoryDumpCallback(win::HWND /*window*/, win::UINT message, win::WPARAM /*wParam*/,
                                win::LPARAM /*lParam*/) try {
  if (message == win::WM_ERASEBKGND) return 1;
  if (message != win::WM_PAINT) return rt::ProcessDefault;

  const int dump = dumpWindow.load();
  win::PAINTSTRUCT paint{};
  win::HDC dc = win::BeginPaint(rt::WindowID(dump), &paint);
  if (dc == nullptr) return 0;
  {
    SuperBufferLock lock;
    const int32_t selected =
        ClampDebugSelection(imageSubSystem.debugSelectedIndex, imageSubSystem.superBuffers.size());
    imageSubSystem.debugSelectedIndex = selected;
    if (selected != debugShownIndex) {
      // Nothing of a larger buffer shown before may stay visible.
      const win::RECT all{0, 0, rt::WindowWidth(dump), rt::WindowHeight(dump)};
      win::FillRect(dc, &all, win::GetSysColorBrush(win::COLOR_BTNFACE));
    }
    rt::SetWindowTitle(dump, imageSubSystem.debugTexts[0] + std::to_string(selected));
    if (selected >= 0 && size_t(selected) < imageSubSystem.superBuffers.size()) {
      PaintBuffer(*std::next(imageSubSystem.superBuffers.begin(), selected), dc);
    }
    debugShownIndex = selected;
  }
  win::EndPaint(rt::WindowID(dump), &paint);
  return 0;
} catch (...) {
  return 0;
}

}  // namespace qv
