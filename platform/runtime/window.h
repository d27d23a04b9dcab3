// The runtime's windows, gadgets and events.
//
// Windows and gadgets are named by numbers the program picks (or `AnyNumber` for a fresh one). A window
// belongs to the thread that opened it: its events go to that thread's queue, its callback and its
// paints run on that thread, only that thread's WaitWindowEvent sees them, and they close when that
// thread ends. Every other call here may come from any thread and never waits for another thread's
// event loop (nor for the Qt GUI thread): state lives in the runtime, hosts mirror it asynchronously.
//
// Two hosts show the windows: the headless host (surfaces in memory, injected input, PNG snapshots;
// see window_input.h and snapshot.h) and the Qt 6 host (real windows; runtime/qt/qt_host.h).
// RunWithHost picks one.
//
// Failure: functions returning int give 0 (or -1 where 0 is a valid number, as documented) and
// functions returning bool give false for an unknown window or gadget number, a gadget of the wrong
// kind or an out-of-range item; nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "kernel/messages.h"

namespace rt {

// Pass as a window, gadget or status bar number to have the runtime pick a fresh one (returned).
constexpr int AnyNumber = -1;

// ---- Windows -------------------------------------------------------------------------------------

enum WindowFlags : uint32_t {
  WindowCaption = 0x0001,      // title bar
  WindowSystemMenu = 0x0002,   // close box on the title bar (implies a caption)
  WindowMinimizeBox = 0x0004,
  WindowMaximizeBox = 0x0008,
  WindowSizingBorder = 0x0010, // the user may resize the window
  WindowCentered = 0x0020,     // the frame is centred on the screen; x and y are ignored
  WindowEscapeCloses = 0x0040, // Escape asks to close the window, as its close box does
};

// Opens a window with a client area of `width` x `height` whose frame's top-left corner is at screen
// position (`x`, `y`). An open window with the same number is closed first. The calling thread
// becomes the window's owner, and the window becomes that thread's current gadget list. The client
// surface starts erased to the button-face colour and the window gets one paint.
// Returns the window number (the new one for AnyNumber), or -1 on failure (sizes < 1 or > 16384).
int OpenWindow(int window, int x, int y, int width, int height, const std::string& title,
               uint32_t flags);
// Closes the window, its gadgets, status bar and timers; its queued events are dropped. Any thread.
void CloseWindow(int window);
bool IsWindow(int window);
// The window's handle for the win:: USER calls, or nullptr. Handles are never reused while the
// process lives, so a closed window's handle fails cleanly afterwards.
win::HWND WindowID(int window);
// The number of the window whose handle this is, or -1.
int WindowNumber(win::HWND hwnd);

int WindowX(int window);       // frame left edge, screen coordinates; 0 for an unknown window
int WindowY(int window);       // frame top edge
int WindowWidth(int window);   // client width; 0 for an unknown window
int WindowHeight(int window);  // client height
// Moves the frame's top-left corner to (x, y) (screen coordinates) and sets the client size; a width
// or height < 1 keeps the current one. Returns false for an unknown window.
bool ResizeWindow(int window, int x, int y, int width, int height);
bool SetWindowTitle(int window, const std::string& title);
std::string GetWindowTitle(int window);
// Keeps the window above all others (or stops doing so).
bool StickyWindow(int window, bool sticky);
bool IsStickyWindow(int window);

// ---- Events --------------------------------------------------------------------------------------

// What WaitWindowEvent returns.
enum Event : int {
  Event_None = 0,         // the timeout passed without an event
  Event_Gadget = 1,       // a gadget changed; EventGadget() and EventType() tell which and how
  Event_CloseWindow = 2,  // the user asked to close EventWindow(); the window is still open
  Event_Timer = 3,        // a window timer expired; EventTimer() is its id
};

// EventType() of a gadget event.
enum EventTypes : int {
  EventType_LeftClick = 1,  // a button or option was clicked, a list row was picked
  EventType_Change = 2,     // a string field's text was edited
};

// Waits for the next event of the calling thread's windows, for at most `timeoutMs` milliseconds
// (negative: no limit; 0: only look). Pending paints, timers and callback messages of this thread's
// windows are dispatched while waiting. Events of one thread come out in the order they happened.
// Returns the event kind, or Event_None when the time passed or the thread owns no window any more
// (so that a loop over a thread without windows cannot wait for ever).
int WaitWindowEvent(int timeoutMs = -1);
// WaitWindowEvent(0).
int WindowEvent();
// Details of the calling thread's last event (each thread has its own).
int EventWindow();  // window number, -1 when none
int EventGadget();  // gadget number, -1 when the event is not a gadget event
int EventType();    // EventTypes, 0 when none
int EventTimer();   // timer id, 0 when the event is not a timer event

// ---- Callbacks -----------------------------------------------------------------------------------

// A window callback sees every message of its window before the runtime's default processing:
// WM_ERASEBKGND (wParam: an HDC over the client surface), WM_PAINT, WM_TIMER (wParam: timer id),
// WM_CLOSE, WM_SIZE, WM_MOVE, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP (lParam: client x in the
// low 16 bits, y in the high 16, both signed). It runs on the window's owning thread, from inside
// that thread's WaitWindowEvent or RedrawWindow call. Returning anything but ProcessDefault stops the
// default processing: no erase for WM_ERASEBKGND, no event for WM_TIMER or WM_CLOSE. After WM_PAINT
// the window counts as painted whatever is returned.
using WindowCallback = win::LRESULT (*)(win::HWND window, win::UINT message, win::WPARAM wParam,
                                        win::LPARAM lParam);
constexpr win::LRESULT ProcessDefault = -1;
// Installs (or with nullptr removes) the callback of `window`. Returns false for an unknown window.
bool SetWindowCallback(WindowCallback callback, int window);

// ---- Timers --------------------------------------------------------------------------------------

// Adds (or restarts) timer `timer` of `window`, firing every `periodMs` milliseconds (>= 1) as an
// Event_Timer on the owning thread. Expirations coalesce: one event is queued at a time per timer.
bool AddWindowTimer(int window, int timer, int periodMs);
bool RemoveWindowTimer(int window, int timer);

// ---- Gadgets -------------------------------------------------------------------------------------

// The window that the calling thread's next gadgets are created in (OpenWindow sets it too).
bool UseGadgetList(int window);

enum GadgetFlags : uint32_t {
  StringNumeric = 0x0001,          // StringGadget: accepts digits only
  ListFullRowSelect = 0x0010,      // ListIconGadget: the whole row shows selected
  ListAlwaysShowSelection = 0x0020,// ListIconGadget: the selection shows without focus too
  ListSingleSelect = 0x0040,       // ListIconGadget: one row at a time (always so here)
  ButtonDefault = 0x0100,          // ButtonGadget: Return anywhere in its window presses it
};

enum GadgetKind : int {
  GadgetNone = 0,
  GadgetText = 1,
  GadgetOption = 2,
  GadgetString = 3,
  GadgetButton = 4,
  GadgetListIcon = 5,
};

// Each creates a gadget at (x, y) of the current gadget list's client area, width x height pixels
// (sizes < 0 become 0). A gadget with the same number is freed first. Consecutive OptionGadgets of a
// window form one group in which at most one is selected; any other gadget ends the group.
// Return the gadget number (the new one for AnyNumber), or -1 on failure (no current gadget list).
int TextGadget(int gadget, int x, int y, int width, int height, const std::string& text,
               uint32_t flags = 0);
int OptionGadget(int gadget, int x, int y, int width, int height, const std::string& text);
int StringGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                 uint32_t flags = 0);
int ButtonGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                 uint32_t flags = 0);
// A report-style list; the first column gets `title` and `titleWidth`.
int ListIconGadget(int gadget, int x, int y, int width, int height, const std::string& title,
                   int titleWidth, uint32_t flags = 0);

