// The demo end to end on the headless host: dialog, frames, frame rate, ball count, debug UI, close.
#include <gtest/gtest.h>

#include <mutex>

#include "app/demo_state.h"
#include "debugui/debugui.h"
#include "demo_fixture.h"
#include "imagecore/imagecore.h"

namespace qv {
namespace {

using testing::ClientToScreenPoint;
using testing::SnapshotRGB;
using testing::WaitUntil;

// Plays a user's session against the running demo and checks windows, pixels and shared state
// after every step. The Check functions run on the user thread: they inject input, wait until the
// main thread has acted on it, and then read the result, taking the ball mutex or SuperBufferLock
// where the demo's threads share the data. Their order matters, as the dialog must be confirmed
// before the other windows exist, and the frame checks need the ten starting balls that the ball
// count checks later replace.
size_t BallCount() {
  std::lock_guard<std::mutex> lock(App().ballMutex);
  return App().balls.size();
}

// Types `text` into the ball count field as one edit and waits until the main thread acted on it.
void EnterBallCount(const std::string& text) {
  ASSERT_TRUE(rt::InjectGadgetText(BallCountGadget, text));
  // Without this wait the callers would read the ball count before the main thread had applied the
  // text.
  ASSERT_TRUE(rt::WaitWindowIdle(SettingsWindowId, 20000));
}

// Row 2 lies within the 8 pixel red frame of the border picture, so red at one x and background at
// the other place the bar's end between them. The two snapshots may come from different frames,
// which is why callers poll this.
bool BarReaches(int inside, int outside) {
  return SnapshotRGB(MainWindowId, inside, 2) == testing::kBorderRGB &&
         SnapshotRGB(MainWindowId, outside, 2) == testing::kBackgroundRGB;
}

void CheckDialogAndConfirm() {
  ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(OkayGadget); }));
  EXPECT_EQ(rt::GetWindowTitle(DriverDialogId), "Quorvane New Image SubSystem Tech Demo");
  EXPECT_EQ(rt::GetGadgetState(GdiOptionGadget), 1);
  EXPECT_EQ(rt::GetGadgetState(Direct2DOptionGadget), 0);
  EXPECT_TRUE(rt::IsGadgetDisabled(Direct2DOptionGadget));
  // Injection reports failure for a disabled gadget, so this shows that a user's click would have
  // no effect either.
  EXPECT_FALSE(rt::InjectGadgetClick(Direct2DOptionGadget)) << "Direct2D cannot be picked";
  ASSERT_TRUE(rt::InjectGadgetClick(OkayGadget));
  // The button belongs to the settings window, so its presence tells that start-up has got past
  // the dialog and the later checks can begin.
  ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(DebugUIButtonGadget); }, 20000));
}

void CheckWindows() {
  EXPECT_FALSE(rt::IsWindow(DriverDialogId));
  EXPECT_EQ(rt::GetWindowTitle(MainWindowId),
            "Quorvane New Image Sub-System Tech Demo: Rendering with GDI");
  EXPECT_EQ(rt::WindowWidth(MainWindowId), 800);
  EXPECT_EQ(rt::WindowHeight(MainWindowId), 600);
  EXPECT_EQ(rt::GetWindowTitle(SettingsWindowId), "Settings");
  // The settings window is placed from the main window's right edge, 217 pixels to the left of it.
  EXPECT_EQ(rt::WindowX(SettingsWindowId), rt::WindowX(MainWindowId) + 800 - 217);
  EXPECT_EQ(rt::WindowY(SettingsWindowId), rt::WindowY(MainWindowId) + 29);
  EXPECT_TRUE(rt::IsStickyWindow(SettingsWindowId));
  EXPECT_EQ(rt::GetGadgetState(Fps30Gadget), 1);
  EXPECT_EQ(rt::GetGadgetText(BallCountGadget), "10");
  EXPECT_EQ(rt::GetGadgetText(DebugUIButtonGadget), "View SuperBuffer Debug UI");
  EXPECT_EQ(BallCount(), 10u);
  EXPECT_EQ(GetRenderingDriver(), DriverGDI);
}

