// The demo's paint handler with 10, 1000 and 10000 balls (the balls workload), against the same
// composites made with raw pixman in the same run; and the frame rate the pacing thread reaches at
// 30 and 60 fps with ten balls and at 60 fps with 10000 balls, over 5 seconds on the headless host.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/demo_state.h"
#include "app/frame_pacing.h"
#include "app/main_window.h"
#include "border/border.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "runtime/png_write.h"
#include "runtime/window.h"
#include "transfer/transfer.h"
#include "one_thread_main.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole sequence follows from the starting state, so a fixed seed gives the same balls in
// every run and on both sides of a comparison.
struct SplitMix64 {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Both ends are included and b must not be below a: Uni(20, 255) takes Next() % 236 and adds 20,
  // giving 20 to 255.
  int64_t Uni(int64_t a, int64_t b) { return a + int64_t(Next() % uint64_t(b - a + 1)); }
};

constexpr int kBallSide = 48;

// Straight RGBA of the soft ball: opaque in the middle, fading to nothing at the rim.
uint32_t BallPixel(int x, int y) {
  // Distances are taken from pixel centres, so columns 0 and 47 lie at -23.5 and +23.5 and the
  // ball is symmetric.
  const double dx = x + 0.5 - kBallSide / 2.0, dy = y + 0.5 - kBallSide / 2.0;
  const double r = std::sqrt(dx * dx + dy * dy) / (kBallSide / 2.0);
  // The ramp is clamped to 1 up to two thirds of the radius (16 pixels) and then falls to 0 at the
  // rim: r = 5/6 gives 0.5, so alpha 128.
  const int alpha = r >= 1.0 ? 0 : static_cast<int>(std::lround(255 * std::min(1.0, (1.0 - r) * 3.0)));
  // Red sits in the lowest byte and alpha in the highest. The colour is not scaled by alpha, so
  // code that needs premultiplied pixels must do that itself.
  return 0xE8u | 0x30u << 8 | 0x30u << 16 | uint32_t(alpha) << 24;
}

std::filesystem::path WritePictures() {
  const auto folder = std::filesystem::temp_directory_path() / "qv-demo-bench";
  std::filesystem::create_directories(folder / "Icons");
  // An opaque gradient, with blue rising along x and red along y. Integer division keeps both
  // below 255: x = 799 gives 254.
  std::vector<uint32_t> pixels(800 * 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) pixels[y * 800 + x] = 0xFF000000u | uint32_t(x * 255 / 800) << 16 | uint32_t(y * 255 / 600);
  rt::SavePng((folder / "Icons/background3.png").c_str(), 800, 600, pixels.data());
  pixels.assign(kBallSide * kBallSide, 0);
  for (int y = 0; y < kBallSide; ++y)
    for (int x = 0; x < kBallSide; ++x) pixels[y * kBallSide + x] = BallPixel(x, y);
  rt::SavePng((folder / "Icons/boingball.png").c_str(), kBallSide, kBallSide, pixels.data());
  // The zero fill matters: the loop skips columns and rows 8 to 23, which leaves a transparent 16
  // x 16 hole inside a frame 8 pixels thick.
  pixels.assign(32 * 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (!(x >= 8 && x < 24 && y >= 8 && y < 24)) pixels[y * 32 + x] = 0xFF2040C0u;
  rt::SavePng((folder / "Icons/border35__.png").c_str(), 32, 32, pixels.data());
  return folder;
}

// Never reset; each benchmark takes the difference between two readings, so earlier paints do not
// count.
int paints = 0;
win::LRESULT CountingCallback(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == win::WM_PAINT) ++paints;
  return qv::MainWindowCallback(window, message, wParam, lParam);
}

