// Opening and closing windows, their geometry, titles and stacking.
#include <algorithm>

#include "runtime/window_state.h"

namespace rt {

using namespace detail;

namespace {

// The system menu, minimize and maximize boxes sit on a title bar, so any one of them brings a
// caption even without WindowCaption.
bool HasCaption(uint32_t flags) {
  return flags & (WindowCaption | WindowSystemMenu | WindowMinimizeBox | WindowMaximizeBox);
}

// Derives the client area's offset within the frame and the frame's extra size from the flags. A
// captioned window of fixed size has clientDY = kBorderFixed + kCaptionHeight and frameExtraH = 2
// * kBorderFixed + kCaptionHeight; with neither caption nor sizing border everything is 0.
void SetDecoration(WindowRec& w) {
  const bool caption = HasCaption(w.flags);
  const int border = (w.flags & WindowSizingBorder) ? kBorderSizing : caption ? kBorderFixed : 0;
  w.clientDX = border;
  w.clientDY = border + (caption ? kCaptionHeight : 0);
  w.frameExtraW = 2 * border;
  w.frameExtraH = w.clientDY + border;
}

bool SizeOk(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxWindowSide && height <= kMaxWindowSide;
}

}  // namespace

int OpenWindow(int window, int x, int y, int width, int height, const std::string& title,
               uint32_t flags) {
  // AnyNumber is -1, so this refuses numbers below it and lets both AnyNumber and ordinary numbers
  // through.
  if (!SizeOk(width, height) || window < AnyNumber) return -1;
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto w = std::make_unique<WindowRec>();
  w->title = title;
  w->flags = flags;
  SetDecoration(*w);
  // Made before an open window of the same number is touched, so a failure here leaves that window
  // as it was.
  if (!MakeSurface(*w, width, height)) return -1;
  const int frameW = width + w->frameExtraW, frameH = height + w->frameExtraH;
  if (flags & WindowCentered) {
    x = s.workX + (s.workW - frameW) / 2;
    y = s.workY + (s.workH - frameH) / 2;
  }
  // A window opens on the screen: where it does not fit (a scaled desktop, a small screen) it
  // is moved in from the right and bottom, and a window larger than the work area keeps its
  // title bar and left edge in view.
  x = std::max(s.workX, std::min(x, s.workX + s.workW - frameW));
  // With a work area from 0 to 1000, a frame 300 high asked for at 900 moves to min(900, 700) =
  // 700. One 1200 high gives min(900, -200) = -200, which the outer max raises to 0.
  y = std::max(s.workY, std::min(y, s.workY + s.workH - frameH));
  w->frameX = x;
  w->frameY = y;
  if (window == AnyNumber) {
    window = PickNumber(s.windows, s.nextAnyWindow);
  } else if (WindowRec* old = FindWindow(window)) {
    // The old record is torn down while it still exists; erasing the map entry comes after that.
    DestroyWindowLocked(*old);
    s.windows.erase(window);
  }
  w->number = window;
  // Handles are made from the serial, not the number, so a window reopened under the same number
  // gets a different handle.
  w->serial = s.nextSerial++;
  w->queue = QueueOfThisThread();
  w->queue->windows++;
  // Taken before the move below, which leaves `w` null; the record itself stays at the same
  // address.
  WindowRec& rec = *w;
  s.bySerial[rec.serial] = &rec;
  s.windows[window] = std::move(w);
  CurrentGadgetList() = window;
  Invalidate(rec, nullptr, true);
  NotifyHost(rec, HostChangeState);
  PublishSurface(rec);
  return window;
}

void CloseWindow(int window) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (WindowRec* w = FindWindow(window)) {
    DestroyWindowLocked(*w);
    s.windows.erase(window);
  }
}

bool IsWindow(int window) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  return FindWindow(window) != nullptr;
}

win::HWND WindowID(int window) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindWindow(window);
  return w ? HandleOf(w->serial) : nullptr;
}

// Reverse of WindowID().
int WindowNumber(win::HWND hwnd) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindByHandle(hwnd);
  return w ? w->number : -1;
}

