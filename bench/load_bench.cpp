// LoadBufferImage of an 800 x 600 PNG against decoding the same file with libpng alone, measured
// in one run; the ratio of the two is printed at the end.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imagecore/imagecore.h"
#include "import/import.h"
#include "runtime/png_write.h"

namespace {

std::string PicturePath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() /
                           ("qv-load-bench-" + std::to_string(getpid()) + ".png"))
                              .string();
    // A picture that compresses like a real one: smooth gradients, soft alpha, some noise.
    std::vector<uint8_t> rgba(800 * 600 * 4);
    uint64_t state = 0x5EED1234;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the top four bits, 0 to 15, because the low bits of this kind of generator repeat
        // with short periods. The fixed seed makes the picture the same in each run, so timings
        // can be compared.
        const int noise = int(state >> 60);
        uint8_t* px = &rgba[(size_t(y) * 800 + x) * 4];
        px[0] = uint8_t(x * 255 / 799);
        // The mask lets the sum wrap: at y = 599 with noise 15 it is 270, stored as 14.
        px[1] = uint8_t((y * 255 / 599 + noise) & 0xFF);
        px[2] = uint8_t(((x + y) / 6 + noise) & 0xFF);
        // Alpha stays within 128 to 255, so no pixel is fully transparent.
        px[3] = uint8_t(128 + (x * y) % 128);
      }
    }
    rt::SavePng(p.c_str(), 800, 600, rgba.data(), rt::PixelOrder::RGBA);
    return p;
  }();
  return path;
}

void BM_LoadBufferImage(benchmark::State& state) {
  // Start-up and writing the picture happen before the loop, so neither is part of the measured
  // time.
  qv::StartImageSubSystem(qv::DriverGDI);
  const std::string path = PicturePath();
  for (auto _ : state) {
    qv::BufferImage* image = qv::LoadBufferImage(path, 0, 0, 0);
    if (!image) {
      // SkipWithError does not leave the loop by itself, hence the break. It also marks the run as
      // failed, which makes RatioReporter pass over it.
      state.SkipWithError("LoadBufferImage failed");
      break;
    }
    qv::FreeBufferImage(image);
  }
}
BENCHMARK(BM_LoadBufferImage)->Unit(benchmark::kMillisecond);

void BM_LibpngDecode(benchmark::State& state) {
  const std::string path = PicturePath();
  // Kept outside the loop so that only the first iteration allocates; later resizes ask for the
  // same size.
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
      state.SkipWithError("libpng cannot read the file");
      break;
    }
    // Must come after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 800 x 600 at 4 bytes is 1,920,000 bytes.
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

// Keeps the mean time of each benchmark so that main can print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keyed by the bare function name, the key main looks up. Both maps are filled together, so a
  // name found in one is in the other.
  std::map<std::string, double> times, cpuTimes;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the mean stands for the benchmark; without, its one run.
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean") {
        // Adjusted times are in the benchmark's own unit. Both benchmarks ask for milliseconds,
        // which the "ms" in main's output relies on.
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
        cpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto load = reporter.times.find("BM_LoadBufferImage");
  const auto png = reporter.times.find("BM_LibpngDecode");
  // A command-line filter or a failed run can leave either entry out; then no ratio is printed.
  if (load != reporter.times.end() && png != reporter.times.end() && png->second > 0) {
    const double loadCpu = reporter.cpuTimes["BM_LoadBufferImage"];
    const double pngCpu = reporter.cpuTimes["BM_LibpngDecode"];
    std::printf("LoadBufferImage / libpng decode: real %.2f ms / %.2f ms = %.2fx, cpu %.2f ms / "
                "%.2f ms = %.2fx\n",
                load->second, png->second, load->second / png->second, loadCpu, pngCpu,
                pngCpu > 0 ? loadCpu / pngCpu : 0.0);
  }
  // If a filter ran neither benchmark, this call first writes the picture and then removes it.
  std::filesystem::remove(PicturePath());
  benchmark::Shutdown();
  return 0;
}
