// Gadgets: creation, state, text and enabling. Lists have their rows in gadget_list.cpp.
#include <algorithm>

#include "runtime/gadget_util.h"

namespace rt {

using namespace detail;

namespace detail {

// The window that new gadgets go to, kept per thread. It is -1 until UseGadgetList succeeds on
// that thread, so that call has to come before any gadget is created.
int& CurrentGadgetList() {
  thread_local int current = -1;
  return current;
}

// Drops everything but ASCII digits, signs and separators included: "-12.5" becomes "125".
std::string DigitsOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// Clears every option of the same window and group, g among them, before setting g, so one at most
// stays on. It walks the shared gadget table, so the state's lock must be held.
void SelectOption(GadgetRec& g) {
  for (auto& [n, other] : GetState().gadgets)
    if (other.kind == GadgetOption && other.window == g.window && other.group == g.group) other.state = 0;
  g.state = 1;
}

}  // namespace detail

namespace {

// Shared by all the creating functions. Returns the gadget's number, or -1 when the number is
// below AnyNumber or the thread has no valid current window. The lock is held throughout, so other
// threads that take it never see a half-made gadget.
int CreateGadget(int gadget, int kind, int x, int y, int width, int height, const std::string& text,
                 uint32_t flags) {
  if (gadget < AnyNumber) return -1;
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  WindowRec* w = FindWindow(CurrentGadgetList());
  if (!w) return -1;
  if (gadget == AnyNumber) {
    gadget = PickNumber(s.gadgets, s.nextAnyGadget);
  } else if (GadgetRec* old = FindGadget(gadget)) {
    // Copied first because erasing destroys the record old points to. The replaced gadget may sit
    // in another window, whose host has to hear of it as well.
    const int oldWindow = old->window;
    s.gadgets.erase(gadget);
    NotifyHostOfGadget(oldWindow);
  }
  GadgetRec g;
  g.number = gadget;
  g.kind = kind;
  g.window = w->number;
  // A running counter that records creation order, which the gadget numbers do not give.
  g.created = s.nextCreated++;
  g.x = x;
  g.y = y;
  g.width = std::max(width, 0);
  g.height = std::max(height, 0);
  g.flags = flags;
  g.text = (kind == GadgetString && (flags & StringNumeric)) ? DigitsOnly(text) : text;
  if (kind == GadgetOption) {
    // Consecutive options share a group, and any other kind of gadget ends the run. Options A and
    // B, a button, then option C: A and B share one group, C opens the next.
    if (w->optionGroup == 0) w->optionGroup = w->nextGroup++;
    g.group = w->optionGroup;
  } else {
    w->optionGroup = 0;
  }
  // No row is selected yet; 0 would mean the first row.
  if (kind == GadgetListIcon) g.state = -1;
  s.gadgets[gadget] = std::move(g);
  NotifyHost(*w, HostChangeState);
  return gadget;
}

}  // namespace

int TextGadget(int gadget, int x, int y, int width, int height, const std::string& text, uint32_t flags) {
  return CreateGadget(gadget, GadgetText, x, y, width, height, text, flags);
}

int OptionGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
  return CreateGadget(gadget, GadgetOption, x, y, width, height, text, 0);
}

int StringGadget(int gadget, int x, int y, int width, int height, const std::string& text, uint32_t flags) {
  return CreateGadget(gadget, GadgetString, x, y, width, height, text, flags);
}

int ButtonGadget(int gadget, int x, int y, int width, int height, const std::string& text, uint32_t flags) {
  return CreateGadget(gadget, GadgetButton, x, y, width, height, text, flags);
}

int ListIconGadget(int gadget, int x, int y, int width, int height, const std::string& title,
                   int titleWidth, uint32_t flags) {
  const int n = CreateGadget(gadget, GadgetListIcon, x, y, width, height, std::string(), flags);
  // Uses n rather than gadget, since AnyNumber is replaced by the number picked. The title becomes
  // column 0.
  if (n != -1) AddGadgetColumn(n, 0, title, titleWidth);
  return n;
}