namespace {
// Runs `f` on the window's record under the state mutex, or returns `none` for an unknown number.
// `f` must not call a public function that takes the mutex again, since std::mutex is not
// recursive; it uses the helpers that expect the lock to be held.
template <class F>
auto WithWindow(int window, F f, decltype(f(std::declval<WindowRec&>())) none) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindWindow(window);
  return w ? f(*w) : none;
}
}  // namespace

// Position getters report the frame, size getters the client area, so adding WindowX() and
// WindowWidth() does not give the frame's right edge when there are borders.
int WindowX(int window) { return WithWindow(window, [](WindowRec& w) { return w.frameX; }, 0); }
int WindowY(int window) { return WithWindow(window, [](WindowRec& w) { return w.frameY; }, 0); }
int WindowWidth(int window) { return WithWindow(window, [](WindowRec& w) { return w.width; }, 0); }
int WindowHeight(int window) { return WithWindow(window, [](WindowRec& w) { return w.height; }, 0); }

bool ResizeWindow(int window, int x, int y, int width, int height) {
  return WithWindow(
      window,
      [&](WindowRec& w) {
        if (width < 1) width = w.width;
        if (height < 1) height = w.height;
        // Checked before anything changes, so a refused size also leaves the position alone.
        // Values below 1 were replaced above, which leaves the upper limit to test.
        if (!SizeOk(width, height)) return false;
        if (x != w.frameX || y != w.frameY) {
          w.frameX = x;
          w.frameY = y;
          QueueItem move;
          move.message = win::WM_MOVE;
          // WM_MOVE carries the client area's corner, not the frame's. The uint16_t casts keep a
          // negative x out of the upper half: a client corner at (-8, 30) packs to 0x001EFFF8.
          move.lParam = win::LPARAM(uint16_t(x + w.clientDX)) | (win::LPARAM(uint16_t(y + w.clientDY)) << 16);
          PostItem(w, move);
        }
        // The position above is stored at once, but the size may wait for the owner; until then
        // WindowWidth() and WindowHeight() report the old one.
        if (width != w.width || height != w.height) RequestClientSize(w, width, height);
        NotifyHost(w, HostChangeState);
        return true;
      },
      false);
}

bool SetWindowTitle(int window, const std::string& title) {
  return WithWindow(
      window,
      [&](WindowRec& w) {
        w.title = title;
        NotifyHost(w, HostChangeState);
        return true;
      },
      false);
}

std::string GetWindowTitle(int window) {
  return WithWindow(window, [](WindowRec& w) { return w.title; }, std::string());
}

bool StickyWindow(int window, bool sticky) {
  return WithWindow(
      window,
      [&](WindowRec& w) {
        w.sticky = sticky;
        NotifyHost(w, HostChangeState);
        return true;
      },
      false);
}

bool IsStickyWindow(int window) {
  return WithWindow(window, [](WindowRec& w) { return w.sticky; }, false);
}

int ScreenWidth() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  return GetState().screenW;
}

int ScreenHeight() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  return GetState().screenH;
}

namespace detail {

// The caller holds the state mutex. WM_SIZE is queued even when the size was applied here, so the
// window's callback can still learn of it.
void RequestClientSize(WindowRec& w, int width, int height) {
  // The surface belongs to the owner's drawing: the owner applies the new size when it takes the
  // WM_SIZE, unless the caller is the owner and is not painting.
  if (w.queue->owner == std::this_thread::get_id() && !w.painting) ApplyClientSize(w, width, height);
  QueueItem size;
  size.message = win::WM_SIZE;
  // 640 x 480 packs to 0x01E00280, width in the low half.
  size.lParam = win::LPARAM(uint16_t(width)) | (win::LPARAM(uint16_t(height)) << 16);
  PostItem(w, size);
}

// An unchanged size returns early, so applying the same size twice neither rebuilds the surface
// nor erases it. If the new surface cannot be made, no repaint, host notice or publication
// follows.
bool ApplyClientSize(WindowRec& w, int width, int height) {
  if (width == w.width && height == w.height) return true;
  if (!MakeSurface(w, width, height)) return false;
  Invalidate(w, nullptr, true);
  NotifyHost(w, HostChangeState);
  PublishSurface(w);
  return true;
}

}  // namespace detail

}  // namespace rt
