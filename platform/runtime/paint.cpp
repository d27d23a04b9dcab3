// The paint protocol of the runtime's windows, behind win::BeginPaint / EndPaint and the default
// paint of a window whose callback leaves WM_PAINT to the runtime.
#include <thread>

#include "runtime/window_state.h"

namespace rt::detail {

using namespace win;

namespace {
bool IsOwner(const WindowRec& w) { return w.queue->owner == std::this_thread::get_id(); }
}  // namespace

win::HDC BeginWindowPaint(win::HWND hwnd, win::RECT* area, bool* eraseLeft) {
  *area = win::RECT{0, 0, 0, 0};
  *eraseLeft = false;
  State& s = GetState();
  std::unique_lock<std::mutex> lock(s.mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w || !IsOwner(*w) || w->painting || !w->surface) return nullptr;
  const RECT nothing{0, 0, 0, 0};
  if (!PrepareSurfaceForPaint(*w, w->invalid ? w->update : nothing)) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  HGDIOBJ old = SelectObject(dc, w->surface->bitmap);
  if (!old) {
    DeleteDC(dc);
    return nullptr;
  }
  w->painting = true;
  w->beganPaint = true;
  w->paintDC = dc;
  w->paintOld = old;
  if (w->invalid) *area = w->update;
  const bool needErase = w->invalid && w->erase;
  w->invalid = w->erase = false;  // requests from now on bring another paint
  const rt::WindowCallback cb = w->callback;
  if (!needErase) return dc;
  LRESULT r = rt::ProcessDefault;
  if (cb) {
    lock.unlock();
    r = cb(hwnd, WM_ERASEBKGND, WPARAM(dc), 0);
    lock.lock();
  }
  if (r == rt::ProcessDefault) {
    if (WindowRec* again = FindByHandle(hwnd)) EraseSurface(*again, *area);
  } else if (r == 0) {
    *eraseLeft = true;  // the handler left the background for the painter
  }
  return dc;
}

bool EndWindowPaint(win::HWND hwnd, win::HDC dc) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w || !w->painting || dc != w->paintDC || !IsOwner(*w)) return false;
  SelectObject(w->paintDC, w->paintOld);
  DeleteDC(w->paintDC);
  w->paintDC = nullptr;
  w->paintOld = nullptr;
  w->painting = false;
  PublishSurface(*w);
  return true;
}

}  // namespace rt::detail
