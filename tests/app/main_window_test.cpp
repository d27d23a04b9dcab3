// The paint handler's composition, on images made in the test: a blue background, a green ball
// picture and a red frame picture cut into a border.
#include <gtest/gtest.h>

#include "app/demo_state.h"
#include "app/main_window.h"
#include "border/border.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "runtime/window.h"
#include "transfer/transfer.h"

namespace qv {
namespace {

constexpr uint32_t kBlue = 0xFFC80000;   // RGBA words: red in the low byte
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kRed = 0xFF0000FF;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    StartImageSubSystem(DriverGDI);
    AppState& app = App();
    app.windowWidth = 800;
    app.windowHeight = 600;
    app.background = CreateBufferImage(800, 600);
    FillBufferImageRect(app.background, 0, 0, -1, -1, kBlue);
    app.backBuffer = CreateBufferImage(800, 600);
    ClearBufferImage(app.backBuffer);
    app.ballImage = CreateBufferImage(10, 10);
    FillBufferImageRect(app.ballImage, 0, 0, -1, -1, kGreen);

    BufferImage* frame = CreateBufferImage(32, 32);
    FillBufferImageRect(frame, 0, 0, -1, -1, kRed);
    ClearHole(frame);
    app.border = CreateBorderImage(frame, 0, nullptr, nullptr, 0);
  }
  void TearDown() override { ResetAppState(); }

  // The fill blends, so a transparent fill leaves the red: clear the hole by copying a cleared image.
  static void ClearHole(BufferImage* frame) {
    BufferImage* hole = CreateBufferImage(16, 16);
    ClearBufferImage(hole);
    DrawBufferImage(hole, 0, 0, 16, 16, frame, 8, 8);
    FreeBufferImage(hole);
  }

  static void AddBall(float x, float y, uint8_t alpha) {
    Ball ball;
    ball.image = App().ballImage;
    ball.width = 10;
    ball.height = 10;
    ball.x = x;
    ball.y = y;
    ball.alpha = alpha;
    App().balls.push_back(ball);
  }

  static uint32_t Pixel(int x, int y) { return GetBufferImagePixel(App().backBuffer, x, y); }
};

TEST_F(MainWindowTest, FrameHasBackgroundBallsAndBarToTheMouse) {
  ASSERT_NE(App().border, nullptr);
  AddBall(100.0f, 200.0f, 255);
  AddBall(300.5f, 200.0f, 255);  // halves round to even: drawn from x = 300
  ComposeDemoFrame(400, 300);

  EXPECT_EQ(Pixel(700, 500), kBlue);
  EXPECT_EQ(Pixel(100, 200), kGreen);
  EXPECT_EQ(Pixel(109, 209), kGreen);
  EXPECT_EQ(Pixel(110, 209), kBlue);
  EXPECT_EQ(Pixel(300, 200), kGreen);
  EXPECT_EQ(Pixel(310, 200), kBlue);
  EXPECT_EQ(Pixel(2, 2), kRed);
  EXPECT_EQ(Pixel(380, 2), kRed);
  EXPECT_EQ(Pixel(420, 2), kBlue);
  EXPECT_EQ(Pixel(200, 100), kBlue) << "only the top row of the border is drawn";

  // The next frame starts again from the background: the bar shrinks with the mouse.
  ComposeDemoFrame(200, 300);
  EXPECT_EQ(Pixel(180, 2), kRed);
  EXPECT_EQ(Pixel(380, 2), kBlue);
}

TEST_F(MainWindowTest, BallOpacityBlendsOverTheBackground) {
  AddBall(50.0f, 50.0f, 128);
  ComposeDemoFrame(0, 0);
  const uint32_t pixel = Pixel(55, 55);
  const int green = (pixel >> 8) & 0xFF;
  const int blue = (pixel >> 16) & 0xFF;
  EXPECT_NEAR(green, 128, 2);
  EXPECT_NEAR(blue, 100, 2);
}

TEST_F(MainWindowTest, MouseOutsideAndMissingPicturesLeaveTheBackground) {
  // Left of and above the client area the sizes are negative.
  ComposeDemoFrame(-40, -30);
  EXPECT_EQ(Pixel(100, 2), kBlue);
  EXPECT_EQ(Pixel(700, 500), kBlue);

  App().border = nullptr;
  AddBall(0, 0, 255);
  App().balls.back().image = nullptr;
  ComposeDemoFrame(400, 300);
  EXPECT_EQ(Pixel(2, 2), kBlue);
  EXPECT_EQ(Pixel(380, 2), kBlue);
}

TEST_F(MainWindowTest, MessagesOtherThanPaint) {
  EXPECT_EQ(MainWindowCallback(nullptr, win::WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(MainWindowCallback(nullptr, win::WM_MOUSEMOVE, 0, 0), rt::ProcessDefault);
  EXPECT_EQ(MainWindowCallback(nullptr, win::WM_TIMER, 1, 0), rt::ProcessDefault);
  EXPECT_EQ(Pixel(700, 500), 0u) << "no message but WM_PAINT composes a frame";
}

}  // namespace
}  // namespace qv