void CheckFrames() {
  // The random source gives n / 2, so every ball starts at (400, 300) heading down and right.
  const win::POINT mouse400 = ClientToScreenPoint(MainWindowId, 400, 300);
  rt::InjectMouseMove(mouse400.x, mouse400.y);
  EXPECT_TRUE(WaitUntil([] { return BarReaches(380, 440); })) << "bar to x = 400";
  EXPECT_EQ(SnapshotRGB(MainWindowId, 100, 500), testing::kBackgroundRGB);
  // The balls keep moving, so the position is read afresh on every try. Adding 24 aims at the
  // centre of the 48 pixel picture, which leaves room for a few steps between this read and the
  // snapshot.
  EXPECT_TRUE(WaitUntil([] {
    int x, y;
    {
      std::lock_guard<std::mutex> lock(App().ballMutex);
      x = static_cast<int>(App().balls[0].x) + 24;
      y = static_cast<int>(App().balls[0].y) + 24;
    }
    const uint32_t rgb = SnapshotRGB(MainWindowId, x, y);
    // Every ball has opacity 255 / 2 = 127, and all ten lie on one spot. Each lets about half of
    // what is below through, so the background's blue of 200 falls to about 0.2 while green comes
    // close to 255.
    return ((rgb >> 8) & 0xFF) > 200 && (rgb & 0xFF) < 40;  // ten half-opaque green balls
  })) << "balls drawn over the background";

  const win::POINT mouse200 = ClientToScreenPoint(MainWindowId, 200, 300);
  rt::InjectMouseMove(mouse200.x, mouse200.y);
  EXPECT_TRUE(WaitUntil([] { return BarReaches(180, 240); })) << "bar follows the mouse to x = 200";
  // This point was red while the bar reached 400, so blue here shows that the old bar is gone from
  // the new frame.
  EXPECT_EQ(SnapshotRGB(MainWindowId, 380, 2), testing::kBackgroundRGB);
}

void CheckFrameRate() {
  ASSERT_TRUE(rt::InjectGadgetClick(Fps60Gadget));
  ASSERT_TRUE(rt::WaitWindowIdle(SettingsWindowId, 15000));
  EXPECT_EQ(App().pacing.fps.load(), 60.0f);
  // 10,000,000 ticks a second over 60 is 166,666.67, rounded to the nearest tick; over 30 it is
  // 333,333.33, which rounds down.
  EXPECT_EQ(App().pacing.ticksPerFrame.load(), 166667);
  // The option already selected sets the same rate again from the present.
  const int64_t before = App().pacing.now;
  // Lets the counter move on, so that a rate set again must store a later time than the one just
  // read.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(rt::InjectGadgetClick(Fps60Gadget));
  ASSERT_TRUE(rt::WaitWindowIdle(SettingsWindowId, 15000));
  EXPECT_GT(App().pacing.now.load(), before);
  ASSERT_TRUE(rt::InjectGadgetClick(Fps30Gadget));
  ASSERT_TRUE(rt::WaitWindowIdle(SettingsWindowId, 15000));
  EXPECT_EQ(App().pacing.fps.load(), 30.0f);
  EXPECT_EQ(App().pacing.ticksPerFrame.load(), 333333);
}

void CheckBallCounts(const int& randomCalls) {
  EnterBallCount("0");
  EXPECT_EQ(BallCount(), 0u);
  EnterBallCount("25000");
  EXPECT_EQ(BallCount(), 10000u);
  EXPECT_EQ(rt::GetGadgetText(BallCountGadget), "10000");
  EXPECT_EQ(App().ballCountText, "25000") << "the text read, before clamping";

  // The remembered text is still 25000 although the field now shows 10000, so the repeated entry
  // compares equal and draws no new balls.
  const int callsBefore = randomCalls;
  EnterBallCount("25000");
  EXPECT_EQ(randomCalls, callsBefore) << "the same text again does nothing";
  EXPECT_EQ(BallCount(), 10000u);

  EnterBallCount("4294967295");  // reads as -1 in 32 bits
  // A negative count is raised to 0, just as one above 10000 is lowered.
  EXPECT_EQ(BallCount(), 0u);
  EnterBallCount("3");
  EXPECT_EQ(BallCount(), 3u);
}

