// The frame workload (a background copied into a back buffer of the window's size, then
// presented on a device context of that size, at 800 x 600, 1920 x 1080 and 3840 x 2160) against
// two memcpy calls of the frame, and the balls workload (B soft 48 x 48 balls blended into the
// 800 x 600 back buffer) against raw pixman composites; both drivers. Each measured benchmark
// runs its baseline in the same iterations and reports the ratio of CPU times as "x_baseline"
// (the goals: frame <= 1.05, balls <= 0.25). BM_BallsKernelOnly is the blend kernel alone on the
// balls' clipped rectangles, so BM_Balls minus it is what the rest of the path adds per draw.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_workloads.h"
#include "gdi/dib.h"
#include "imagecore/deferred.h"
#include "imagecore/imagecore.h"
#include "pixels/over.h"
#include "transfer/transfer.h"
#include "one_thread_main.h"

namespace {

using namespace qv;

// This thread's CPU time: on a shared, loaded machine it counts only the work measured, so the
// ratios below compare the two sides fairly even when other processes take the cores.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Alternates the measured work and its baseline every iteration and reports the ratio of their
// CPU times ("x_baseline"), so both see the same machine state.
template <class Work, class Baseline>
void MeasureAgainst(benchmark::State& state, Work work, Baseline baseline) {
  double workSeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    work();
    const double t1 = ThreadSeconds();
    state.PauseTiming();  // its own cost is kept out of both sides
    const double t2 = ThreadSeconds();
    baseline();
    const double t3 = ThreadSeconds();
    state.ResumeTiming();
    workSeconds += t1 - t0;
    baselineSeconds += t3 - t2;
  }
  if (baselineSeconds > 0) state.counters["x_baseline"] = workSeconds / baselineSeconds;
  state.counters["baseline_us"] = baselineSeconds * 1e6 / double(std::max<std::int64_t>(1, state.iterations()));
}

// The balls drawn with raw pixman on plain memory: the baseline of the balls workload.
struct PixmanBalls {
  std::vector<std::uint8_t> backPixels, ballPixels;
  pixman_image_t* back = nullptr;
  pixman_image_t* ball = nullptr;
  std::vector<pixman_image_t*> masks = std::vector<pixman_image_t*>(256);
  const std::vector<qv::bench::BallSpot>& spots;

  explicit PixmanBalls(const std::vector<qv::bench::BallSpot>& s);
  ~PixmanBalls() {
    for (pixman_image_t* m : masks) pixman_image_unref(m);
    pixman_image_unref(ball);
    pixman_image_unref(back);
  }
  void Draw() {
    for (const auto& spot : spots)
      pixman_image_composite32(PIXMAN_OP_OVER, ball, masks[std::size_t(spot.alpha)], back, 0, 0, 0,
                               0, spot.x, spot.y, qv::bench::kBallSide, qv::bench::kBallSide);
  }
};
using qv::bench::kBackHeight;
using qv::bench::kBackWidth;
using qv::bench::kBallSide;

// A top-down 32-bit DIB section holding `bgra`.
win::HBITMAP MakeDib(int w, int h, const std::vector<std::uint8_t>& bgra) {
  void* bits = nullptr;
  win::HBITMAP dib = win::CreateDIB32(w, h, true, &bits);
  if (dib) std::memcpy(bits, bgra.data(), bgra.size());
  return dib;
}

// Puts the pixels straight into the image's place, outside the operations being measured.
void FillImage(BufferImage* image, const std::vector<std::uint8_t>& bgra) {
  const win::RECT r = image->node->rect;
  SuperBuffer& buffer = *image->node->buffer;
  win::HBITMAP dib = MakeDib(image->width, image->height, bgra);
  if (buffer.isDirect2D) {
    const D2DRef temp = _D2D_TargetFromBitmap(imageSubSystem.d2dTarget, dib);
    _D2D_CopyRect(temp, 0, 0, float(image->width), float(image->height), SurfaceTarget(buffer),
                  float(r.left), float(r.top));
    _D2D_Release(temp);
  } else {
    win::HDC memory = win::CreateCompatibleDC(nullptr);
    win::HGDIOBJ old = win::SelectObject(memory, dib);
    win::HGDIOBJ oldBuffer = win::SelectObject(buffer.dc, SurfaceBitmap(buffer));
    win::BitBlt(buffer.dc, r.left, r.top, image->width, image->height, memory, 0, 0, win::SRCCOPY);
    win::SelectObject(buffer.dc, oldBuffer);
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
  }
  win::DeleteObject(dib);
}

std::vector<std::uint8_t> BackgroundPixels(int width = kBackWidth, int height = kBackHeight) {
  std::vector<std::uint8_t> bgra(std::size_t(width) * std::size_t(height) * 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    const std::size_t p = i / 4;
    bgra[i] = std::uint8_t(p);
    bgra[i + 1] = std::uint8_t(p >> 3);
    bgra[i + 2] = std::uint8_t(p >> 7);
    bgra[i + 3] = 255;
  }
  return bgra;
}

