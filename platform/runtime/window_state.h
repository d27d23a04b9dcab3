// Internal: the runtime's window, gadget and queue records, shared by the window, gadget, event,
// input and snapshot files, the USER stand-in and the hosts. Not part of the public API.
//
// One mutex (`State::mutex`) guards everything here except the shown frames, which have their own.
// It is held only for short bookkeeping: never while a callback runs, never while waiting for a
// host, so any thread may take it whatever it holds itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gdi/gdi.h"
#include "runtime/window.h"

namespace rt::detail {

using Clock = std::chrono::steady_clock;

// Frame decoration of the headless host (the Qt host reports the real one).
constexpr int kBorderFixed = 3;
constexpr int kBorderSizing = 8;
constexpr int kCaptionHeight = 23;
constexpr int kStatusBarHeight = 22;
constexpr int kMaxWindowSide = 16384;
constexpr int kHeadlessScreenWidth = 1280;
constexpr int kHeadlessScreenHeight = 1024;

// One client-size picture: a 32-bit top-down DIB section, rows of width * 4 bytes, top row first,
// B G R A (alpha not meaningful). Once published it is never written again, so whoever holds a
// reference may read it without a lock.
struct SurfaceFrame {
  win::HBITMAP bitmap = nullptr;
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;

  SurfaceFrame() = default;
  SurfaceFrame(const SurfaceFrame&) = delete;
  SurfaceFrame& operator=(const SurfaceFrame&) = delete;
  ~SurfaceFrame();
};
// A new frame of the size, its pixels zero; nullptr on failure.
std::shared_ptr<SurfaceFrame> MakeSurfaceFrame(int width, int height);

// The picture last shown by a window. EndPaint publishes the surface just painted by swapping it
// in, not by copying it; the owner paints the next frame into another surface, so a host thread
// reads a whole frame, never a mixed one.
struct ShownFrame {
  std::mutex mutex;  // guards `frame` and `version`; held only to swap or take a reference
  std::shared_ptr<const SurfaceFrame> frame;
  uint64_t version = 0;
  // Frames published and frames a host put on the screen, for the frame-rate readout.
  std::atomic<uint64_t> published{0};
  std::atomic<uint64_t> presented{0};
  std::atomic<uint64_t> presentedVersion{0};  // the version a host put on the screen last

  // A reference to the frame shown now (nullptr before the first), and its version.
  std::shared_ptr<const SurfaceFrame> Current(uint64_t* versionOut = nullptr) {
    std::lock_guard<std::mutex> lock(mutex);
    if (versionOut) *versionOut = version;
    return frame;
  }
};

struct Column {
  std::string title;
  int width = 0;
};

struct GadgetRec {
  int number = -1;
  int kind = GadgetNone;
  int window = -1;
  uint64_t created = 0;  // creation order: later gadgets are drawn on top
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;
  uint32_t flags = 0;
  bool disabled = false;
  int state = 0;   // option: 1 selected; list: the selected row or -1
  int group = 0;   // option group within the window
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
};

struct StatusBarRec {
  int number = -1;
  int window = -1;
  std::vector<int> widths;  // < 0: the rest of the width
  std::vector<std::string> texts;
};

struct TimerRec {
  int id = 0;
  int periodMs = 1;
  Clock::time_point due;
  bool queued = false;  // an expiry waits in the queue; the next one coalesces into it
};

// Something for the owning thread: a message for the callback (which may turn into an event) or an
// event ready for the program.
struct QueueItem {
  uint32_t serial = 0;  // the window's handle serial; items of closed windows are dropped
  win::UINT message = 0;  // 0: a ready event
  win::WPARAM wParam = 0;
  win::LPARAM lParam = 0;
  int event = Event_None;
  int window = -1;
  int gadget = -1;
  int type = 0;
  int timer = 0;
};

// A surface whose window was closed by another thread while its owner was painting into it; the
// owner frees it when it next waits for events.
struct DeadSurface {
  win::HDC dc = nullptr;
  win::HGDIOBJ old = nullptr;
  std::shared_ptr<SurfaceFrame> frame;
};

struct ThreadQueue {
  std::thread::id owner;
  std::condition_variable wake;
  std::deque<QueueItem> items;
  std::vector<DeadSurface> dead;
  bool waiting = false;  // blocked inside WaitWindowEvent
  int windows = 0;
};

struct WindowRec {
  int number = -1;
  uint32_t serial = 0;
  std::shared_ptr<ThreadQueue> queue;
  std::string title;
  uint32_t flags = 0;
  bool sticky = false;
  int frameX = 0, frameY = 0;    // screen position of the frame's top-left corner
  int clientDX = 0, clientDY = 0;  // client origin minus frame origin
  int frameExtraW = 0, frameExtraH = 0;  // frame size minus client size
  int width = 0, height = 0;     // client size
  WindowCallback callback = nullptr;

  // Painting.
  bool invalid = false;
  win::RECT update{0, 0, 0, 0};
  bool erase = false;
  bool painting = false;       // between BeginPaint and EndPaint
  bool dispatching = false;    // a WM_PAINT is being delivered
  bool beganPaint = false;     // BeginPaint was called during the current WM_PAINT
  uint64_t invalidations = 0;  // counts Invalidate calls, to spot ones made during a paint
  win::HDC paintDC = nullptr;
  win::HGDIOBJ paintOld = nullptr;
  // The client surface: the one being painted between BeginPaint and EndPaint, else the one shown.
  std::shared_ptr<SurfaceFrame> surface;
  // The surface shown before the current one: painted into next once no reader holds it.
  std::shared_ptr<SurfaceFrame> spare;
  std::shared_ptr<ShownFrame> shown = std::make_shared<ShownFrame>();
  // Frame-rate readout (QV_FPS=1): counts at the start of the current one-second period.
  Clock::time_point fpsSince{};
  uint64_t fpsPublished = 0, fpsPresented = 0;

