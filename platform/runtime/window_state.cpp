// The runtime's window registry: handles, thread queues, host notification, invalidation and the
// client surfaces.
#include "runtime/window_state.h"

#include <pixman.h>

#include <algorithm>
#include <cstring>

#include "gdi/dib.h"
#include "runtime/host.h"

namespace rt::detail {

namespace {
// A handle is the serial shifted left with a tag in the low byte, so a small integer, a null or a
// handle of another kind is never taken for a window.
constexpr uintptr_t kHandleTag = 0x57;
}  // namespace

State& GetState() {
  static State* state = new State;  // never destroyed: threads may outlive static destruction
  return *state;
}

win::HWND HandleOf(uint32_t serial) {
  return reinterpret_cast<win::HWND>((uintptr_t(serial) << 8) | kHandleTag);
}

WindowRec* FindByHandle(win::HWND hwnd) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  if ((v & 0xFF) != kHandleTag) return nullptr;
  auto& byser = GetState().bySerial;
  auto it = byser.find(uint32_t(v >> 8));
  return it == byser.end() || uintptr_t(it->first) != (v >> 8) ? nullptr : it->second;
}

WindowRec* FindWindow(int number) {
  auto& ws = GetState().windows;
  auto it = ws.find(number);
  return it == ws.end() ? nullptr : it->second.get();
}

GadgetRec* FindGadget(int number) {
  auto& gs = GetState().gadgets;
  auto it = gs.find(number);
  return it == gs.end() ? nullptr : &it->second;
}

namespace {
// A thread's windows end with the thread, as Win32's do: nobody would serve them any more.
struct ThreadWindowsCloser {
  ~ThreadWindowsCloser() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto id = std::this_thread::get_id();
    auto q = s.queues.find(id);
    if (q == s.queues.end()) return;
    for (auto it = s.windows.begin(); it != s.windows.end();) {
      if (it->second->queue == q->second) {
        DestroyWindowLocked(*it->second);
        it = s.windows.erase(it);
      } else {
        ++it;
      }
    }
    FreeDeadSurfaces(*q->second);
    s.queues.erase(q);
  }
};
}  // namespace

std::shared_ptr<ThreadQueue> QueueOfThisThread() {
  auto& qs = GetState().queues;
  const auto id = std::this_thread::get_id();
  auto& q = qs[id];
  if (!q) {
    thread_local ThreadWindowsCloser closer;
    (void)closer;
    q = std::make_shared<ThreadQueue>();
    q->owner = id;
  }
  return q;
}

void PostItem(WindowRec& w, QueueItem item) {
  item.serial = w.serial;
  item.window = w.number;
  w.queue->items.push_back(item);
  w.queue->wake.notify_all();
}

void PostGadgetEvent(const GadgetRec& g, int type) {
  WindowRec* w = FindWindow(g.window);
  if (!w) return;
  QueueItem item;
  item.event = Event_Gadget;
  item.gadget = g.number;
  item.type = type;
  PostItem(*w, item);
}

void NotifyHost(WindowRec& w, int changes) {
  State& s = GetState();
  if (!s.host) return;
  if (w.hostPending->fetch_or(changes) == 0) s.host->WindowChanged(HandleOf(w.serial), w.hostPending);
}

void NotifyHostOfGadget(int window) {
  if (WindowRec* w = FindWindow(window)) NotifyHost(*w, HostChangeState);
}