// The window's paint DC stands in as a memory DC with a DIB of the window's size selected.
struct PaintTarget {
  win::HBITMAP bitmap;
  win::HDC dc = win::CreateCompatibleDC(nullptr);
  win::HGDIOBJ old;
  PaintTarget(int width = kBackWidth, int height = kBackHeight)
      : bitmap(MakeDib(width, height, BackgroundPixels(width, height))), old(win::SelectObject(dc, bitmap)) {}
  ~PaintTarget() {
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bitmap);
  }
};

PixmanBalls::PixmanBalls(const std::vector<qv::bench::BallSpot>& s)
    : backPixels(BackgroundPixels()), ballPixels(qv::bench::BallPixelsBgra()), spots(s) {
  back = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBackWidth, kBackHeight,
                                  reinterpret_cast<std::uint32_t*>(backPixels.data()), kBackWidth * 4);
  ball = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBallSide, kBallSide,
                                  reinterpret_cast<std::uint32_t*>(ballPixels.data()), kBallSide * 4);
  for (int a = 0; a < 256; ++a) {
    const pixman_color_t colour{0, 0, 0, std::uint16_t(a * 257)};
    masks[std::size_t(a)] = pixman_image_create_solid_fill(&colour);
  }
}

// The window sizes of the frame workload, by width.
int FrameHeight(int width) { return width == 1920 ? 1080 : width == 3840 ? 2160 : width * 3 / 4; }

// The baseline: the frame's two copies at memory speed, each one memcpy of the whole frame.
struct TwoCopies {
  std::size_t bytes;
  std::vector<std::uint8_t> a, b, c;
  explicit TwoCopies(std::size_t n) : bytes(n), a(n, 1), b(n, 2), c(n, 3) {}
  void Run() {
    std::memcpy(b.data(), a.data(), bytes);
    std::memcpy(c.data(), b.data(), bytes);
    benchmark::ClobberMemory();
  }
};

// Arguments: driver (0 GDI, 1 Direct2D), window width.
void BM_Frame(benchmark::State& state) {
  StartImageSubSystem(std::int32_t(state.range(0)));
  const int width = int(state.range(1)), height = FrameHeight(width);
  BufferImage* background = CreateBufferImage(width, height);
  BufferImage* back = CreateBufferImage(width, height);
  if (!background || !back) {
    state.SkipWithError("images not made");
    return;
  }
  FillImage(background, BackgroundPixels(width, height));
  PaintTarget paint(width, height);
  // The first copy moves the background apart under Direct2D; keep that out of the timing.
  DrawBufferImage(background, 0, 0, 0, 0, back, 0, 0);
  TwoCopies baseline(std::size_t(width) * std::size_t(height) * 4);
  MeasureAgainst(
      state,
      [&] {
        BeginBufferDraw();
        DrawBufferImage(background, 0, 0, 0, 0, back, 0, 0);
        EndBufferDraw();
        DrawBufferImageToDC(back, paint.dc);
      },
      [&] { baseline.Run(); });
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * std::int64_t(baseline.bytes));
}

// Argument: window width.
void BM_FrameMemcpyBaseline(benchmark::State& state) {
  const int width = int(state.range(0));
  TwoCopies baseline(std::size_t(width) * std::size_t(FrameHeight(width)) * 4);
  for (auto _ : state) baseline.Run();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * std::int64_t(baseline.bytes));
}

// The balls workload's images, made in a freshly started subsystem: the back buffer with the
// background, the ball, and the positions. The ball is drawn once first, which moves it apart from
// the back buffer where a driver must.
struct BallsScene {
  std::vector<qv::bench::BallSpot> spots;
  BufferImage* back = nullptr;
  BufferImage* ball = nullptr;

  explicit BallsScene(int count) : spots(qv::bench::BallsWorkload(count)) {
    back = CreateBufferImage(kBackWidth, kBackHeight);
    ball = CreateBufferImage(kBallSide, kBallSide);
    FillImage(back, BackgroundPixels());
    FillImage(ball, qv::bench::BallPixelsBgra());
    BeginBufferDraw();
    DrawBufferImageStretched(ball, 0, 0, -1, -1, back, 0, 0, -1, -1, 255);
    EndBufferDraw();
  }
  // One frame's balls, in one batch.
  void Draw() const {
    BeginBufferDraw();
    for (const auto& s : spots) DrawBufferImageStretched(ball, 0, 0, -1, -1, back, s.x, s.y, -1, -1, s.alpha);
    EndBufferDraw();
  }
};

