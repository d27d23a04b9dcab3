// Loading pictures: LoadBufferImage of a PNG against libpng's own decode of the same file to BGRA,
// and of a JPEG against libjpeg-turbo's own decode, at 800 x 600, 2048 x 2048 and 4096 x 4096.
//
// BM_LoadBufferImage / BM_LibpngDecode and BM_LoadJpeg / BM_LibjpegDecode time each side alone.
// BM_PngLoadRatio and BM_JpegLoadRatio run the load and its baseline in turn within each
// iteration, so that both see the same machine load, and report the ratio of their median CPU
// times as the counter `vs_libpng` / `vs_libjpeg` (1.00 = as fast as the library alone).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imagecore/imagecore.h"
#include "import/import.h"
#include "runtime/png_write.h"

namespace {

struct Size {
  int width;
  int height;
};

// The argument is the side; 800 stands for the demo's 800 x 600 background.
Size SizeOf(std::int64_t side) {
  return side == 800 ? Size{800, 600} : Size{int(side), int(side)};
}

// A picture that compresses like a real one: smooth gradients, soft alpha, some noise.
std::vector<uint8_t> MakeRgba(Size size, bool opaque) {
  std::vector<uint8_t> rgba(size_t(size.width) * size_t(size.height) * 4);
  uint64_t state = 0x5EED1234;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const int noise = int(state >> 60);
      uint8_t* px = &rgba[(size_t(y) * size.width + x) * 4];
      px[0] = uint8_t(x * 255 / (size.width - 1));
      px[1] = uint8_t((y * 255 / (size.height - 1) + noise) & 0xFF);
      px[2] = uint8_t(((x + y) / 6 + noise) & 0xFF);
      px[3] = opaque ? 255 : uint8_t(128 + (x * y) % 128);
    }
  }
  return rgba;
}

std::string TempName(const std::string& kind, std::int64_t side) {
  return (std::filesystem::temp_directory_path() /
          ("qv-load-bench-" + std::to_string(getpid()) + "-" + std::to_string(side) + kind))
      .string();
}

bool WriteJpeg(const std::string& path, Size size, const std::vector<uint8_t>& rgba) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = JDIMENSION(size.width);
  cinfo.image_height = JDIMENSION(size.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgba.data()) + size_t(cinfo.next_scanline) * size.width * 4;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
  return true;
}

// The files are made once per side and removed at the end.
std::map<std::string, std::string>& Files() {
  static std::map<std::string, std::string> files;
  return files;
}

const std::string& PngFile(std::int64_t side) {
  std::string& path = Files()["png" + std::to_string(side)];
  if (path.empty()) {
    path = TempName(".png", side);
    const Size size = SizeOf(side);
    rt::SavePng(path.c_str(), size.width, size.height, MakeRgba(size, false).data(), rt::PixelOrder::RGBA);
  }
  return path;
}

const std::string& JpegFile(std::int64_t side) {
  std::string& path = Files()["jpg" + std::to_string(side)];
  if (path.empty()) {
    path = TempName(".jpg", side);
    const Size size = SizeOf(side);
    WriteJpeg(path, size, MakeRgba(size, true));
  }
  return path;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One load, freed again. A SuperBuffer of 1024 or more a side is not searched again once it has
// handed out 95 % of its area, freed or not, so loads of large pictures would each make a new
// buffer and pile them up: the subsystem is started afresh before each load, outside the timing.
bool LoadOnce(const std::string& path) {
  qv::BufferImage* image = qv::LoadBufferImage(path, 0, 0, 0);
  if (!image) return false;
  qv::FreeBufferImage(image);
  return true;
}

// libpng's simplified reader, straight to BGRA, into a buffer that stays for the next decode.
bool LibpngOnce(const std::string& path, std::vector<uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  benchmark::DoNotOptimize(pixels.data());
  return ok;
}

// libjpeg-turbo straight to BGRA rows of a buffer that stays for the next decode.
bool LibjpegOnce(const std::string& path, std::vector<uint8_t>& pixels) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  const size_t rowBytes = size_t(cinfo.output_width) * 4;
  pixels.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * rowBytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  benchmark::DoNotOptimize(pixels.data());
  return true;
}

// LoadBufferImage of `path` from a fresh subsystem each time (the start is not timed).
void TimeLoads(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    state.PauseTiming();
    qv::StartImageSubSystem(qv::DriverGDI);
    state.ResumeTiming();
    if (!LoadOnce(path)) {
      state.SkipWithError("LoadBufferImage failed");
      break;
    }
  }
}

void BM_LoadBufferImage(benchmark::State& state) { TimeLoads(state, PngFile(state.range(0))); }

void BM_LibpngDecode(benchmark::State& state) {
  const std::string& path = PngFile(state.range(0));
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    if (!LibpngOnce(path, pixels)) {
      state.SkipWithError("libpng cannot read the file");
      break;
    }
  }
}

void BM_LoadJpeg(benchmark::State& state) { TimeLoads(state, JpegFile(state.range(0))); }

void BM_LibjpegDecode(benchmark::State& state) {
  const std::string& path = JpegFile(state.range(0));
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    if (!LibjpegOnce(path, pixels)) {
      state.SkipWithError("libjpeg cannot read the file");
      break;
    }
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The load and the library's decode in turn; the ratio of their median CPU times.
template <class Baseline>
void RunRatio(benchmark::State& state, const std::string& path, Baseline baseline,
              const char* ratioName) {
  std::vector<uint8_t> pixels;
  std::vector<double> loads, decodes;
  for (auto _ : state) {
    qv::StartImageSubSystem(qv::DriverGDI);
    double t = ThreadSeconds();
    if (!LoadOnce(path)) {
      state.SkipWithError("LoadBufferImage failed");
      return;
    }
    loads.push_back(ThreadSeconds() - t);
    t = ThreadSeconds();
    if (!baseline(path, pixels)) {
      state.SkipWithError("the library cannot read the file");
      return;
    }
    decodes.push_back(ThreadSeconds() - t);
  }
  const double load = Median(loads), decode = Median(decodes);
  state.counters["load_ms"] = load * 1e3;
  state.counters["library_ms"] = decode * 1e3;
  state.counters[ratioName] = decode > 0 ? load / decode : 0;
}

void BM_PngLoadRatio(benchmark::State& state) {
  RunRatio(state, PngFile(state.range(0)), LibpngOnce, "vs_libpng");
}

void BM_JpegLoadRatio(benchmark::State& state) {
  RunRatio(state, JpegFile(state.range(0)), LibjpegOnce, "vs_libjpeg");
}

void Sides(benchmark::internal::Benchmark* b) {
  b->Arg(800)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LoadBufferImage)->Apply(Sides);
BENCHMARK(BM_LibpngDecode)->Apply(Sides);
BENCHMARK(BM_LoadJpeg)->Apply(Sides);
BENCHMARK(BM_LibjpegDecode)->Apply(Sides);
BENCHMARK(BM_PngLoadRatio)->Apply(Sides)->MinTime(1.0);
BENCHMARK(BM_JpegLoadRatio)->Apply(Sides)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [kind, path] : Files()) std::filesystem::remove(path);
  benchmark::Shutdown();
  return 0;
}
