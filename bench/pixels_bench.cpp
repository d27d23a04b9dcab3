// Pixels in and out of the library against copying the same bytes with memcpy, and
// SaveBufferImage against encoding the same pixels with the PNG writer alone. Each iteration
// times the operation and its baseline back to back; the counter `ratio` is operation / baseline
// over the whole run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <quorvane/quorvane.h>

#include "runtime/png_write.h"
#include "one_thread_main.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns tightly packed BGRA rows. The generator starts from a fixed seed, so every call with the
// same size gives the same pixels, and both sides of a comparison work on identical input.
std::vector<std::uint8_t> Picture(int width, int height) {
  std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
  std::uint64_t state = 0x5EED;
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top seven bits are 0 to 127, so alpha runs from 128 to 255 and cannot wrap in a byte.
    const std::uint8_t a = std::uint8_t(128 + (state >> 57));
    bgra[i + 3] = a;
    // Colour is premultiplied: a raw byte of 200 at alpha 128 is stored as 200 * 128 / 255 = 100,
    // so no channel exceeds its alpha.
    for (int c = 0; c < 3; ++c) bgra[i + c] = std::uint8_t(((state >> (8 * c + 8)) & 0xFF) * a / 255);
  }
  return bgra;
}

// Runs `op` and `baseline` once per iteration; reports the op's time and the ratio of the totals.
template <class Op, class Baseline>
void Compare(benchmark::State& state, Op op, Baseline baseline) {
  double opSeconds = 0, baseSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // A failed operation ends the loop before its time is added, so the totals hold complete pairs
    // only.
    if (!op()) {
      state.SkipWithError("operation failed");
      break;
    }
    const auto t1 = Clock::now();
    baseline();
    const auto t2 = Clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    opSeconds += seconds;
    baseSeconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the operation's time is handed over, which keeps the baseline out of the reported time;
    // this takes effect because each registration below asks for UseManualTime.
    state.SetIterationTime(seconds);
  }
  // If the first operation fails both totals are zero, and the ratio is reported as 0 instead of
  // dividing by zero.
  state.counters["ratio"] = baseSeconds > 0 ? opSeconds / baseSeconds : 0;
}

void BM_CreateFromPixelsVsMemcpy(benchmark::State& state, std::int32_t driver) {
  const int side = int(state.range(0));
  qv::StartImageSubSystem(driver);
  const std::vector<std::uint8_t> in = Picture(side, side);
  // Sized, and so written once, before timing starts, which keeps first-touch page costs out of
  // the memcpy.
  std::vector<std::uint8_t> copy(in.size());
  Compare(
      state,
      [&] {
        // Freeing is part of the timed operation, so images do not pile up over the iterations. A
        // null image makes the lambda false without reaching the free.
        qv::BufferImage* image = qv::CreateBufferImageFromPixels(side, side, in.data(), side * 4, 0);
        return image && qv::FreeBufferImage(image);
      },
      [&] {
        std::memcpy(copy.data(), in.data(), in.size());
        benchmark::DoNotOptimize(copy.data());
      });
  qv::StopImageSubSystem();
}

void BM_ReadPixelsVsMemcpy(benchmark::State& state, std::int32_t driver) {
  const int side = int(state.range(0));
  qv::StartImageSubSystem(driver);
  const std::vector<std::uint8_t> in = Picture(side, side);
  // Made once, outside the timing: the iterations measure reading alone.
  qv::BufferImage* image = qv::CreateBufferImageFromPixels(side, side, in.data(), side * 4, 0);
  std::vector<std::uint8_t> out(in.size()), copy(in.size());
  Compare(
      state, [&] { return qv::ReadBufferImagePixels(image, out.data(), side * 4, 0) == 1; },
      [&] {
        std::memcpy(copy.data(), in.data(), in.size());
        benchmark::DoNotOptimize(copy.data());
      });
  qv::StopImageSubSystem();
}

void BM_SaveVsEncode(benchmark::State& state, std::int32_t driver) {
  const int side = int(state.range(0));
  qv::StartImageSubSystem(driver);
  const std::vector<std::uint8_t> in = Picture(side, side);
  qv::BufferImage* image = qv::CreateBufferImageFromPixels(side, side, in.data(), side * 4, 0);
  // The process id keeps simultaneous runs from writing to the same file; within a run, each
  // iteration saves to the same path.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("qv-pixels-bench-" + std::to_string(getpid()) + ".png"))
                               .string();
  std::vector<std::uint8_t> png;
  Compare(
      state, [&] { return qv::SaveBufferImage(image, path) == 1; },
      [&] {
        // Encodes to memory only, so the ratio also carries what saving spends on writing the
        // file.
        rt::EncodePng(side, side, in.data(), png, rt::PixelOrder::BGRA);
        benchmark::DoNotOptimize(png.data());
      });
  // Reached after a failed save too, since Compare just leaves its loop; removing a file that does
  // not exist is not an error.
  std::filesystem::remove(path);
  qv::StopImageSubSystem();
}

// The argument is the side in pixels: 256 moves 256 * 256 * 4 = 262144 bytes per copy, 1024 moves
// 4 MiB.
BENCHMARK_CAPTURE(BM_CreateFromPixelsVsMemcpy, GDI, qv::DriverGDI)->Arg(256)->Arg(1024)->UseManualTime();
BENCHMARK_CAPTURE(BM_CreateFromPixelsVsMemcpy, Direct2D, qv::DriverDirect2D)->Arg(1024)->UseManualTime();
BENCHMARK_CAPTURE(BM_ReadPixelsVsMemcpy, GDI, qv::DriverGDI)->Arg(256)->Arg(1024)->UseManualTime();
BENCHMARK_CAPTURE(BM_ReadPixelsVsMemcpy, Direct2D, qv::DriverDirect2D)->Arg(1024)->UseManualTime();
BENCHMARK_CAPTURE(BM_SaveVsEncode, GDI, qv::DriverGDI)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCHMARK_MAIN()
