// Win32 USER calls over the runtime's windows: painting, redraw requests, geometry, the cursor.
#include "user/user.h"

#include <algorithm>
#include <cstring>

#include "runtime/host.h"
#include "runtime/window_state.h"

namespace win {

using namespace rt::detail;

namespace {
// True on the thread that owns the window's queue. It reads the window record, so it is called
// with the state mutex held.
bool IsOwner(const WindowRec& w) { return w.queue->owner == std::this_thread::get_id(); }
}  // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  RECT area{0, 0, 0, 0};
  bool eraseLeft = false;
  // The callback may see WM_ERASEBKGND inside; ps is filled only once the paint has begun.
  HDC dc = BeginWindowPaint(hwnd, &area, &eraseLeft);
  if (!dc) return nullptr;
  std::memset(ps, 0, sizeof(*ps));
  ps->hdc = dc;
  ps->rcPaint = area;
  // TRUE tells the caller that the background still has to be erased.
  ps->fErase = eraseLeft ? TRUE : FALSE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  // The device context is taken from `ps`, so it must be the structure that BeginPaint filled.
  return EndWindowPaint(hwnd, ps->hdc) ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
  bool paintNow = false;
  {
    // The window record is used only under this lock. The lock ends before DispatchPaint, because
    // std::mutex is not recursive and a paint handler calling GetClientRect, for one, would lock
    // it again.
    std::lock_guard<std::mutex> lock(GetState().mutex);
    WindowRec* w = FindByHandle(hwnd);
    if (!w) return FALSE;
    RECT box;
    const RECT* area = rect;
    // A rectangle takes precedence over a region, and a region is reduced to its bounding box, so
    // an L-shaped one affects its whole box. With neither, the area stays null and stands for the
    // whole window.
    if (!area && rgn) {
      if (GetRgnBox(rgn, &box) == ERROR) return FALSE;
      area = &box;
    }
    // Invalidating wins when both flags are given, and RDW_NOERASE overrides RDW_ERASE.
    if (flags & RDW_INVALIDATE) {
      Invalidate(*w, area, (flags & RDW_ERASE) && !(flags & RDW_NOERASE));
    } else if (flags & RDW_VALIDATE) {
      const RECT all{0, 0, w->width, w->height};
      const RECT& v = area ? *area : all;
      // The pending area is one rectangle and is cleared whole or not at all. With 0,0,100,100
      // pending, validating 0,0,100,50 changes nothing.
      if (v.left <= w->update.left && v.top <= w->update.top && v.right >= w->update.right &&
          v.bottom >= w->update.bottom)
        w->invalid = w->erase = false;
    }
    // Tested after the changes above, so a window that was just validated is not painted.
    paintNow = (flags & (RDW_UPDATENOW | RDW_ERASENOW)) && w->invalid && IsOwner(*w);
  }
  // From another thread the owner was woken by Invalidate and paints at its next wait; this thread
  // never waits for it.
  if (paintNow) DispatchPaint(hwnd);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE);
}

BOOL UpdateWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    WindowRec* w = FindByHandle(hwnd);
    // Unlike RedrawWindow, a call from a thread that does not own the window fails. With nothing
    // to paint the call succeeds at once.
    if (!w || !IsOwner(*w)) return FALSE;
    if (!w->invalid) return TRUE;
  }
  DispatchPaint(hwnd);
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  point->x = GetState().cursorX;
  point->y = GetState().cursorY;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.cursorX = x;
  s.cursorY = y;
  // The host is told while the state mutex is held, so CursorMoved must not call back into
  // functions that lock it, such as GetCursorPos.
  if (s.host) s.host->CursorMoved(x, y);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w) return FALSE;
  // The client area starts at the frame position plus the client offset: with frameX 100 and
  // clientDX 8, screen x 150 becomes 42. ClientToScreen adds the same sum back.
  point->x -= w->frameX + w->clientDX;
  point->y -= w->frameY + w->clientDY;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w) return FALSE;
  point->x += w->frameX + w->clientDX;
  point->y += w->frameY + w->clientDY;
  return TRUE;
}

// `width` and `height` are the client size, so the frame's extra is added: frameX 100, width 640
// and frameExtraW 16 give a right edge of 756.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w) return FALSE;
  *rect = RECT{w->frameX, w->frameY, w->frameX + w->width + w->frameExtraW,
               w->frameY + w->height + w->frameExtraH};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->width, w->height};
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  return FindByHandle(hwnd) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  const int n = rt::WindowNumber(hwnd);
  // A null text sets an empty title.
  return n != -1 && rt::SetWindowTitle(n, text ? text : "") ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, char* text, int maxCount) {
  if (!text || maxCount < 1) return 0;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindByHandle(hwnd);
  if (!w) {
    text[0] = 0;
    return 0;
  }
  // One byte is kept for the closing zero: "Window" with maxCount 5 is cut to "Wind" and 4 is
  // returned.
  const size_t n = std::min(w->title.size(), size_t(maxCount - 1));
  std::memcpy(text, w->title.data(), n);
  text[n] = 0;
  return int(n);
}

int GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return rt::ScreenWidth();
  if (index == SM_CYSCREEN) return rt::ScreenHeight();
  // Any other index gives 0, which callers cannot tell from a real value of 0.
  return 0;
}

}  // namespace win
