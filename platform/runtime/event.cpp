// Each thread's event loop: queued messages through the window callbacks, paints, timers, and the
// wait itself. Callbacks always run with the runtime's lock released.
#include <algorithm>

#include "runtime/window_state.h"

namespace rt {

using namespace detail;

namespace {

struct LastEvent {
  int window = -1;
  int gadget = -1;
  int type = 0;
  int timer = 0;
};
thread_local LastEvent t_last;

TimerRec* FindTimer(WindowRec& w, int id) {
  for (TimerRec& t : w.timers)
    if (t.id == id) return &t;
  return nullptr;
}

// Runs the callback for a queued message and applies the default processing. Returns the event the
// message becomes, Event_None when it becomes none. Called with `lock` held; releases it meanwhile.
int DeliverMessage(std::unique_lock<std::mutex>& lock, WindowRec& w, const QueueItem& item) {
  const win::HWND hwnd = HandleOf(w.serial);
  if (item.message == win::WM_SIZE && !w.painting)
    ApplyClientSize(w, int(item.lParam & 0xFFFF), int((item.lParam >> 16) & 0xFFFF));
  const WindowCallback cb = w.callback;
  win::LRESULT r = ProcessDefault;
  if (cb) {
    lock.unlock();
    r = cb(hwnd, item.message, item.wParam, item.lParam);
    lock.lock();
  }
  WindowRec* again = FindByHandle(hwnd);  // the callback may have closed it
  if (!again) return Event_None;
  if (item.message == win::WM_TIMER) {
    TimerRec* t = FindTimer(*again, int(item.wParam));
    if (!t) return Event_None;  // removed meanwhile
    t->queued = false;
  }
  if (r != ProcessDefault) return Event_None;
  if (item.message == win::WM_CLOSE) return Event_CloseWindow;
  if (item.message == win::WM_TIMER) return Event_Timer;
  return Event_None;
}

bool OwnsAnyInvalid(State& s, const ThreadQueue* q) {
  for (auto& [n, w] : s.windows)
    if (w->queue.get() == q && w->invalid && !w->dispatching) return true;
  return false;
}

// Queues the expired timers of this thread's windows; returns the earliest next expiry.
Clock::time_point QueueDueTimers(State& s, ThreadQueue* q, Clock::time_point now, bool& queued) {
  Clock::time_point next = Clock::time_point::max();
  for (auto& [n, w] : s.windows) {
    if (w->queue.get() != q) continue;
    for (TimerRec& t : w->timers) {
      if (!t.queued && t.due <= now) {
        QueueItem item;
        item.message = win::WM_TIMER;
        item.wParam = win::WPARAM(t.id);
        item.timer = t.id;
        PostItem(*w, item);
        t.queued = true;
        queued = true;
        // A late thread skips missed periods instead of firing them in a burst.
        t.due += std::chrono::milliseconds(t.periodMs);
        if (t.due <= now) t.due = now + std::chrono::milliseconds(t.periodMs);
      }
      if (!t.queued) next = std::min(next, t.due);
    }
  }
  return next;
}

}  // namespace

int WaitWindowEvent(int timeoutMs) {
  State& s = GetState();
  const Clock::time_point deadline =
      timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
  t_last = LastEvent{};
  std::unique_lock<std::mutex> lock(s.mutex);
  const std::shared_ptr<ThreadQueue> q = QueueOfThisThread();
  for (;;) {
    FreeDeadSurfaces(*q);
    while (!q->items.empty()) {
      const QueueItem item = q->items.front();
      q->items.pop_front();
      WindowRec* w = nullptr;
      if (auto it = s.bySerial.find(item.serial); it != s.bySerial.end()) w = it->second;
      if (!w) continue;
      int event = item.event;
      if (item.message != 0) event = DeliverMessage(lock, *w, item);
      if (event == Event_None) continue;
      t_last = LastEvent{item.window, event == Event_Gadget ? item.gadget : -1, item.type,
                         event == Event_Timer ? item.timer : 0};
      return event;
    }
    // Paints come when nothing else is queued, as WM_PAINT does.
    win::HWND paint = nullptr;
    for (auto& [n, w] : s.windows)
      if (w->queue == q && w->invalid && !w->dispatching) {
        paint = HandleOf(w->serial);
        break;
      }
    if (paint) {
      lock.unlock();
      DispatchPaint(paint);
      lock.lock();
      continue;
    }
    const Clock::time_point now = Clock::now();
    bool queued = false;
    const Clock::time_point nextTimer = QueueDueTimers(s, q.get(), now, queued);
    if (queued) continue;
    if (q->windows <= 0 || now >= deadline) return Event_None;
    q->waiting = true;
    s.idle.notify_all();
    q->wake.wait_until(lock, std::min(deadline, nextTimer));
    q->waiting = false;
  }
}

int WindowEvent() { return WaitWindowEvent(0); }
int EventWindow() { return t_last.window; }
int EventGadget() { return t_last.gadget; }
int EventType() { return t_last.type; }
int EventTimer() { return t_last.timer; }

bool SetWindowCallback(WindowCallback callback, int window) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindWindow(window);
  if (!w) return false;
  w->callback = callback;
  return true;
}

bool AddWindowTimer(int window, int timer, int periodMs) {
  if (periodMs < 1) return false;
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindWindow(window);
  if (!w) return false;
  TimerRec* t = FindTimer(*w, timer);
  if (!t) {
    w->timers.push_back(TimerRec{});
    t = &w->timers.back();
    t->id = timer;
  }
  t->periodMs = periodMs;
  t->due = Clock::now() + std::chrono::milliseconds(periodMs);
  w->queue->wake.notify_all();  // the owner's wait must now end in time for this timer
  return true;
}

bool RemoveWindowTimer(int window, int timer) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindWindow(window);
  if (!w) return false;
  auto it = std::find_if(w->timers.begin(), w->timers.end(), [&](const TimerRec& t) { return t.id == timer; });
  if (it == w->timers.end()) return false;
  w->timers.erase(it);
  return true;
}

bool WaitWindowIdle(int window, int timeoutMs) {
  State& s = GetState();
  std::unique_lock<std::mutex> lock(s.mutex);
  WindowRec* w = FindWindow(window);
  if (!w) return false;
  const std::shared_ptr<ThreadQueue> q = w->queue;
  return s.idle.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [&] {
    return q->waiting && q->items.empty() && !OwnsAnyInvalid(s, q.get());
  });
}

namespace detail {

bool DispatchPaint(win::HWND hwnd) {
  State& s = GetState();
  WindowCallback cb;
  uint64_t seen;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    WindowRec* w = FindByHandle(hwnd);
    if (!w || !w->invalid || w->dispatching || w->queue->owner != std::this_thread::get_id())
      return false;
    w->dispatching = true;
    w->beganPaint = false;
    seen = w->invalidations;
    cb = w->callback;
  }
  const win::LRESULT r = cb ? cb(hwnd, win::WM_PAINT, 0, 0) : ProcessDefault;
  if (r == ProcessDefault) {  // the default paint: erase what needs it, show the surface
    win::RECT area;
    bool eraseLeft;
    if (win::HDC dc = BeginWindowPaint(hwnd, &area, &eraseLeft)) EndWindowPaint(hwnd, dc);
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  if (WindowRec* w = FindByHandle(hwnd)) {
    w->dispatching = false;
    // A handler that never called BeginPaint still leaves the window painted, or it would be
    // asked again at once, for ever.
    if (!w->beganPaint && w->invalidations == seen) w->invalid = w->erase = false;
  }
  return true;
}

}  // namespace detail

}  // namespace rt
