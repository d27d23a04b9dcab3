// Input as a user gives it: it changes the runtime's state first, then queues the event for the
// window's owning thread, so the program always reads the state the event speaks of.
#include "runtime/window_input.h"

#include "runtime/gadget_util.h"

namespace rt {

using namespace detail;

namespace {

// The casts keep each coordinate in its own 16 bits, so a negative x cannot spill sign bits into
// y: (-2, 5) packs to 0x5FFFE, with 0xFFFE low and 5 high.
win::LPARAM PackPoint(int x, int y) {
  return win::LPARAM(uint16_t(int16_t(x))) | (win::LPARAM(uint16_t(int16_t(y))) << 16);
}

// The window under a screen point: sticky windows first, then the latest opened.
WindowRec* WindowAt(int x, int y) {
  WindowRec* best = nullptr;
  for (auto& [n, w] : GetState().windows) {
    // Relative to the client origin, so a point on a window's caption or border does not hit that
    // window.
    const int cx = x - w->frameX - w->clientDX, cy = y - w->frameY - w->clientDY;
    if (cx < 0 || cy < 0 || cx >= w->width || cy >= w->height) continue;
    // The map runs in number order, which says nothing about stacking, so each hit is compared
    // with the best so far.
    if (!best || (w->sticky && !best->sticky) || (w->sticky == best->sticky && w->serial > best->serial))
      best = w.get();
  }
  return best;
}

bool Usable(const GadgetRec& g, int kind) { return g.kind == kind && !g.disabled; }

}  // namespace

bool InjectMouseMove(int screenX, int screenY) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  State& s = GetState();
  s.cursorX = screenX;
  s.cursorY = screenY;
  WindowRec* w = WindowAt(screenX, screenY);
  // Still a success: the cursor position was recorded, and no window needs to hear of it.
  if (!w) return true;
  const win::LPARAM at = PackPoint(screenX - w->frameX - w->clientDX, screenY - w->frameY - w->clientDY);
  auto& items = w->queue->items;
  // Windows of one thread share the queue, hence the serial check. Only the last item is
  // rewritten, so a move never passes an event queued after it.
  if (!items.empty() && items.back().serial == w->serial && items.back().message == win::WM_MOUSEMOVE) {
    items.back().lParam = at;  // moves coalesce, as Win32's do
    return true;
  }
  QueueItem move;
  move.message = win::WM_MOUSEMOVE;
  move.lParam = at;
  PostItem(*w, move);
  return true;
}

bool InjectGadgetClick(int gadget) {
  return WithGadget(gadget, GadgetNone, [](GadgetRec& g) {
    // GadgetNone lets both kinds in here; a disabled option also fails the button test and is
    // refused.
    if (Usable(g, GadgetOption)) SelectOption(g);
    else if (!Usable(g, GadgetButton)) return false;
    PostGadgetEvent(g, EventType_LeftClick);
    NotifyHostOfGadget(g.window);
    return true;
  }, false);
}

bool InjectGadgetText(int gadget, const std::string& text) {
  return WithGadget(gadget, GadgetString, [&](GadgetRec& g) {
    // Refused as a whole, unlike typing: "12a" leaves a numeric field's text as it was.
    if (g.disabled || ((g.flags & StringNumeric) && DigitsOnly(text) != text)) return false;
    g.text = text;
    PostGadgetEvent(g, EventType_Change);
    NotifyHostOfGadget(g.window);
    return true;
  }, false);
}

bool InjectTyping(int gadget, const std::string& chars) {
  return WithGadget(gadget, GadgetString, [&](GadgetRec& g) {
    if (g.disabled) return false;
    bool typed = false;
    for (char c : chars) {
      // Typing "1a2" into a numeric field that holds "7" gives "712" and two Change events.
      if ((g.flags & StringNumeric) && (c < '0' || c > '9')) continue;
      g.text += c;
      PostGadgetEvent(g, EventType_Change);
      typed = true;
    }
    if (typed) NotifyHostOfGadget(g.window);
    return typed;
  }, false);
}

bool InjectItemSelect(int gadget, int row) {
  return WithGadget(gadget, GadgetListIcon, [&](GadgetRec& g) {
    // The cast keeps the comparison signed; against an unsigned size, -1 would count as huge and
    // clearing the selection would be refused.
    if (g.disabled || row < -1 || row >= int(g.rows.size())) return false;
    g.state = row;
    PostGadgetEvent(g, EventType_LeftClick);
    NotifyHostOfGadget(g.window);
    return true;
  }, false);
}

bool InjectCloseRequest(int window) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindWindow(window);
  if (!w) return false;
  // Queued as a message, not a ready event, so the callback can answer first; the window stays
  // open here.
  QueueItem close;
  close.message = win::WM_CLOSE;
  PostItem(*w, close);
  return true;
}

bool InjectWindowResize(int window, int width, int height) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindWindow(window);
  if (!w || !(w->flags & WindowSizingBorder) || width < 1 || height < 1 || width > kMaxWindowSide ||
      height > kMaxWindowSide)
    return false;
  RequestClientSize(*w, width, height);
  return true;
}

bool InjectWindowMove(int window, int x, int y) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  WindowRec* w = FindWindow(window);
  if (!w) return false;
  w->frameX = x;
  w->frameY = y;
  QueueItem move;
  move.message = win::WM_MOVE;
  // The message carries the client origin, not the frame's: a frame at (100, 50) with offsets 3
  // and 26 sends (103, 76).
  move.lParam = PackPoint(x + w->clientDX, y + w->clientDY);
  PostItem(*w, move);
  NotifyHost(*w, HostChangeState);
  return true;
}

}  // namespace rt
