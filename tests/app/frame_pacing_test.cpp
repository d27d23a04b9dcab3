// Frame pacing with a counter that moves only when the test says so (10 MHz, like the platform's).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/balls.h"
#include "app/demo_state.h"
#include "app/frame_pacing.h"
#include "fake_hooks.h"

namespace qv {
namespace {

class FramePacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    App().windowWidth = 800;
    App().windowHeight = 600;
    App().pacing.fps = 30.0f;
    fake.Install();
  }
  void TearDown() override {
    ResetDemoHooks();
    ResetAppState();
  }

  // A ball far from every edge, so that each move shows as a change of x.
  void AddMovingBall() {
    Ball ball;
    ball.x = 100;
    ball.y = 100;
    ball.dx = 1;
    ball.dy = 1;
    ball.speed = 1;
    App().balls.push_back(ball);
  }

  testing::FakeServices fake;
  bool moveNow = false;
};

TEST_F(FramePacingTest, TicksPerFrameRoundsFrequencyOverRate) {
  struct Case {
    float fps;
    int64_t ticks;
  } cases[] = {{30.0f, 333333}, {60.0f, 166667}};
  for (const Case& c : cases) {
    fake.counter = 5000;
    App().pacing.lastFrame = 77;
    SetFrameRate(c.fps);
    EXPECT_EQ(App().pacing.ticksPerFrame.load(), c.ticks) << c.fps;
    EXPECT_EQ(App().pacing.now.load(), 5000);
    EXPECT_EQ(App().pacing.nextFrame.load(), 5000 + c.ticks);
    EXPECT_EQ(App().pacing.lastFrame.load(), 77) << "SetFrameRate leaves lastFrame alone";
    EXPECT_EQ(App().pacing.fps.load(), c.fps);
  }
}

TEST_F(FramePacingTest, FirstPassMovesAndRepaintsAtOnce) {
  AddMovingBall();
  fake.counter = 1000;
  fake.stepPerRead = 10;  // the counter has moved on by the second read of the pass
  RunFramePacingPass(moveNow);
  EXPECT_EQ(App().balls[0].x, 101.0f);
  EXPECT_EQ(App().pacing.ticksPerFrame.load(), 333333);
  EXPECT_EQ(fake.repaints, 1);
  EXPECT_TRUE(moveNow) << "the balls move on the pass after the repaint";
  EXPECT_EQ(App().pacing.nextFrame.load(), 1010 + 333333);

  // Before the next deadline: the pending move happens, nothing is repainted.
  fake.stepPerRead = 0;
  RunFramePacingPass(moveNow);
  EXPECT_EQ(App().balls[0].x, 102.0f);
  EXPECT_FALSE(moveNow);
  RunFramePacingPass(moveNow);
  EXPECT_EQ(App().balls[0].x, 102.0f);
  EXPECT_EQ(fake.repaints, 1);
}

TEST_F(FramePacingTest, OneRepaintPerDeadline) {
  RunFramePacingPass(moveNow);  // timing starts
  const int64_t ticks = App().pacing.ticksPerFrame;
  int repaintsBefore = fake.repaints;
  // 333 ms in 1 ms steps (10000 ticks) pass ten deadlines: exactly one repaint for each.
  for (int ms = 0; ms < 333; ++ms) {
    fake.counter += 10000;
    RunFramePacingPass(moveNow);
  }
  EXPECT_EQ(fake.repaints - repaintsBefore, 10);
  EXPECT_GT(App().pacing.nextFrame.load(), App().pacing.now.load());
  EXPECT_LE(App().pacing.nextFrame.load() - App().pacing.now.load(), ticks);
}

TEST_F(FramePacingTest, StallSkipsMissedFramesAndCountsFromThePresent) {
  RunFramePacingPass(moveNow);
  SetFrameRate(30.0f);
  const int64_t ticks = App().pacing.ticksPerFrame;
  const int64_t deadline = App().pacing.nextFrame;
  const int repaintsBefore = fake.repaints;

  // The next pass comes 100 ms after the deadline: three frames late.
  fake.counter = deadline + 1000000;
  RunFramePacingPass(moveNow);
  EXPECT_EQ(fake.repaints - repaintsBefore, 1);
  EXPECT_EQ(App().pacing.nextFrame.load(), deadline + 1000000 + ticks);

  // No catching up: the following passes before the new deadline repaint nothing.
  for (int i = 0; i < 5; ++i) {
    fake.counter += 10000;
    RunFramePacingPass(moveNow);
  }
  EXPECT_EQ(fake.repaints - repaintsBefore, 1);
}

TEST_F(FramePacingTest, UnreadableCounterMovesEveryPassAndNeverRepaints) {
  AddMovingBall();
  fake.counterReadable = false;
  for (int i = 0; i < 5; ++i) RunFramePacingPass(moveNow);
  EXPECT_EQ(App().balls[0].x, 105.0f);
  EXPECT_EQ(App().pacing.lastFrame.load(), 0);
  EXPECT_EQ(fake.repaints, 0);
}

TEST_F(FramePacingTest, EmptyBallListKeepsThePacing) {
  fake.stepPerRead = 400000;  // more than a frame per read
  for (int i = 0; i < 4; ++i) RunFramePacingPass(moveNow);
  EXPECT_TRUE(App().balls.empty());
  EXPECT_EQ(fake.repaints, 4);
}

TEST_F(FramePacingTest, ThreadStopsOnItsFlag) {
  AddMovingBall();
  fake.stepPerRead = 400000;  // every pass passes a deadline
  std::atomic<bool> stop{false};
  std::thread pacing(FramePacingThread, &stop);
  for (;;) {
    std::lock_guard<std::mutex> lock(App().ballMutex);
    if (App().balls[0].x >= 110.0f) break;
  }
  stop = true;
  pacing.join();
  std::lock_guard<std::mutex> lock(App().ballMutex);
  EXPECT_GE(App().balls[0].x, 110.0f);
}

}  // namespace
}  // namespace qv
