// The runtime's window registry: handles, thread queues, host notification, invalidation and the
// client surfaces.
#include "runtime/window_state.h"

#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    w.queue->dead.push_back({w.paintDC, w.paintOld, std::move(w.surface)});
    w.paintDC = nullptr;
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

SurfaceFrame::~SurfaceFrame() {
  if (bitmap) win::DeleteObject(bitmap);
}

std::shared_ptr<SurfaceFrame> MakeSurfaceFrame(int width, int height) {
  auto frame = std::make_shared<SurfaceFrame>();
  void* bits = nullptr;
  // top-down: row y is at bits + y * width
  frame->bitmap = win::CreateDIB32(width, height, true, &bits);
  if (!frame->bitmap || !bits) return nullptr;
  frame->bits = static_cast<uint32_t*>(bits);
  frame->width = width;
  frame->height = height;
  return frame;
}

bool MakeSurface(WindowRec& w, int width, int height) {
  std::shared_ptr<SurfaceFrame> frame = MakeSurfaceFrame(width, height);
  if (!frame) return false;
  uint32_t* px = frame->bits;
  pixman_fill(px, width, 32, 0, 0, width, height, ButtonFace());
  if (w.surface) {  // keep what fits of the old picture
    const int cw = std::min(width, w.width), ch = std::min(height, w.height);
    for (int y = 0; y < ch; ++y)
      std::memcpy(px + size_t(y) * width, w.surface->bits + size_t(y) * w.width, cw * 4u);
  }
  FreeSurface(w);
  w.surface = std::move(frame);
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
  // A host still reading a shown frame keeps it alive until it lets go.
  w.surface.reset();
  w.spare.reset();
}

void FreeDeadSurfaces(ThreadQueue& q) {
  for (DeadSurface& d : q.dead) {
    win::SelectObject(d.dc, d.old);
    win::DeleteDC(d.dc);
  }
  q.dead.clear();
}

bool PrepareSurfaceForPaint(WindowRec& w, const win::RECT& update) {
  if (!w.surface) return false;
  std::shared_ptr<SurfaceFrame> shown = w.surface;
  {
    std::lock_guard<std::mutex> lock(w.shown->mutex);
    // Never shown yet (made or resized since the last publication): nobody else reads it.
    if (w.shown->frame != shown) return true;
  }
  std::shared_ptr<SurfaceFrame> next = std::move(w.spare);
  // The spare left the shown frame at the last publication, so no reader can take a new
  // reference to it: once ours is the only one left, nobody reads it any more.
  if (next && (next.use_count() != 1 || next->width != w.width || next->height != w.height))
    next.reset();
  if (next)
    std::atomic_thread_fence(std::memory_order_acquire);  // after the last reader's reads
  else if (!(next = MakeSurfaceFrame(w.width, w.height)))
    return false;
  // Only what lies outside the update rectangle must survive; the painter draws the rest.
  const int l = std::clamp<int>(update.left, 0, w.width), r = std::clamp<int>(update.right, l, w.width);
  const int t = std::clamp<int>(update.top, 0, w.height), b = std::clamp<int>(update.bottom, t, w.height);
  auto copyRows = [&](int x0, int x1, int y0, int y1) {
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y)
      std::memcpy(next->bits + size_t(y) * w.width + x0, shown->bits + size_t(y) * w.width + x0,
                  size_t(x1 - x0) * 4);
  };
  copyRows(0, w.width, 0, t);
  copyRows(0, l, t, b);
  copyRows(r, w.width, t, b);
  copyRows(0, w.width, b, w.height);
  w.spare = std::move(shown);  // still shown until the next publication
  w.surface = std::move(next);
  return true;
}

namespace {

// QV_FPS=1: once a second, the frames the window published and the frames put on the screen.
void ReportFrameRate(WindowRec& w) {
  static const bool enabled = [] {
    const char* v = std::getenv("QV_FPS");
    return v && std::strcmp(v, "1") == 0;
  }();
  if (!enabled) return;
  const Clock::time_point now = Clock::now();
  const uint64_t published = w.shown->published.load(), presented = w.shown->presented.load();
  if (w.fpsSince == Clock::time_point{}) {
    w.fpsSince = now;
    w.fpsPublished = published;
    w.fpsPresented = presented;
    return;
  }
  const double seconds = std::chrono::duration<double>(now - w.fpsSince).count();
  if (seconds < 1.0) return;
  std::fprintf(stderr, "fps window %d \"%s\": %.1f painted, %.1f presented\n", w.number,
               w.title.c_str(), double(published - w.fpsPublished) / seconds,
               double(presented - w.fpsPresented) / seconds);
  w.fpsSince = now;
  w.fpsPublished = published;
  w.fpsPresented = presented;
}

}  // namespace

void PublishSurface(WindowRec& w) {
  if (!w.surface) return;
  {
    std::lock_guard<std::mutex> lock(w.shown->mutex);
    if (w.shown->frame != w.surface) {
      w.shown->frame = w.surface;
      ++w.shown->version;
    }
  }
  w.shown->published.fetch_add(1);
  // Without a host nothing else shows the window: publishing is presenting.
  if (!GetState().host) w.shown->presented.fetch_add(1);
  ReportFrameRate(w);
  NotifyHost(w, HostChangeSurface);
}

void EraseSurface(WindowRec& w, const win::RECT& r) {
  const int l = std::max<int>(r.left, 0), t = std::max<int>(r.top, 0);
  const int rr = std::min<int>(r.right, w.width), b = std::min<int>(r.bottom, w.height);
  if (!w.surface || rr <= l || b <= t) return;
  pixman_fill(w.surface->bits, w.width, 32, l, t, rr - l, b - t, ButtonFace());
}

}  // namespace rt::detail
