// Opening, serving and closing the debug UI's two windows on their own thread.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "debugui/debugui.h"
#include "imagecore/backend.h"
#include "imagecore/imagecore.h"
#include "imagecore/stop.h"
#include "runtime/window.h"

namespace qv {

std::atomic<int> dumpWindow{-1};
std::atomic<int> listWindow{-1};
std::atomic<int> listGadget{-1};
std::atomic<int> statusBar{-1};

namespace {

std::mutex threadMutex;  // guards debugThread; never held together with SuperBufferMutex
std::thread debugThread;
// Set from the moment a thread is started until its windows exist.
std::atomic<bool> opening{false};
std::atomic<bool> closeRequested{false};

struct TableColumn {
  const char* title;
  int width;
};
constexpr TableColumn kColumns[] = {
    {"Index", 50},        {"Handle", 80}, {"Status", 80}, {"Size", 80},
    {"Percent Used", 80}, {"Nodes", 80},  {"Imgs", 80},
};

void OpenDebugWindows() {
  std::string dumpTitle;
  std::string listTitle;
  std::string statusText;
  {
    SuperBufferLock lock;
    dumpTitle = imageSubSystem.debugTexts[0];
    // Built afresh each time, so the driver's name stands in the title once.
    listTitle = imageSubSystem.debugTexts[1] +
                CurrentBackend().Name();
    statusText = imageSubSystem.debugTexts[2];
  }

  const int dump = rt::OpenWindow(rt::AnyNumber, 0, 0, 1024, 1024, dumpTitle,
                                  rt::WindowCaption | rt::WindowSystemMenu | rt::WindowSizingBorder |
                                      rt::WindowMinimizeBox | rt::WindowMaximizeBox);
  dumpWindow = dump;
  rt::SetWindowCallback(MemoryDumpCallback, dump);

  const int list = rt::OpenWindow(rt::AnyNumber, 0, 0, 540, 300, listTitle,
                                  rt::WindowCaption | rt::WindowSystemMenu | rt::WindowMinimizeBox);
  listWindow = list;
  const int bar = rt::CreateStatusBar(rt::AnyNumber, list);
  statusBar = bar;
  rt::AddStatusBarField(bar, -1);
  rt::StatusBarText(bar, 0, statusText);

  rt::UseGadgetList(list);
  const int table = rt::ListIconGadget(
      rt::AnyNumber, 0, 0, 540, 300 - rt::StatusBarHeight(bar), kColumns[0].title, kColumns[0].width,
      rt::ListSingleSelect | rt::ListAlwaysShowSelection | rt::ListFullRowSelect);
  for (int column = 1; column < 7; ++column) {
    rt::AddGadgetColumn(table, column, kColumns[column].title, kColumns[column].width);
  }
  listGadget = table;

  rt::AddWindowTimer(dump, RedrawTimer, 1000 / 5);
  rt::AddWindowTimer(dump, RefreshTimer, 100);
}

void ServeDebugWindows() {
  const int dump = dumpWindow.load();
  const int list = listWindow.load();
  while (!closeRequested.load()) {
    // The timers wake the loop at least every 100 ms, so a close request is seen promptly.
    const int event = rt::WaitWindowEvent(250);
    if (event == rt::Event_Timer && rt::EventWindow() == dump) {
      if (rt::EventTimer() == RefreshTimer) {
        RefreshSuperBufferTable();
      } else if (rt::EventTimer() == RedrawTimer) {
        win::RedrawWindow(rt::WindowID(dump), nullptr, nullptr,
                          win::RDW_INVALIDATE | win::RDW_NOERASE | win::RDW_UPDATENOW |
                              win::RDW_NOFRAME);
      }
    } else if (event == rt::Event_Gadget && rt::EventGadget() == listGadget.load()) {
      SuperBufferLock lock;
      imageSubSystem.debugSelectedIndex = rt::GetGadgetState(listGadget.load());
    } else if (event == rt::Event_CloseWindow &&
               (rt::EventWindow() == dump || rt::EventWindow() == list)) {
      break;
    } else if (event == rt::Event_None && !rt::IsWindow(dump) && !rt::IsWindow(list)) {
      break;
    }
  }
}

}  // namespace

void SuperBufferDebugThread() try {
  OpenDebugWindows();
  opening = false;
  const int dump = dumpWindow.load();
  const int list = listWindow.load();
  ServeDebugWindows();
  rt::CloseWindow(dump);
  rt::CloseWindow(list);
} catch (...) {
}

int32_t ShowSuperBufferDebugUI() {
  if (!ImageSubSystemRunning()) return 0;
  // A stop closes the windows and ends their thread before it frees what they show.
  static const bool hooked = (AddStopHook(&CloseSuperBufferDebugUI, true), true);
  (void)hooked;
  std::lock_guard<std::mutex> lock(threadMutex);
  // A thread just started has no window yet; a second click then must not start another pair.
  if (opening.load()) return 0;
  const int dump = dumpWindow.load();
  if (dump >= 0 && rt::IsWindow(dump)) return 0;
  // The previous pair is closed or closing: its thread is about to end.
  if (debugThread.joinable()) debugThread.join();
  closeRequested = false;
  opening = true;
  try {
    debugThread = std::thread(SuperBufferDebugThread);
  } catch (...) {
    opening = false;  // no thread: a later click may try again
  }
  return 0;
}

void CloseSuperBufferDebugUI() {
  std::lock_guard<std::mutex> lock(threadMutex);
  if (!debugThread.joinable()) return;
  closeRequested = true;
  debugThread.join();
  closeRequested = false;
}

}  // namespace qv
