// Win32 USER stand-ins that act on windows: painting, redraw requests, window and client
// geometry and the cursor position. Names and argument orders follow Win32.
//
// Windows themselves are opened, closed and served by the runtime (runtime/window.h); an HWND is the
// handle it hands out (rt::WindowID). Handles are checked: a stale, foreign or null HWND makes every
// call here fail (FALSE / 0 / nullptr) without touching anything.
#pragma once

#include <cstdint>

#include "gdi/gdi.h"       // HDC, HRGN, RECT, POINT
#include "kernel/kernel.h"  // HWND, WPARAM, LPARAM, LRESULT, BOOL, UINT; MessageBoxA lives there
#include "kernel/messages.h"  // WM_*

namespace win {

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

struct PAINTSTRUCT {
  HDC hdc;         // a memory DC with the window's client surface (a 32-bit top-down DIB) selected
  BOOL fErase;     // TRUE when the background still needs erasing (the erase was refused)
  RECT rcPaint;    // the area to paint, client coordinates
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// Starts painting `hwnd` on its owning thread: fills `ps`, takes the window's update area (so
// requests made while painting bring another paint) and returns the DC over the client surface.
// Returns nullptr for a bad handle, a null `ps`, a call from a thread that does not own the window,
// or a window already inside BeginPaint.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
// Ends the paint begun with BeginPaint, releases the DC and shows the surface. FALSE when no paint
// of this window is open with this DC.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// Invalidates or validates part of the client area (`rect` in client coordinates, else the bounding
// box of `rgn`, else all of it). Callable from any thread and never waits for the owning thread:
// invalidating marks the window and wakes its owner, and requests coalesce into one WM_PAINT like
// Win32's update region. RDW_UPDATENOW paints at once when the caller owns the window; from another
// thread the owner paints as soon as it next waits for events. RDW_ERASE asks for a WM_ERASEBKGND
// first; RDW_NOERASE cancels that. FALSE for a bad handle.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// Paints now if the window has an update area; only on the owning thread (FALSE otherwise).
BOOL UpdateWindow(HWND hwnd);

// The mouse position in screen coordinates (outside every window too).
BOOL GetCursorPos(POINT* point);
// Moves the mouse (the headless host's injected position; the Qt host moves the real pointer).
BOOL SetCursorPos(int x, int y);
// Conversions between screen and client coordinates; points outside the window convert too (to
// negative or too large values).
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
// The frame rectangle in screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// The client rectangle: (0, 0, width, height).
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL IsWindow(HWND hwnd);
BOOL SetWindowTextA(HWND hwnd, const char* text);
// Copies the title (cut to `maxCount` - 1 chars, always terminated); returns its length, 0 on failure.
int GetWindowTextA(HWND hwnd, char* text, int maxCount);

// GetSystemMetrics indices.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);

}  // namespace win