void CheckDebugUI() {
  ASSERT_TRUE(rt::InjectGadgetClick(DebugUIButtonGadget));
  size_t buffers = 0;
  ASSERT_TRUE(WaitUntil([&] {
    {
      // Held for the size alone and released before the gadgets are asked. The count is read anew
      // on each poll, so the list is compared with the current number of buffers.
      SuperBufferLock lock;
      buffers = imageSubSystem.superBuffers.size();
    }
    return rt::IsGadget(listGadget.load()) && rt::CountGadgetItems(listGadget.load()) == int(buffers);
  }));
  // Fatal, because row 1 is selected further down.
  ASSERT_GE(buffers, 2u) << "the background and the back buffer need two buffers";
  const int dump = dumpWindow.load();
  const int list = listWindow.load();
  EXPECT_EQ(rt::GetWindowTitle(list), "SuperBuffer List: Rendering Driver = GDI");
  EXPECT_EQ(rt::GetStatusBarText(statusBar.load(), 0), "Status: ");
  EXPECT_EQ(rt::WindowWidth(dump), 1024);
  EXPECT_EQ(rt::WindowWidth(list), 540);
  EXPECT_EQ(rt::CountGadgetColumns(listGadget.load()), 7);
  {
    SuperBufferLock lock;
    const SuperBuffer& first = imageSubSystem.superBuffers.front();
    EXPECT_EQ(rt::GetGadgetItemText(listGadget.load(), 0, 0), "0");
    EXPECT_EQ(rt::GetGadgetItemText(listGadget.load(), 0, 2), "Enabled");
    EXPECT_EQ(rt::GetGadgetItemText(listGadget.load(), 0, 3),
              std::to_string(first.width) + " x" + std::to_string(first.height));
  }

  ASSERT_TRUE(rt::InjectItemSelect(listGadget.load(), 1));
  EXPECT_TRUE(WaitUntil([dump] { return rt::GetWindowTitle(dump) == "SuperBuffer Memory Dump: Index 1"; }));
  // Buffer 1 holds the back buffer at its top-left corner: the dump shows the composed frame.
  EXPECT_TRUE(WaitUntil([dump] { return SnapshotRGB(dump, 100, 500) == testing::kBackgroundRGB; }));

  // A second click while it is open makes no second pair of windows.
  ASSERT_TRUE(rt::InjectGadgetClick(DebugUIButtonGadget));
  ASSERT_TRUE(rt::WaitWindowIdle(SettingsWindowId, 15000));
  // There is no event to wait for when nothing should happen, so a fixed pause gives a second pair
  // of windows time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(dumpWindow.load(), dump);
  EXPECT_EQ(listWindow.load(), list);
}

TEST(DemoScenario, EndToEnd) {
  // Counted on the main thread only: AddRandomBall runs there.
  int randomCalls = 0;
  // Set before the demo starts so that the first ten balls use it too. RunDemoWith resets the
  // hooks before it returns, so the reference to the local counter does not outlive it.
  Hooks().randomInt = [&](int32_t n) {
    ++randomCalls;
    return n / 2;
  };
  const int code = testing::RunDemoWith([&] {
    CheckDialogAndConfirm();
    // A failed ASSERT leaves only the helper it stands in. Without this check the session would go
    // on with windows that never opened.
    if (::testing::Test::HasFatalFailure()) return;
    CheckWindows();
    CheckFrames();
    CheckFrameRate();
    CheckBallCounts(randomCalls);
    CheckDebugUI();
    // Closing the settings window ends the whole demo, as closing the main window does in the next
    // test.
    ASSERT_TRUE(rt::InjectCloseRequest(SettingsWindowId));
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(rt::IsWindow(MainWindowId));
  EXPECT_FALSE(rt::IsWindow(dumpWindow.load())) << "the debug UI ends with the process";
}

TEST(DemoScenario, ClosingTheMainWindowEndsWithCodeZero) {
  const int code = testing::RunDemoWith([] {
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(OkayGadget); }));
    rt::InjectGadgetClick(OkayGadget);
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(DebugUIButtonGadget); }, 20000));
    rt::InjectCloseRequest(MainWindowId);
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(rt::IsWindow(SettingsWindowId));
}

}  // namespace
}  // namespace qv
