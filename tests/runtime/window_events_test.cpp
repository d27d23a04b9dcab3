// Event queues: order within a thread, separation between threads, callbacks, timers, close.
#include <atomic>
#include <future>
#include <mutex>

#include "runtime/window.h"
#include "runtime/window_input.h"
#include "window_fixture.h"
#include "user/user.h"

using windowtest::Drain;
using windowtest::Eventually;
using windowtest::WindowTest;

namespace {

struct Seen {
  int event, window, gadget, type, timer;
  bool operator==(const Seen&) const = default;
};

Seen Next(int timeoutMs = 2000) {
  const int e = rt::WaitWindowEvent(timeoutMs);
  return Seen{e, rt::EventWindow(), rt::EventGadget(), rt::EventType(), rt::EventTimer()};
}

}  // namespace

TEST_F(WindowTest, EventsComeOutInTheOrderTheyHappened) {
  Open(1000, 210, 100);
  rt::OptionGadget(1003, 75, 5, 50, 20, "30 fps");
  rt::OptionGadget(1004, 125, 5, 50, 20, "60 fps");
  rt::StringGadget(1005, 105, 35, 100, 20, "10", rt::StringNumeric);
  const int list = rt::ListIconGadget(1006, 0, 60, 200, 40, "Index", 50);
  rt::AddGadgetItem(list, -1, "0");
  rt::AddGadgetItem(list, -1, "1");
  Drain();

  ASSERT_TRUE(rt::InjectGadgetClick(1004));
  ASSERT_TRUE(rt::InjectTyping(1005, "5"));
  ASSERT_TRUE(rt::InjectItemSelect(list, 1));
  ASSERT_TRUE(rt::InjectCloseRequest(1000));
  ASSERT_TRUE(rt::InjectGadgetClick(1004));  // clicking the selected option again still reports

  const Seen expected[] = {
      {rt::Event_Gadget, 1000, 1004, rt::EventType_LeftClick, 0},
      {rt::Event_Gadget, 1000, 1005, rt::EventType_Change, 0},
      {rt::Event_Gadget, 1000, 1006, rt::EventType_LeftClick, 0},
      {rt::Event_CloseWindow, 1000, -1, 0, 0},
      {rt::Event_Gadget, 1000, 1004, rt::EventType_LeftClick, 0},
  };
  for (const Seen& e : expected) EXPECT_EQ(Next(), e);
  EXPECT_EQ(rt::GetGadgetText(1005), "105");
  EXPECT_EQ(rt::GetGadgetState(list), 1);
  EXPECT_TRUE(rt::IsWindow(1000));  // a close request only asks
  EXPECT_EQ(Next(10).event, rt::Event_None);
  EXPECT_EQ(rt::EventWindow(), -1);
}

TEST_F(WindowTest, ATimeoutWithoutEventsReturnsNone) {
  Open(1010);
  Drain();
  EXPECT_EQ(rt::WaitWindowEvent(20), rt::Event_None);
  EXPECT_EQ(rt::WindowEvent(), rt::Event_None);
}

TEST(WindowThreads, AThreadWithoutWindowsDoesNotWaitForEver) {
  std::future<int> f = std::async(std::launch::async, [] { return rt::WaitWindowEvent(-1); });
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(f.get(), rt::Event_None);
}

TEST(WindowThreads, AThreadsWindowsCloseWhenItEnds) {
  win::HWND h = nullptr;
  std::thread([&] {
    rt::OpenWindow(1070, 0, 0, 10, 10, "t", 0);
    rt::ButtonGadget(1071, 0, 0, 5, 5, "b");
    h = rt::WindowID(1070);
  }).join();
  EXPECT_NE(h, nullptr);
  EXPECT_FALSE(win::IsWindow(h));
  EXPECT_FALSE(rt::IsWindow(1070));
  EXPECT_FALSE(rt::IsGadget(1071));
}