bool UseGadgetList(int window) {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  // An unknown window leaves the thread's earlier choice in place.
  if (!FindWindow(window)) return false;
  CurrentGadgetList() = window;
  return true;
}

bool IsGadget(int gadget) {
  return WithGadget(gadget, GadgetNone, [](GadgetRec&) { return true; }, false);
}

int GadgetType(int gadget) {
  // The cast gives the fallback the same type as the lambda's int result.
  return WithGadget(gadget, GadgetNone, [](GadgetRec& g) { return g.kind; }, int(GadgetNone));
}

int GadgetWindow(int gadget) {
  return WithGadget(gadget, GadgetNone, [](GadgetRec& g) { return g.window; }, -1);
}

void FreeGadget(int gadget) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (GadgetRec* g = FindGadget(gadget)) {
    // Read before the erase, after which g dangles.
    const int window = g->window;
    s.gadgets.erase(gadget);
    NotifyHostOfGadget(window);
  }
}

int GetGadgetState(int gadget) {
  return WithGadget(gadget, GadgetNone, [](GadgetRec& g) {
    // For an option this is 1 or 0, for a list the selected row or -1; other kinds report 0.
    return (g.kind == GadgetOption || g.kind == GadgetListIcon) ? g.state : 0;
  }, 0);
}

bool SetGadgetState(int gadget, int state) {
  return WithGadget(gadget, GadgetNone, [&](GadgetRec& g) {
    if (g.kind == GadgetOption) {
      if (state) SelectOption(g);
      else g.state = 0;
    } else if (g.kind == GadgetListIcon) {
      // A row out of range clears the selection and still counts as success: with 3 rows, state 3
      // stores -1.
      g.state = (state >= 0 && state < int(g.rows.size())) ? state : -1;
    } else {
      // Other kinds have no state to set, so the host is not notified.
      return false;
    }
    NotifyHostOfGadget(g.window);
    return true;
  }, false);
}

std::string GetGadgetText(int gadget) {
  return WithGadget(gadget, GadgetNone, [](GadgetRec& g) {
    if (g.kind != GadgetListIcon) return g.text;
    // A list's text is the first cell of its selected row. The index is checked against the
    // present rows before use, and a row may have no cells.
    if (g.state < 0 || g.state >= int(g.rows.size()) || g.rows[g.state].empty()) return std::string();
    return g.rows[g.state][0];
  }, std::string());
}

bool SetGadgetText(int gadget, const std::string& text) {
  return WithGadget(gadget, GadgetNone, [&](GadgetRec& g) {
    if (g.kind == GadgetListIcon) return false;
    // The same filter as at creation, so a numeric field holds digits only whichever way its text
    // is set.
    g.text = (g.kind == GadgetString && (g.flags & StringNumeric)) ? DigitsOnly(text) : text;
    NotifyHostOfGadget(g.window);
    return true;
  }, false);
}

bool DisableGadget(int gadget, bool disabled) {
  return WithGadget(gadget, GadgetNone, [&](GadgetRec& g) {
    g.disabled = disabled;
    NotifyHostOfGadget(g.window);
    return true;
  }, false);
}

bool IsGadgetDisabled(int gadget) {
  return WithGadget(gadget, GadgetNone, [](GadgetRec& g) { return g.disabled; }, false);
}

int GadgetX(int gadget) { return WithGadget(gadget, GadgetNone, [](GadgetRec& g) { return g.x; }, 0); }
int GadgetY(int gadget) { return WithGadget(gadget, GadgetNone, [](GadgetRec& g) { return g.y; }, 0); }
// Negative sizes were raised to 0 at creation, so a gadget made with width -5 reports 0.
int GadgetWidth(int gadget) { return WithGadget(gadget, GadgetNone, [](GadgetRec& g) { return g.width; }, 0); }
int GadgetHeight(int gadget) { return WithGadget(gadget, GadgetNone, [](GadgetRec& g) { return g.height; }, 0); }

}  // namespace rt
