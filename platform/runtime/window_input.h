// Input given the way a user gives it. The Qt host forwards real input through these; tests and
// scripted sessions drive the headless host with them. Callable from any thread; none of them waits
// for the owning thread (except WaitWindowIdle, which exists to do so, with a timeout).
//
// Each returns false, changing nothing, for an unknown window or gadget, a gadget of the wrong kind,
// a disabled gadget, or a value the control would not take.
#pragma once

#include <string>

namespace rt {

// Moves the mouse to a screen position (outside every window too). The window under the pointer
// gets WM_MOUSEMOVE on its owning thread.
bool InjectMouseMove(int screenX, int screenY);
// A click on a button (event LeftClick) or an option (selects it in its group, event LeftClick, even
// when it was selected already).
bool InjectGadgetClick(int gadget);
// Replaces a string field's whole text as one edit (event Change). A numeric field refuses text with
// anything but digits.
bool InjectGadgetText(int gadget, const std::string& text);
// Types characters at the end of a string field, one edit (and one Change event) per character; a
// numeric field drops non-digits without an event. False when nothing was typed.
bool InjectTyping(int gadget, const std::string& chars);
// Picks a row of a list (event LeftClick); -1 clears the selection.
bool InjectItemSelect(int gadget, int row);
// The close box: WM_CLOSE to the callback, then Event_CloseWindow unless the callback refused it.
bool InjectCloseRequest(int window);
// The user resizes a window with a sizing border (WM_SIZE, the surface follows, a repaint) or moves
// any window (WM_MOVE). Sizes are client sizes, positions frame positions.
bool InjectWindowResize(int window, int width, int height);
bool InjectWindowMove(int window, int x, int y);

// Waits until the window's owning thread is waiting for events with nothing left to do for it (no
// queued event, no pending paint), or `timeoutMs` passed. True when idle was seen.
bool WaitWindowIdle(int window, int timeoutMs);

}  // namespace rt