  std::vector<TimerRec> timers;
  int optionGroup = 0;       // group of the last gadget if it was an option, else 0
  int nextGroup = 1;
  // What changed since the host last looked (HostChange bits); non-zero while a host update of
  // this window is queued, so at most one is pending per window.
  std::shared_ptr<std::atomic<int>> hostPending = std::make_shared<std::atomic<int>>(0);
};

class WindowHost;

struct State {
  std::mutex mutex;
  std::condition_variable idle;  // signalled when a thread starts waiting with nothing to do
  std::map<int, std::unique_ptr<WindowRec>> windows;  // by number
  std::map<uint32_t, WindowRec*> bySerial;
  std::map<int, GadgetRec> gadgets;
  std::map<int, StatusBarRec> statusBars;
  std::map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;
  uint32_t nextSerial = 1;
  uint64_t nextCreated = 1;
  int nextAnyWindow = 0x10000;
  int nextAnyGadget = 0x10000;
  int nextAnyStatusBar = 0x10000;
  int cursorX = 0, cursorY = 0;
  int screenW = kHeadlessScreenWidth, screenH = kHeadlessScreenHeight;
  // The part of the screen windows may take (without panels and docks); windows open inside it.
  int workX = 0, workY = 0, workW = kHeadlessScreenWidth, workH = kHeadlessScreenHeight;
  WindowHost* host = nullptr;
};

State& GetState();

// Handles: a tagged serial, never a pointer.
win::HWND HandleOf(uint32_t serial);
// The window of a handle, or nullptr. Caller holds the mutex.
WindowRec* FindByHandle(win::HWND hwnd);
WindowRec* FindWindow(int number);  // caller holds the mutex
GadgetRec* FindGadget(int number);  // caller holds the mutex
// A fresh number for AnyNumber, not used in `used`.
template <class Map>
int PickNumber(const Map& used, int& next) {
  while (used.count(next)) ++next;
  return next++;
}

// The owning thread's queue of the calling thread, made on demand. Caller holds the mutex.
std::shared_ptr<ThreadQueue> QueueOfThisThread();
// Queues an item for the window's owner and wakes it. Caller holds the mutex.
void PostItem(WindowRec& w, QueueItem item);
void PostGadgetEvent(const GadgetRec& g, int type);
enum HostChange : int {
  HostChangeSurface = 1,  // new pixels in the shown frame
  HostChangeState = 2,    // title, geometry, gadgets, status bar, sticky
  HostChangeClosed = 4,
};
// Tells the host (if any) that the window changed. Caller holds the mutex. Never blocks.
void NotifyHost(WindowRec& w, int changes);
void NotifyHostOfGadget(int window);
// Marks (part of) the client area for repainting and wakes the owner. Caller holds the mutex.
void Invalidate(WindowRec& w, const win::RECT* rect, bool erase);
// Frees the window's gadgets, status bars, surface and queue items. Caller holds the mutex.
void DestroyWindowLocked(WindowRec& w);

// The client surface: made, resized (keeping what fits), freed. Caller holds the mutex. The owner
// touches the pixels only under the mutex or between BeginPaint and EndPaint.
bool MakeSurface(WindowRec& w, int width, int height);
void FreeSurface(WindowRec& w);
// Frees the surfaces left to this thread by DestroyWindowLocked. Caller holds the mutex.
void FreeDeadSurfaces(ThreadQueue& q);
// Before painting: makes `surface` a picture nobody else reads (the spare when it is free, else a
// new one) holding the shown picture outside `update`; inside it the pixels are left for the
// painter. False when no surface can be made. Caller holds the mutex.
bool PrepareSurfaceForPaint(WindowRec& w, const win::RECT& update);
// Shows the surface: swaps it into the shown frame, keeping the one it replaces as the spare.
// Caller holds the mutex.
void PublishSurface(WindowRec& w);
// Fills a client rectangle with the button-face colour. Caller holds the mutex.
void EraseSurface(WindowRec& w, const win::RECT& r);

// Client size changes. Request: applied at once when the caller owns the window, else by the owner
// when it takes the WM_SIZE that is queued either way. Apply: on the owner, keeps what fits of the
// picture and invalidates. Caller holds the mutex.
void RequestClientSize(WindowRec& w, int width, int height);
bool ApplyClientSize(WindowRec& w, int width, int height);

// The window the calling thread creates gadgets in (-1: none).
int& CurrentGadgetList();

// Starts painting on the owning thread: selects the client surface into a new DC (returned), takes the
// update area into `area` (empty when there is none) and clears it, so requests made while painting
// bring another paint. A pending erase asks the callback first (WM_ERASEBKGND); `eraseLeft` tells the
// painter that the callback left the background to it. nullptr for a bad handle, a call from another
// thread or a window already painting. The caller holds no lock.
win::HDC BeginWindowPaint(win::HWND hwnd, win::RECT* area, bool* eraseLeft);
// Ends the paint begun with `dc` and shows the surface; false when no such paint is open.
bool EndWindowPaint(win::HWND hwnd, win::HDC dc);

// Delivers a pending paint of the window now; the caller owns it and holds no lock. Returns false
// when nothing was pending.
bool DispatchPaint(win::HWND hwnd);

}  // namespace rt::detail