bool IsGadget(int gadget);
int GadgetType(int gadget);  // GadgetKind; GadgetNone for an unknown number
void FreeGadget(int gadget);
// The window that holds the gadget, or -1.
int GadgetWindow(int gadget);

// ListIconGadget: inserts a column at `position` (0 = first; past the end appends).
bool AddGadgetColumn(int gadget, int position, const std::string& title, int width);
int CountGadgetColumns(int gadget);
// ListIconGadget: inserts a row at `position` (-1 or past the end appends). `text` holds the cells,
// separated by '\n'. Returns the row's index or -1.
int AddGadgetItem(int gadget, int position, const std::string& text);
bool RemoveGadgetItem(int gadget, int position);
bool ClearGadgetItems(int gadget);  // also clears the selection
int CountGadgetItems(int gadget);
bool SetGadgetItemText(int gadget, int item, const std::string& text, int column = 0);
std::string GetGadgetItemText(int gadget, int item, int column = 0);

// Option: 1 selected, 0 not. ListIconGadget: the selected row, -1 for none. Others: 0.
int GetGadgetState(int gadget);
// Option: a non-zero state selects it and clears the rest of its group; 0 clears it. ListIconGadget:
// selects a row (-1 or out of range: none). Programmatic changes make no event.
bool SetGadgetState(int gadget, int state);
// Text, option, string, button: the text. ListIconGadget: the selected row's first cell.
std::string GetGadgetText(int gadget);
// A numeric string field keeps only the digits of the text it is given.
bool SetGadgetText(int gadget, const std::string& text);
bool DisableGadget(int gadget, bool disabled);
bool IsGadgetDisabled(int gadget);
int GadgetX(int gadget);
int GadgetY(int gadget);
int GadgetWidth(int gadget);
int GadgetHeight(int gadget);

// ---- Status bars ---------------------------------------------------------------------------------

// A status bar along the bottom of `window`'s client area (inside it). Returns its number, or -1.
int CreateStatusBar(int statusBar, int window);
// Appends a field `width` pixels wide; a width < 0 takes the rest of the window's width.
bool AddStatusBarField(int statusBar, int width);
bool StatusBarText(int statusBar, int field, const std::string& text);
std::string GetStatusBarText(int statusBar, int field);
int StatusBarHeight(int statusBar);  // 0 for an unknown status bar
void FreeStatusBar(int statusBar);

// ---- Screen and process --------------------------------------------------------------------------

int ScreenWidth();
int ScreenHeight();

// The program's entry: runs `programMain` under the Qt host when UseQtHost() was called and the host
// choice (host_choice.h: QV_HOST forces, else a set and non-empty display) says so and Qt can open
// that display, else under the headless host on the calling thread. Under Qt the program runs on a thread of its own and Qt's event loop on the calling
// (process main) thread. Returns programMain's result.
using ProgramMain = int (*)();
int RunWithHost(int argc, char** argv, ProgramMain programMain);
// True while the Qt host shows the windows.
bool HasDisplayHost();
// Ends the process at once with `code`, from any thread; no static destructors run, so threads that
// are still working cannot trip over them. Standard streams are flushed first.
[[noreturn]] void ExitProgram(int code);

}  // namespace rt