// The demo's state as RunDemo builds it, with the main window open and the paint handler installed.
void SetUpDemo() {
  // The benchmark library may call a benchmark function several times while it settles the
  // iteration count, and both benchmarks here share this state, so it is built once per process.
  static bool done = false;
  if (done) return;
  done = true;
  qv::StartImageSubSystem(qv::DriverGDI);
  qv::SetBufferImageFolder(WritePictures().string());
  qv::AppState& app = qv::App();
  app.windowWidth = 800;
  app.windowHeight = 600;
  app.background = qv::LoadBufferImage("Icons\\background3.png", 800, 600, 0);
  app.backBuffer = qv::CreateBufferImage(800, 600);
  app.ballImage = qv::LoadBufferImage("Icons\\boingball.png", 0, 0, 0);
  app.borderSource = qv::AutoCropBufferImage(qv::LoadBufferImage("Icons\\border35__.png", 0, 0, 0));
  app.border = qv::CreateBorderImage(app.borderSource, 0, nullptr, nullptr, 0);
  rt::OpenWindow(qv::MainWindowId, 0, 0, 800, 600, "bench", rt::WindowCaption);
  rt::SetWindowCallback(CountingCallback, qv::MainWindowId);
  // Empties the event queue, so that paints left over from opening the window are not counted by
  // the first measurement.
  while (rt::WaitWindowEvent(0) != rt::Event_None) {
  }
}

struct BallSpot {
  int x, y, alpha;
};

// The seed is fixed and each ball takes x, y and alpha in that order, so a smaller count is a
// prefix of a larger one: the 10 balls are the first 10 of the 10000.
std::vector<BallSpot> BallsWorkload(int count) {
  SplitMix64 random{0xBA11};
  std::vector<BallSpot> spots;
  for (int i = 0; i < count; ++i) {
    BallSpot spot;
    // Subtracting half the ball's side puts its centre at 0 to 800, so x runs from -24 to 776 and
    // balls at the edges are partly clipped.
    spot.x = int(random.Uni(0, 800)) - 24;
    spot.y = int(random.Uni(0, 600)) - 24;
    spot.alpha = int(random.Uni(20, 255));
    spots.push_back(spot);
  }
  return spots;
}

// The same frame made directly: background copy, the balls composited with pixman, presentation copy.
double PixmanFrameSeconds(const std::vector<BallSpot>& spots, int repeats) {
  std::vector<uint32_t> background(800 * 600, 0xFF336699u), back(800 * 600), shown(800 * 600);
  std::vector<uint32_t> ball(kBallSide * kBallSide);
  for (int y = 0; y < kBallSide; ++y) {
    for (int x = 0; x < kBallSide; ++x) {
      // Pixman's a8r8g8b8 wants premultiplied colour with red in bits 16 to 23, so the channels
      // are swapped and scaled here. Adding 127 rounds to nearest: red 232 at alpha 128 becomes
      // 116.
      const uint32_t p = BallPixel(x, y), a = p >> 24;
      auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
      ball[y * kBallSide + x] = a << 24 | pm(p & 0xFF) << 16 | pm(p >> 8 & 0xFF) << 8 | pm(p >> 16 & 0xFF);
    }
  }
  // Pixman uses these vectors' memory directly, so they must not be resized or destroyed while the
  // images exist.
  pixman_image_t* source =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kBallSide, kBallSide, ball.data(), kBallSide * 4);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, 800, 600, back.data(), 800 * 4);
  const auto start = Clock::now();
  for (int r = 0; r < repeats; ++r) {
    // Restoring the background for each repeat keeps the balls of one frame from piling up on the
    // next.
    std::memcpy(back.data(), background.data(), back.size() * 4);
    for (const BallSpot& spot : spots) {
      // Multiplying by 257 widens 8 bits to 16 exactly: 255 becomes 65535. As a mask, this alpha
      // scales the whole ball, and making the mask is part of the timed work.
      pixman_color_t colour{0, 0, 0, uint16_t(spot.alpha * 257)};
      pixman_image_t* mask = pixman_image_create_solid_fill(&colour);
      pixman_image_composite32(PIXMAN_OP_OVER, source, mask, target, 0, 0, 0, 0, spot.x, spot.y,
                               kBallSide, kBallSide);
      pixman_image_unref(mask);
    }
    std::memcpy(shown.data(), back.data(), back.size() * 4);
    benchmark::DoNotOptimize(shown.data());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / repeats;
  pixman_image_unref(source);
  pixman_image_unref(target);
  return seconds;
}

