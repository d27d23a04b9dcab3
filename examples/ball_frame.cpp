// An offscreen frame of many balls blended over a background, saved as a PNG. The pictures are
// made in the program's own memory and handed to the library as pixels.
//   example_ball_frame OUT.png [BALLS] [gdi|direct2d]
#include <quorvane/quorvane.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600, kBall = 52;

// A vertical blue-to-teal gradient, opaque.
std::vector<std::uint8_t> Background() {
  std::vector<std::uint8_t> bgra(std::size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &bgra[(std::size_t(y) * kWidth + x) * 4];
      p[0] = std::uint8_t(160 + 95 * y / kHeight);
      p[1] = std::uint8_t(40 + 120 * y / kHeight);
      p[2] = std::uint8_t(20 + 40 * x / kWidth);
      p[3] = 255;
    }
  return bgra;
}

// A red and white chequered ball with a soft edge, straight alpha.
std::vector<std::uint8_t> Ball() {
  std::vector<std::uint8_t> bgra(std::size_t(kBall) * kBall * 4);
  const float r = kBall / 2.0f;
  for (int y = 0; y < kBall; ++y)
    for (int x = 0; x < kBall; ++x) {
      const float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
      const float coverage = std::fmin(1.0f, std::fmax(0.0f, r - d));
      const bool white = ((x / 9) + (y / 9)) % 2 == 0;
      std::uint8_t* p = &bgra[(std::size_t(y) * kBall + x) * 4];
      p[0] = p[1] = white ? 255 : 30;
      p[2] = 255;
      p[3] = std::uint8_t(std::lround(coverage * 255));
    }
  return bgra;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [BALLS] [gdi|direct2d]\n", argv[0]);
    return 2;
  }
  const int balls = argc > 2 ? std::atoi(argv[2]) : 1000;
  const bool direct2D = argc > 3 && std::strcmp(argv[3], "direct2d") == 0;
  qv::StartImageSubSystem(direct2D ? qv::DriverDirect2D : qv::DriverGDI);

  const std::vector<std::uint8_t> background = Background();
  const std::vector<std::uint8_t> ball = Ball();
  qv::BufferImage* backgroundImage =
      qv::CreateBufferImageFromPixels(kWidth, kHeight, background.data(), kWidth * 4, 0);
  qv::BufferImage* ballImage =
      qv::CreateBufferImageFromPixels(kBall, kBall, ball.data(), kBall * 4, qv::LoadStraightAlpha);
  qv::BufferImage* frame = qv::CreateBufferImage(kWidth, kHeight);
  if (!backgroundImage || !ballImage || !frame) {
    std::fputs("could not make the images\n", stderr);
    qv::StopImageSubSystem();
    return 1;
  }

  // One frame as the demo paints it: the background copied, every ball blended over it.
  std::uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(range));
  };
  qv::BeginBufferDraw();
  qv::DrawBufferImage(backgroundImage, 0, 0, 0, 0, frame, 0, 0);
  for (int i = 0; i < balls; ++i) {
    qv::DrawBufferImageStretched(ballImage, 0, 0, -1, -1, frame, next(kWidth - kBall),
                                 next(kHeight - kBall), -1, -1, 255);
  }
  qv::EndBufferDraw();

  const bool saved = qv::SaveBufferImage(frame, argv[1]) == 1;
  if (!saved) std::fprintf(stderr, "could not write %s\n", argv[1]);
  qv::StopImageSubSystem();
  return saved ? 0 : 1;
}