void BM_Balls(benchmark::State& state) {
  StartImageSubSystem(std::int32_t(state.range(0)));
  const BallsScene scene(int(state.range(1)));
  const auto& spots = scene.spots;
  PixmanBalls pixman(spots);
  MeasureAgainst(
      state,
      [&] { scene.Draw(); },
      [&] { pixman.Draw(); });
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(spots.size()));
}

double Seconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The balls with the batch's work split over `threads` threads. A worker's time is not this
// thread's, so the ratio is of elapsed time ("x_baseline", the one the target is about; noisy when
// the machine is loaded) and, beside it, of the CPU time of the whole process ("x_baseline_cpu":
// what the split costs in all). Arguments: driver (0 GDI, 1 Direct2D), balls, threads.
void BM_BallsThreads(benchmark::State& state) {
  StartImageSubSystem(std::int32_t(state.range(0)));
  SetDrawingThreads(int(state.range(2)));
  const BallsScene scene(int(state.range(1)));
  const auto& spots = scene.spots;
  PixmanBalls pixman(spots);
  double wall[2] = {0, 0}, cpu[2] = {0, 0};
  for (auto _ : state) {
    const double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    scene.Draw();
    const double w1 = Seconds(CLOCK_MONOTONIC), c1 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    state.PauseTiming();
    const double w2 = Seconds(CLOCK_MONOTONIC), c2 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    pixman.Draw();
    const double w3 = Seconds(CLOCK_MONOTONIC), c3 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    state.ResumeTiming();
    wall[0] += w1 - w0;
    wall[1] += w3 - w2;
    cpu[0] += c1 - c0;
    cpu[1] += c3 - c2;
  }
  SetDrawingThreads(0);
  if (wall[1] > 0) state.counters["x_baseline"] = wall[0] / wall[1];
  if (cpu[1] > 0) state.counters["x_baseline_cpu"] = cpu[0] / cpu[1];
  state.counters["baseline_us"] = wall[1] * 1e6 / double(std::max<std::int64_t>(1, state.iterations()));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(spots.size()));
}

// The same blends made straight on the stand-ins (surfaces selected once, rectangles clipped by a
// plain 1:1 clip): what the subsystem adds per call is BM_Balls minus this.
void BM_BallsStandInDirect(benchmark::State& state) {
  const auto driver = std::int32_t(state.range(0));
  StartImageSubSystem(driver);
  const BallsScene scene(int(state.range(1)));
  const auto& spots = scene.spots;
  BufferImage* back = scene.back;
  BufferImage* ball = scene.ball;
  const win::RECT b = back->node->rect, s = ball->node->rect;
  SuperBuffer& bb = *back->node->buffer;
  SuperBuffer& sb = *ball->node->buffer;
  struct Blit {
    int tx, ty, w, h, sx, sy;
    std::uint8_t alpha;
  };
  std::vector<Blit> blits;
  for (const auto& spot : spots) {
    const int l = std::max<int>(b.left + spot.x, b.left), t = std::max<int>(b.top + spot.y, b.top);
    const int r = std::min<int>(b.left + spot.x + kBallSide, b.right);
    const int d = std::min<int>(b.top + spot.y + kBallSide, b.bottom);
    if (r <= l || d <= t) continue;
    blits.push_back({l, t, r - l, d - t, s.left + l - (b.left + spot.x), s.top + t - (b.top + spot.y),
                     std::uint8_t(spot.alpha)});
  }
  PixmanBalls pixman(spots);
  MeasureAgainst(
      state,
      [&] {
        if (driver == DriverDirect2D) {
          BeginBufferDraw();
          for (const Blit& x : blits)
            _D2D_DrawBitmapRect(SurfaceTarget(sb), x.sx, x.sy, x.w, x.h, SurfaceTarget(bb), x.tx,
                                x.ty, x.w, x.h, x.alpha / 255.0f);
          EndBufferDraw();
        } else {
          win::HGDIOBJ oldS = win::SelectObject(sb.dc, SurfaceBitmap(sb));
          win::HGDIOBJ oldB = win::SelectObject(bb.dc, SurfaceBitmap(bb));
          for (const Blit& x : blits)
            win::GdiAlphaBlend(bb.dc, x.tx, x.ty, x.w, x.h, sb.dc, x.sx, x.sy, x.w, x.h,
                               win::BLENDFUNCTION{0, 0, x.alpha, 1});
          win::SelectObject(bb.dc, oldB);
          win::SelectObject(sb.dc, oldS);
        }
      },
      [&] { pixman.Draw(); });
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(spots.size()));
}

