/*
 * Creates balls and steps them across the window, keeping the centre of each ball, not its edges,
 * within the limits. A ball's x and y are its top-left corner, so both functions shift the limits
 * by half the picture's size and a ball may hang half outside. Neither function takes the lock
 * itself.
 */
#include "app/balls.h"

#include "app/demo_state.h"
#include "app/demo_windows.h"
#include "import/import.h"

namespace qv {

void AddRandomBall() {
  AppState& app = App();
  DemoHooks& hooks = Hooks();
  Ball ball;
  ball.image = app.ballImage;
  ball.width = BufferImageWidth(app.ballImage);
  ball.height = BufferImageHeight(app.ballImage);

  int32_t clientWidth = app.windowWidth;
  int32_t clientHeight = app.windowHeight;
  MainWindowClientSize(&clientWidth, &clientHeight);

  // The draws happen in this order: alpha, x, y, dx, dy.
  int32_t alpha = hooks.randomInt(255);
  // Raises faint draws to 20: a draw of 7 becomes 20, while 20 to 255 stay as drawn.
  ball.alpha = static_cast<uint8_t>(alpha < 20 ? 20 : alpha);
  ball.x = static_cast<float>(hooks.randomInt(clientWidth));
  ball.y = static_cast<float>(hooks.randomInt(clientHeight));
  ball.speed = 1.0f;
  // The hook includes both ends, so randomInt(1) yields 0 or 1. Each axis gets its own sign, and
  // every ball moves diagonally.
  ball.dx = hooks.randomInt(1) == 0 ? ball.speed : -ball.speed;
  ball.dy = hooks.randomInt(1) == 0 ? ball.speed : -ball.speed;

  const float halfWidth = static_cast<float>(ball.width / 2.0);
  const float halfHeight = static_cast<float>(ball.height / 2.0);
  // With a 100 pixel wide ball and an 800 pixel client area, a draw of 790 puts the centre at 840,
  // so x is pulled back to 750.
  if (ball.x < -halfWidth) ball.x = -halfWidth;
  if (ball.y < -halfHeight) ball.y = -halfHeight;
  if (ball.x + halfWidth > clientWidth) ball.x = clientWidth - halfWidth;
  if (ball.y + halfHeight > clientHeight) ball.y = clientHeight - halfHeight;
  app.balls.push_back(ball);
}

void MoveBalls() {
  AppState& app = App();
  const float right = static_cast<float>(app.windowWidth);
  const float bottom = static_cast<float>(app.windowHeight);
  for (Ball& ball : app.balls) {
    const float halfWidth = static_cast<float>(ball.width / 2.0);
    const float halfHeight = static_cast<float>(ball.height / 2.0);
    ball.x += ball.dx;
    ball.y += ball.dy;
    // The ball is put back on the limit as well as turned. At width 100, x = -50 with dx = -1
    // gives -51, is reset to -50 and reaches -49 on the next step.
    if (ball.x < -halfWidth) {
      ball.x = -halfWidth;
      ball.dx = -ball.dx;
    }
    if (ball.y < -halfHeight) {
      ball.y = -halfHeight;
      ball.dy = -ball.dy;
    }
    if (ball.x + halfWidth > right) {
      ball.x = right - halfWidth;
      ball.dx = -ball.dx;
    }
    if (ball.y + halfHeight > bottom) {
      ball.y = bottom - halfHeight;
      ball.dy = -ball.dy;
    }
  }
}

}  // namespace qv
