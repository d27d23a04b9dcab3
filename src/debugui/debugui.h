// The SuperBuffer debug UI: a thread of its own with a list window (a table of every SuperBuffer,
// rebuilt ten times a second) and a memory dump window (the selected SuperBuffer's pixels at 1:1,
// repainted five times a second). It only reads the subsystem's state, always while holding
// SuperBufferMutex, and never waits for another thread's event loop while holding it.
#pragma once

#include <atomic>
#include <cstdint>

#include <quorvane/quorvane.h>  // the public operations
#include <string>

#include "user/user.h"

namespace qv {

struct SuperBuffer;

// Window, gadget and status bar numbers of the open debug UI; -1 while none was made. A closed
// window keeps its number (rt::IsWindow tells). Written by the debug UI thread.
extern std::atomic<int> dumpWindow;
extern std::atomic<int> listWindow;
extern std::atomic<int> listGadget;
extern std::atomic<int> statusBar;
// The index of the SuperBuffer that the dump window painted last; debug UI thread only.
extern int32_t debugShownIndex;

// Timer ids of dumpWindow.
constexpr int RedrawTimer = 1337;   // every 200 ms: repaint the dump
constexpr int RefreshTimer = 1338;  // every 100 ms: rebuild the table

// Opens the debug UI on a thread of its own unless it is open already. Main thread. Always 0.
int32_t ShowSuperBufferDebugUI();

// The debug UI thread's procedure: opens both windows, serves them until either is closed (or
// CloseSuperBufferDebugUI asks), then closes both.
void SuperBufferDebugThread();

// The dump window's callback: WM_ERASEBKGND gives 1, WM_PAINT paints the selected SuperBuffer
// (clearing to the button face first when the selection changed) and gives 0, anything else
// rt::ProcessDefault.
win::LRESULT MemoryDumpCallback(win::HWND window, win::UINT message, win::WPARAM wParam,
                                win::LPARAM lParam);

// Rebuilds the table from superBuffers (debug UI thread, or any thread that owns no lock).
void RefreshSuperBufferTable();

// The table row of one SuperBuffer: the seven cells separated by '\n'. Caller holds the lock.
std::string SuperBufferRowText(int32_t index, const SuperBuffer& buffer);

// Asks an open debug UI to close and waits for its thread to end; nothing when none runs.
// Call with no lock held.
void CloseSuperBufferDebugUI();

}  // namespace qv