void BM_PaintHandler(benchmark::State& state) {
  SetUpDemo();
  const auto spots = BallsWorkload(int(state.range(0)));
  {
    // The ball list is changed under its mutex, and the block ends before the first redraw, so the
    // lock is not held while painting.
    std::lock_guard<std::mutex> lock(qv::App().ballMutex);
    qv::App().balls.clear();
    for (const BallSpot& spot : spots) {
      qv::Ball ball;
      ball.image = qv::App().ballImage;
      ball.width = ball.height = kBallSide;
      ball.x = float(spot.x);
      ball.y = float(spot.y);
      ball.alpha = uint8_t(spot.alpha);
      qv::App().balls.push_back(ball);
    }
  }
  const win::HWND window = rt::WindowID(qv::MainWindowId);
  const int before = paints;
  const auto start = Clock::now();
  for (auto _ : state) {
    // RDW_INVALIDATE marks the whole client area and RDW_UPDATENOW paints it before the call
    // returns, so one iteration covers one complete paint.
    win::RedrawWindow(window, nullptr, nullptr,
                      win::RDW_INVALIDATE | win::RDW_NOERASE | win::RDW_UPDATENOW | win::RDW_NOFRAME);
  }
  const double handler = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
  // A redraw that skipped WM_PAINT would make the handler look too fast, so the paint count must
  // equal the iteration count.
  if (paints - before != int(state.iterations())) state.SkipWithError("a redraw did not paint");
  // At least three repeats steady the baseline when slow frames lead to very few iterations.
  const double baseline = PixmanFrameSeconds(spots, std::max(3, int(state.iterations())));
  state.counters["handler_ms"] = handler * 1e3;
  state.counters["pixman_ms"] = baseline * 1e3;
  state.counters["vs_pixman"] = handler / baseline;
}
BENCHMARK(BM_PaintHandler)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Frames painted in 5 seconds with the pacing thread running as in the demo. Arguments: the frame
// rate setting and the number of balls (moving, spread as in the balls workload).
void BM_FrameRateReached(benchmark::State& state) {
  SetUpDemo();
  const float fps = float(state.range(0));
  const auto spots = BallsWorkload(int(state.range(1)));
  {
    std::lock_guard<std::mutex> lock(qv::App().ballMutex);
    qv::App().balls.clear();
    for (const BallSpot& spot : spots) {
      qv::Ball ball;
      ball.image = qv::App().ballImage;
      ball.width = ball.height = kBallSide;
      ball.x = float(spot.x);
      ball.y = float(spot.y);
      ball.dx = ball.dy = 1;
      ball.alpha = uint8_t(spot.alpha);
      qv::App().balls.push_back(ball);
    }
  }
  for (auto _ : state) {
    // Set before the thread starts, so its first pass already sees this run's values.
    qv::App().pacing.fps = fps;
    qv::App().pacing.lastFrame = 0;
    std::atomic<bool> stop{false};
    std::thread pacing(qv::FramePacingThread, &stop);
    // The pacing thread starts counting on its first pass; give it a moment, then count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    qv::SetFrameRate(fps);
    const int before = paints;
    // The deadline is checked between waits of at most 5 ms, which also lets the window's messages
    // through while time passes.
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) rt::WaitWindowEvent(5);
    // Read before the thread is stopped, so paints during shutdown are left out. 300 frames give
    // 60 fps, and a vs_target of 1 at a setting of 60.
    const int frames = paints - before;
    stop = true;
    // The thread holds a pointer to the local stop flag, so it must be joined before the flag goes
    // out of scope.
    pacing.join();
    state.counters["balls"] = double(spots.size());
    state.counters["target_fps"] = fps;
    state.counters["reached_fps"] = frames / 5.0;
    state.counters["vs_target"] = frames / 5.0 / fps;
  }
}
// One iteration already lasts 5 seconds, so the count is fixed at 1 instead of being chosen by the
// library.
BENCHMARK(BM_FrameRateReached)
    ->Args({30, 10})
    ->Args({60, 10})
    ->Args({60, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

QV_BENCHMARK_MAIN()