void Invalidate(WindowRec& w, const win::RECT* rect, bool erase) {
  win::RECT r{0, 0, w.width, w.height};
  if (rect) {
    r.left = std::max<win::LONG>(rect->left, 0);
    r.top = std::max<win::LONG>(rect->top, 0);
    r.right = std::min<win::LONG>(rect->right, w.width);
    r.bottom = std::min<win::LONG>(rect->bottom, w.height);
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (w.invalid) {
    w.update.left = std::min(w.update.left, r.left);
    w.update.top = std::min(w.update.top, r.top);
    w.update.right = std::max(w.update.right, r.right);
    w.update.bottom = std::max(w.update.bottom, r.bottom);
  } else {
    w.update = r;
  }
  w.invalid = true;
  w.erase = w.erase || erase;
  ++w.invalidations;
  w.queue->wake.notify_all();
}

void DestroyWindowLocked(WindowRec& w) {
  State& s = GetState();
  for (auto it = s.gadgets.begin(); it != s.gadgets.end();)
    it = it->second.window == w.number ? s.gadgets.erase(it) : std::next(it);
  for (auto it = s.statusBars.begin(); it != s.statusBars.end();)
    it = it->second.window == w.number ? s.statusBars.erase(it) : std::next(it);
  auto& items = w.queue->items;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const QueueItem& i) { return i.serial == w.serial; }),
              items.end());
  w.queue->windows--;
  w.queue->wake.notify_all();  // a waiter with no window left returns
  if (s.host) {
    w.hostPending->fetch_or(HostChangeClosed);
    s.host->WindowChanged(HandleOf(w.serial), w.hostPending);
  }
  if (w.painting && w.queue->owner != std::this_thread::get_id()) {
    // The owner is drawing into the surface right now; it frees it at its next wait.
    w.queue->dead.push_back({w.paintDC, w.paintOld, w.surface});
    w.paintDC = nullptr;
    w.surface = nullptr;
    w.bits = nullptr;
    w.painting = false;
  }
  FreeSurface(w);
  s.bySerial.erase(w.serial);
}

// ---- Surfaces ------------------------------------------------------------------------------------

namespace {
uint32_t ButtonFace() {
  const win::COLORREF c = win::GetSysColor(win::COLOR_BTNFACE);
  return 0xFF000000u | (uint32_t(win::GetRValue(c)) << 16) | (uint32_t(win::GetGValue(c)) << 8) |
         win::GetBValue(c);
}
}  // namespace

bool MakeSurface(WindowRec& w, int width, int height) {
  void* bits = nullptr;
  // top-down: row y is at bits + y * width
  win::HBITMAP bmp = win::CreateDIB32(width, height, true, &bits);
  if (!bmp || !bits) {
    if (bmp) win::DeleteObject(bmp);
    return false;
  }
  auto* px = static_cast<uint32_t*>(bits);
  pixman_fill(px, width, 32, 0, 0, width, height, ButtonFace());
  if (w.bits) {  // keep what fits of the old picture
    const int cw = std::min(width, w.width), ch = std::min(height, w.height);
    for (int y = 0; y < ch; ++y) std::memcpy(px + size_t(y) * width, w.bits + size_t(y) * w.width, cw * 4u);
  }
  FreeSurface(w);
  w.surface = bmp;
  w.bits = px;
  w.width = width;
  w.height = height;
  return true;
}

void FreeSurface(WindowRec& w) {
  if (w.paintDC) {  // closed while painting: the DC goes with the window
    win::SelectObject(w.paintDC, w.paintOld);
    win::DeleteDC(w.paintDC);
    w.paintDC = nullptr;
    w.painting = false;
  }
  if (w.surface) win::DeleteObject(w.surface);
  w.surface = nullptr;
  w.bits = nullptr;
}

void FreeDeadSurfaces(ThreadQueue& q) {
  for (DeadSurface& d : q.dead) {
    win::SelectObject(d.dc, d.old);
    win::DeleteDC(d.dc);
    win::DeleteObject(d.bitmap);
  }
  q.dead.clear();
}

void PublishSurface(WindowRec& w) {
  if (!w.bits) return;
  ShownFrame& f = *w.shown;
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    const size_t n = size_t(w.width) * w.height;
    f.pixels.resize(n);
    std::memcpy(f.pixels.data(), w.bits, n * 4);
    f.width = w.width;
    f.height = w.height;
    ++f.version;
  }
  NotifyHost(w, HostChangeSurface);
}

void EraseSurface(WindowRec& w, const win::RECT& r) {
  const int l = std::max<int>(r.left, 0), t = std::max<int>(r.top, 0);
  const int rr = std::min<int>(r.right, w.width), b = std::min<int>(r.bottom, w.height);
  if (!w.bits || rr <= l || b <= t) return;
  pixman_fill(w.bits, w.width, 32, l, t, rr - l, b - t, ButtonFace());
}

}  // namespace rt::detail