TEST(WindowThreads, EachThreadSeesOnlyItsOwnWindows) {
  // Two threads open a window and a button each; input to both reaches only the owner.
  std::atomic<int> ready{0};
  std::atomic<bool> injected{false};
  auto serve = [&](int window, int button, std::vector<Seen>* out) {
    rt::OpenWindow(window, 0, 0, 100, 100, "t", rt::WindowCaption);
    rt::ButtonGadget(button, 0, 0, 50, 20, "b");
    Drain();
    ++ready;
    Eventually([&] { return injected.load(); });
    for (;;) {
      const Seen s = Next(2000);
      if (s.event == rt::Event_None) break;
      out->push_back(s);
      if (s.event == rt::Event_CloseWindow) break;
    }
    rt::CloseWindow(window);
  };
  std::vector<Seen> a, b;
  std::thread ta(serve, 1020, 1021, &a), tb(serve, 1030, 1031, &b);
  ASSERT_TRUE(Eventually([&] { return ready.load() == 2; }));
  rt::InjectGadgetClick(1031);
  rt::InjectGadgetClick(1021);
  rt::InjectGadgetClick(1021);
  rt::InjectCloseRequest(1030);
  rt::InjectCloseRequest(1020);
  injected = true;
  ta.join();
  tb.join();
  // Nothing of theirs reaches this thread either.
  EXPECT_EQ(rt::WaitWindowEvent(0), rt::Event_None);
  const std::vector<Seen> wantA = {{rt::Event_Gadget, 1020, 1021, rt::EventType_LeftClick, 0},
                                   {rt::Event_Gadget, 1020, 1021, rt::EventType_LeftClick, 0},
                                   {rt::Event_CloseWindow, 1020, -1, 0, 0}};
  const std::vector<Seen> wantB = {{rt::Event_Gadget, 1030, 1031, rt::EventType_LeftClick, 0},
                                   {rt::Event_CloseWindow, 1030, -1, 0, 0}};
  EXPECT_EQ(a, wantA);
  EXPECT_EQ(b, wantB);
}

namespace {
std::mutex g_msgMutex;
std::vector<std::pair<win::UINT, std::thread::id>> g_msgs;
win::LRESULT g_closeAnswer = rt::ProcessDefault;

win::LRESULT Recorder(win::HWND, win::UINT message, win::WPARAM, win::LPARAM) {
  std::lock_guard<std::mutex> lock(g_msgMutex);
  g_msgs.push_back({message, std::this_thread::get_id()});
  return message == win::WM_CLOSE ? g_closeAnswer : rt::ProcessDefault;
}
}  // namespace

TEST_F(WindowTest, CallbacksRunOnTheOwnerAndMayRefuseAClose) {
  Open(1040);
  ASSERT_TRUE(rt::SetWindowCallback(Recorder, 1040));
  Drain();
  g_msgs.clear();
  g_closeAnswer = 0;  // refused: no event
  std::thread([] { rt::InjectCloseRequest(1040); }).join();
  EXPECT_EQ(rt::WaitWindowEvent(0), rt::Event_None);
  g_closeAnswer = rt::ProcessDefault;
  rt::InjectCloseRequest(1040);
  EXPECT_EQ(rt::WaitWindowEvent(0), rt::Event_CloseWindow);
  ASSERT_EQ(g_msgs.size(), 2u);
  for (auto& [m, tid] : g_msgs) {
    EXPECT_EQ(m, win::WM_CLOSE);
    EXPECT_EQ(tid, std::this_thread::get_id());
  }
  EXPECT_FALSE(rt::SetWindowCallback(Recorder, 1049));
}

TEST_F(WindowTest, TimersFireUntilRemoved) {
  Open(1050);
  Drain();
  ASSERT_TRUE(rt::AddWindowTimer(1050, 1338, 5));
  EXPECT_FALSE(rt::AddWindowTimer(1050, 1, 0));
  const Seen s = Next(5000);
  EXPECT_EQ(s, (Seen{rt::Event_Timer, 1050, -1, 0, 1338}));
  EXPECT_TRUE(rt::RemoveWindowTimer(1050, 1338));
  EXPECT_FALSE(rt::RemoveWindowTimer(1050, 1338));
  EXPECT_EQ(rt::WaitWindowEvent(50), rt::Event_None);
}

TEST_F(WindowTest, ClosingAWindowDropsItsQueuedEvents) {
  Open(1060);
  Open(1061);
  rt::ButtonGadget(1062, 0, 0, 10, 10, "b");  // in 1061, the current list
  Drain();
  rt::InjectCloseRequest(1060);
  rt::InjectGadgetClick(1062);
  rt::CloseWindow(1061);
  EXPECT_EQ(Next(0), (Seen{rt::Event_CloseWindow, 1060, -1, 0, 0}));
  EXPECT_EQ(Next(0).event, rt::Event_None);
}
