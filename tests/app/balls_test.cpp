// Ball creation and the bounce rules, on a 100 x 100 ball picture in the 800 x 600 window.
#include <gtest/gtest.h>

#include "app/balls.h"
#include "app/demo_state.h"
#include "fake_hooks.h"
#include "imagecore/imagecore.h"

namespace qv {
namespace {

// Checks AddRandomBall and MoveBalls against small tables of worked numbers, with the ball list in
// the shared App() state as their meeting point. The fixture gives that state an image subsystem,
// the window size and the picture, then swaps in scripted services so that random draws come from
// a queue. The MoveBalls cases need neither picture nor hooks, so they run outside the fixture and
// fill in the state themselves.
class BallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    StartImageSubSystem(DriverGDI);
    App().windowWidth = 800;
    App().windowHeight = 600;
    App().ballImage = CreateBufferImage(100, 100);
    fake.Install();
  }
  void TearDown() override {
    // The installed hooks point into this fixture's fake, so they have to go before the fixture is
    // destroyed.
    ResetDemoHooks();
    ResetAppState();
  }

  testing::FakeServices fake;
};

// The centre may lie from 0 to the window size, which for a 100 pixel ball puts x between -50 and
// 750: a draw of 790 has its centre at 840 and is brought back to 750. A direction draw of 0 gives
// 1, a draw of 1 gives -1.
TEST_F(BallsTest, AddRandomBallDrawsInOrderAndBringsTheCentreInside) {
  struct Case {
    int32_t alpha, x, y, dxDraw, dyDraw;
    uint8_t wantAlpha;
    float wantX, wantY, wantDx, wantDy;
  } cases[] = {
      {255, 0, 0, 0, 0, 255, 0, 0, 1, 1},            // top-left corner: centre already inside
      {19, 790, 300, 1, 0, 20, 750, 300, -1, 1},     // opacity floor; centre put on the right edge
      {20, 800, 600, 1, 1, 20, 750, 550, -1, -1},    // both far edges
      {128, 400, 590, 0, 1, 128, 400, 550, 1, -1},   // bottom edge only
      {0, 749, 549, 0, 0, 20, 749, 549, 1, 1},       // just inside stays
  };
  for (const Case& c : cases) {
    App().balls.clear();
    fake.randomValues = {c.alpha, c.x, c.y, c.dxDraw, c.dyDraw};
    AddRandomBall();
    ASSERT_EQ(App().balls.size(), 1u);
    const Ball& ball = App().balls[0];
    EXPECT_EQ(ball.image, App().ballImage);
    EXPECT_EQ(ball.width, 100);
    EXPECT_EQ(ball.height, 100);
    EXPECT_EQ(ball.alpha, c.wantAlpha) << c.alpha;
    EXPECT_EQ(ball.x, c.wantX) << c.x;
    EXPECT_EQ(ball.y, c.wantY) << c.y;
    EXPECT_EQ(ball.dx, c.wantDx);
    EXPECT_EQ(ball.dy, c.wantDy);
    EXPECT_EQ(ball.speed, 1.0f);
    EXPECT_TRUE(fake.randomValues.empty()) << "five draws per ball";
  }
}

TEST_F(BallsTest, RandomRangesFollowTheWindow) {
  std::vector<int32_t> limits;
  // Limits are inclusive: the table above scripts 800, 600 and 1 as draws, and a limit of 1 has to
  // give two directions.
  Hooks().randomInt = [&](int32_t n) {
    limits.push_back(n);
    return 0;
  };
  AddRandomBall();
  EXPECT_EQ(limits, (std::vector<int32_t>{255, 800, 600, 1, 1}));
}

TEST_F(BallsTest, MissingPictureGivesZeroSizedBalls) {
  // Half of size 0 is 0, so 800 stays where a 100 pixel ball would go back to 750.
  App().ballImage = nullptr;
  fake.randomValues = {200, 800, 600, 0, 0};
  AddRandomBall();
  EXPECT_EQ(App().balls[0].width, 0);
  EXPECT_EQ(App().balls[0].x, 800.0f) << "the centre is the top-left corner";
  EXPECT_EQ(App().balls[0].y, 600.0f);
}

TEST(MoveBalls, BouncesOnlyWhenPassingALimit) {
  struct Case {
    float x, y, dx, dy;
    float wantX, wantY, wantDx, wantDy;
  } cases[] = {
      {750, 300, 1, 1, 750, 301, -1, 1},      // right: 751 + 50 > 800, back to 750
      {-50, 300, -1, 1, -50, 301, 1, 1},      // left: -51 < -50, back to -50
      {749, 300, 1, 1, 750, 301, 1, 1},       // touching the right limit exactly: no bounce
      {-49, 300, -1, 1, -50, 301, -1, 1},     // touching the left limit exactly: no bounce
      {300, 550, 1, 1, 301, 550, 1, -1},      // bottom
      {300, -50, 1, -1, 301, -50, 1, 1},      // top
      {750, 550, 1, 1, 750, 550, -1, -1},     // corner: both axes
  };
  ResetAppState();
  App().windowWidth = 800;
  App().windowHeight = 600;
  for (const Case& c : cases) {
    // The speed keeps its default, and the wanted positions count on one pixel per call.
    Ball ball;
    ball.width = 100;
    ball.height = 100;
    ball.x = c.x;
    ball.y = c.y;
    ball.dx = c.dx;
    ball.dy = c.dy;
    App().balls = {ball};
    MoveBalls();
    const Ball& moved = App().balls[0];
    EXPECT_EQ(moved.x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(moved.y, c.wantY) << c.x << "," << c.y;
    EXPECT_EQ(moved.dx, c.wantDx) << c.x << "," << c.y;
    EXPECT_EQ(moved.dy, c.wantDy) << c.x << "," << c.y;
  }
  ResetAppState();
}

}  // namespace
}  // namespace qv
