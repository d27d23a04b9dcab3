// Border drawing and construction on the demo's own frame picture.
//
// BM_BackgroundCopy is the baseline of the same run: the 800 x 600 background copied into the
// back buffer, as every demo frame does before it draws the border. BM_DrawBorderImage draws the
// demo's top row at widths 100 .. 800 (height 100) and, in the same iterations, at the picture's
// natural width (where the tiles fit exactly and nothing is bent); its "vs_natural" counter is
// the ratio of the two CPU times (the goal: at most 2). BM_CreateBorderImage builds a border from a
// 512 x 512 frame (autocrop, export, detection, cutting, profiles). Driver: 0 GDI, 1 Direct2D.
//
// The pictures come from the make-assets drawing code, compiled in here, so the benchmark needs
// no files.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "../tools/make-assets/border_art.cpp"
#include "../tools/make-assets/canvas.cpp"
#include "../tools/make-assets/scenery.cpp"
#include "border/border.h"
#include "gdi/dib.h"
#include "imagecore/imagecore.h"
#include "import/import.h"
#include "import/import_internal.h"
#include "transfer/transfer.h"
#include "one_thread_main.h"

namespace {

// The canvas as a premultiplied image, as the loader stores pictures.
qv::BufferImage* ToImage(const assets::Canvas& canvas) {
  void* bits = nullptr;
  win::HBITMAP bitmap = win::CreateDIB32(canvas.width(), canvas.height(), true, &bits);
  if (!bitmap) return nullptr;
  std::vector<uint8_t> rgba = canvas.ToRgba8();
  auto* out = static_cast<uint8_t*>(bits);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint32_t a = rgba[i + 3];
    out[i + 0] = uint8_t(rgba[i + 2] * a / 255);
    out[i + 1] = uint8_t(rgba[i + 1] * a / 255);
    out[i + 2] = uint8_t(rgba[i + 0] * a / 255);
    out[i + 3] = uint8_t(a);
  }
  qv::BufferImage* image = qv::CreateBufferImageFromBitmap(bitmap);
  win::DeleteObject(bitmap);
  return image;
}

struct Scene {
  qv::BufferImage* background = nullptr;
  qv::BufferImage* backBuffer = nullptr;
  qv::BorderImage* border = nullptr;
  int32_t naturalWidth = 0;  // the frame picture's own width
};

// This thread's CPU time: on a shared machine it counts only the work measured.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Scene StartScene(int32_t driver) {
  qv::StartImageSubSystem(driver);
  Scene s;
  s.background = ToImage(assets::DrawBackground());
  s.backBuffer = qv::CreateBufferImage(800, 600);
  qv::BufferImage* picture = ToImage(assets::DrawBorder());
  qv::BufferImage* source = picture ? qv::AutoCropBufferImage(picture) : nullptr;
  s.naturalWidth = source ? source->width : 0;
  if (driver == qv::DriverDirect2D) qv::BeginBufferDraw();  // the red hole fill draws
  s.border = source ? qv::CreateBorderImage(source, 0, nullptr, nullptr, 0) : nullptr;
  if (driver == qv::DriverDirect2D) qv::EndBufferDraw();
  return s;
}

void BM_BackgroundCopy(benchmark::State& state) {
  const int32_t driver = int32_t(state.range(0));
  Scene s = StartScene(driver);
  if (!s.background || !s.backBuffer || qv::GetRenderingDriver() != driver) {
    state.SkipWithError("scene not made");
    return;
  }
  for (auto _ : state) {
    qv::BeginBufferDraw();
    qv::DrawBufferImage(s.background, 0, 0, 0, 0, s.backBuffer, 0, 0);
    qv::EndBufferDraw();
  }
}

void BM_DrawBorderImage(benchmark::State& state) {
  const int32_t driver = int32_t(state.range(0)), width = int32_t(state.range(1));
  Scene s = StartScene(driver);
  if (!s.border || !s.backBuffer || qv::GetRenderingDriver() != driver) {
    state.SkipWithError("border not made");
    return;
  }
  auto draw = [&](int32_t w) {
    qv::BeginBufferDraw();
    qv::DrawBorderImage(s.backBuffer, s.border, 0, 0, w, 100, 255);
    qv::EndBufferDraw();
  };
  double atWidth = 0, atNatural = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    draw(width);
    const double t1 = ThreadSeconds();
    state.PauseTiming();  // its own cost is kept out of both sides
    const double t2 = ThreadSeconds();
    draw(s.naturalWidth);
    const double t3 = ThreadSeconds();
    state.ResumeTiming();
    atWidth += t1 - t0;
    atNatural += t3 - t2;
  }
  if (atNatural > 0) state.counters["vs_natural"] = atWidth / atNatural;
  state.counters["natural_us"] = atNatural * 1e6 / double(std::max<int64_t>(1, state.iterations()));
  state.counters["natural_width"] = s.naturalWidth;
}

void BM_CreateBorderImage(benchmark::State& state) {
  const int32_t driver = int32_t(state.range(0));
  qv::StartImageSubSystem(driver);
  qv::BufferImage* frame = ToImage(assets::DrawBorder(512, 512));
  if (!frame || qv::GetRenderingDriver() != driver) {
    state.SkipWithError("frame not made");
    return;
  }
  for (auto _ : state) {
    qv::BeginBufferDraw();
    benchmark::DoNotOptimize(qv::CreateBorderImage(frame, 0, nullptr, nullptr, 0));
    qv::EndBufferDraw();
  }
}

BENCHMARK(BM_BackgroundCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawBorderImage)
    ->ArgsProduct({{0, 1}, {100, 200, 300, 400, 500, 600, 700, 800}})
    ->Unit(benchmark::kMicrosecond);
// Borders are never freed: a bounded number of iterations keeps the SuperBuffers small.
BENCHMARK(BM_CreateBorderImage)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCHMARK_MAIN()