// The blend kernel alone on the balls' rectangles, clipped to the back buffer as the subsystem
// clips them, on plain memory: the floor under BM_Balls. Argument: balls.
void BM_BallsKernelOnly(benchmark::State& state) {
  const auto spots = qv::bench::BallsWorkload(int(state.range(0)));
  std::vector<std::uint8_t> backPixels = BackgroundPixels(), ballPixels = qv::bench::BallPixelsBgra();
  struct Block {
    std::uint32_t* dst;
    const std::uint32_t* src;
    int w, h;
    std::uint8_t alpha;
  };
  std::vector<Block> blocks;
  auto* back = reinterpret_cast<std::uint32_t*>(backPixels.data());
  const auto* ball = reinterpret_cast<const std::uint32_t*>(ballPixels.data());
  for (const auto& spot : spots) {
    const int l = std::max(spot.x, 0), t = std::max(spot.y, 0);
    const int r = std::min(spot.x + kBallSide, kBackWidth), b = std::min(spot.y + kBallSide, kBackHeight);
    if (r <= l || b <= t) continue;
    blocks.push_back({back + std::size_t(t) * kBackWidth + l,
                      ball + std::size_t(t - spot.y) * kBallSide + (l - spot.x), r - l, b - t,
                      std::uint8_t(spot.alpha)});
  }
  PixmanBalls pixman(spots);
  MeasureAgainst(
      state,
      [&] {
        for (const Block& k : blocks)
          pixels::BlendRectOver(k.dst, kBackWidth * 4, k.src, kBallSide * 4, k.w, k.h, k.alpha);
        benchmark::ClobberMemory();
      },
      [&] { pixman.Draw(); });
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(spots.size()));
  std::int64_t pixelsPerPass = 0;
  for (const Block& k : blocks) pixelsPerPass += std::int64_t(k.w) * k.h;
  state.counters["pixels_per_frame"] = double(pixelsPerPass);
}

// Core clock cycles per second, from a chain of dependent additions (one cycle each on every
// x86 core this runs on) timed in this thread: the machine gives no cycle counters to read.
double CyclesPerSecond() {
  constexpr std::uint64_t kSteps = 200'000'000;
  std::uint64_t v = 0;
  const double t0 = ThreadSeconds();
  for (std::uint64_t i = 0; i < kSteps; i += 8) {
#if defined(__x86_64__)
    asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                 "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                 : "+r"(v));
#else
    v += 8;
#endif
  }
  const double t1 = ThreadSeconds();
  benchmark::DoNotOptimize(v);
  return double(kSteps) / (t1 - t0);
}

// The blend kernel of one kernel target on a 48 x 48 block whose source and destination stay in
// the first-level cache, at a translucent alpha: "cycles_per_16px" against the clock measured in
// the same run. Argument: index into the targets this machine runs (best first).
void BM_OverKernelCycles(benchmark::State& state) {
  const std::vector<std::string> targets = pixels::KernelTargets();
  if (std::size_t(state.range(0)) >= targets.size()) {
    state.SkipWithError("no such target here");
    return;
  }
  const std::string target = targets[std::size_t(state.range(0))];
  pixels::UseKernelTarget(target);
  state.SetLabel(target);
  std::vector<std::uint8_t> back = qv::bench::BallPixelsBgra(), ball = qv::bench::BallPixelsBgra();
  auto* dst = reinterpret_cast<std::uint32_t*>(back.data());
  const auto* src = reinterpret_cast<const std::uint32_t*>(ball.data());
  const double hz = CyclesPerSecond();
  double seconds = 0;
  std::int64_t blocks = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < 100; ++i)
      pixels::BlendRectOver(dst, kBallSide * 4, src, kBallSide * 4, kBallSide, kBallSide, std::uint8_t(100 + i));
    benchmark::ClobberMemory();
    seconds += ThreadSeconds() - t0;
    blocks += 100;
  }
  pixels::UseKernelTarget("");
  const double groups = double(blocks) * kBallSide * kBallSide / 16.0;
  state.counters["cycles_per_16px"] = seconds * hz / groups;
  state.counters["ghz"] = hz * 1e-9;
}

void BM_BallsPixmanBaseline(benchmark::State& state) {
  const auto spots = qv::bench::BallsWorkload(int(state.range(0)));
  PixmanBalls pixman(spots);
  for (auto _ : state) pixman.Draw();
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(spots.size()));
}

BENCHMARK(BM_Frame)->ArgsProduct({{0, 1}, {800, 1920, 3840}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemcpyBaseline)->Arg(800)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);
// Arguments: driver (0 GDI, 1 Direct2D), balls.
BENCHMARK(BM_Balls)->Args({0, 10})->Args({1, 10})->Args({0, 1000})->Args({1, 1000})
    ->Args({0, 10000})->Args({1, 10000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BallsThreads)->ArgsProduct({{0, 1}, {1000, 10000}, {1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BallsStandInDirect)->Args({0, 10})->Args({1, 10})->Args({0, 1000})->Args({1, 1000})->Args({0, 10000})
    ->Args({1, 10000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverKernelCycles)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BallsKernelOnly)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BallsPixmanBaseline)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCHMARK_MAIN()
