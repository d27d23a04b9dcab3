// The per-draw path of a stretched draw: B soft 48 x 48 balls drawn with DrawBufferImageStretched
// into the 800 x 600 back buffer (both drivers), against the blend kernel alone on the same
// clipped rectangles (under GDI on the buffers' own memory, under Direct2D on plain memory of the
// same strides). Both run in the same iterations;
// "ns_above_kernel" is what the subsystem and the driver add per draw, "x_kernel" the ratio.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_workloads.h"
#include "gdi/dib.h"
#include "geometry/rect.h"
#include "imagecore/backend.h"
#include "imagecore/imagecore.h"
#include "pixels/over.h"
#include "transfer/transfer.h"
#include "one_thread_main.h"

namespace {

using namespace qv;
using qv::bench::kBackHeight;
using qv::bench::kBackWidth;
using qv::bench::kBallSide;

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Copies top-down BGRA bytes into the image through its buffer's backend.
void FillImage(BufferImage* image, const std::vector<std::uint8_t>& bgra) {
  void* bits = nullptr;
  win::HBITMAP dib = win::CreateDIB32(image->width, image->height, true, &bits);
  std::memcpy(bits, bgra.data(), bgra.size());
  {
    SuperBufferLock lock;
    const SuperBuffer& buffer = *image->node->buffer;
    BackendOf(buffer).CopyIn(buffer, geo::Rect::From(image->node->rect), nullptr, dib);
  }
  win::DeleteObject(dib);
}

std::vector<std::uint8_t> Background() {
  std::vector<std::uint8_t> bgra(std::size_t(kBackWidth) * kBackHeight * 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = std::uint8_t(i / 4);
    bgra[i + 1] = std::uint8_t(i / 4 / kBackWidth);
    bgra[i + 2] = 0x40;
    bgra[i + 3] = 0xFF;
  }
  return bgra;
}

// The kernel's share of the workload: each ball's rectangle clipped to the back image, blended
// from a ball-sized block into a back-sized block with the buffers' row steps.
struct KernelOnly {
  struct Blit {
    int x, y, w, h, sx, sy;
    std::uint8_t alpha;
  };
  std::vector<std::uint32_t> back, ball;
  std::vector<Blit> blits;
  std::intptr_t backStep, ballStep;

  KernelOnly(const std::vector<qv::bench::BallSpot>& spots, int backRowPixels, int ballRowPixels)
      : back(std::size_t(backRowPixels) * kBackHeight, 0xFF204060u),
        ball(std::size_t(ballRowPixels) * kBallSide, 0x80402010u),
        backStep(std::intptr_t(backRowPixels) * 4),
        ballStep(std::intptr_t(ballRowPixels) * 4) {
    for (const auto& s : spots) {
      const int l = std::max(s.x, 0), t = std::max(s.y, 0);
      const int r = std::min(s.x + kBallSide, kBackWidth), b = std::min(s.y + kBallSide, kBackHeight);
      if (r > l && b > t) blits.push_back({l, t, r - l, b - t, l - s.x, t - s.y, std::uint8_t(s.alpha)});
    }
  }
  // Under GDI the buffers hold their pixel memory: the kernel then runs on the very rows the
  // draws use, at the images' places, so both sides see the same memory.
  pixels::Surface backView, ballView;
  std::int64_t backX = 0, backY = 0, ballX = 0, ballY = 0;

  void UseBuffers(const BufferImage* backImage, const BufferImage* ballImage) {
    backView = backImage->node->buffer->view;
    ballView = ballImage->node->buffer->view;
    backX = backImage->node->rect.left, backY = backImage->node->rect.top;
    ballX = ballImage->node->rect.left, ballY = ballImage->node->rect.top;
  }

  void Draw() {
    if (backView.top && ballView.top) {
      for (const Blit& b : blits) {
        pixels::BlendRectOver(backView.Row(std::int32_t(backY + b.y)) + backX + b.x, backView.rowStep,
                              ballView.Row(std::int32_t(ballY + b.sy)) + ballX + b.sx, ballView.rowStep, b.w, b.h,
                              b.alpha);
      }
      return;
    }
    for (const Blit& b : blits) {
      pixels::BlendRectOver(back.data() + std::size_t(b.y) * (backStep / 4) + b.x, backStep,
                            ball.data() + std::size_t(b.sy) * (ballStep / 4) + b.sx, ballStep, b.w, b.h, b.alpha);
    }
    benchmark::DoNotOptimize(back.data());
  }
};

// Arguments: driver (0 GDI, 1 Direct2D), balls.
void BM_DrawPathOverKernel(benchmark::State& state) {
  StartImageSubSystem(std::int32_t(state.range(0)));
  const auto spots = qv::bench::BallsWorkload(int(state.range(1)));
  BufferImage* back = CreateBufferImage(kBackWidth, kBackHeight);
  BufferImage* ball = CreateBufferImage(kBallSide, kBallSide);
  FillImage(back, Background());
  FillImage(ball, qv::bench::BallPixelsBgra());
  BeginBufferDraw();
  DrawBufferImageStretched(ball, 0, 0, -1, -1, back, 0, 0, -1, -1, 255);  // moves it apart once
  EndBufferDraw();
  KernelOnly kernel(spots, back->node->buffer->width, ball->node->buffer->width);
  kernel.UseBuffers(back, ball);  // GDI: the buffers' own memory; Direct2D: memory of the same strides

  double pathSeconds = 0, kernelSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    BeginBufferDraw();
    for (const auto& s : spots) DrawBufferImageStretched(ball, 0, 0, -1, -1, back, s.x, s.y, -1, -1, s.alpha);
    EndBufferDraw();
    const double t1 = ThreadSeconds();
    state.PauseTiming();
    kernel.Draw();
    const double t2 = ThreadSeconds();
    state.ResumeTiming();
    pathSeconds += t1 - t0;
    kernelSeconds += t2 - t1;
  }
  const double draws = double(std::max<std::int64_t>(1, state.iterations())) * double(spots.size());
  state.counters["ns_above_kernel"] = (pathSeconds - kernelSeconds) * 1e9 / draws;
  if (kernelSeconds > 0) state.counters["x_kernel"] = pathSeconds / kernelSeconds;
  state.counters["kernel_ns_per_draw"] = kernelSeconds * 1e9 / draws;
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(spots.size()));
}

// The kernel alone, on its own.
void BM_BallsKernelOnly(benchmark::State& state) {
  const auto spots = qv::bench::BallsWorkload(int(state.range(0)));
  KernelOnly kernel(spots, 1024, 64);
  for (auto _ : state) kernel.Draw();
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(spots.size()));
}

BENCHMARK(BM_DrawPathOverKernel)->Args({0, 1000})->Args({1, 1000})->Args({0, 10000})->Args({1, 10000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BallsKernelOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCHMARK_MAIN()
