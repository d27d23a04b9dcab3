// The atlas workload under both drivers: phase 1 allocates 4000 rectangles into a fresh subsystem,
// phase 2 churns (20 rounds of freeing a random quarter and allocating as many). Baseline in the
// same run: stb_rect_pack with 1024 x 1024 pages, one rectangle per call, first fit over the open
// pages, and its single-page occupancy at the first failure.
//
// Counters: ns_per_op (time per allocation or free), buffers, occupancy (live image area / total
// SuperBuffer area, in percent). BM_AtlasAllocationRatios interleaves GDI, Direct2D and
// stb_rect_pack (one page) allocation and reports d2d_vs_gdi and gdi_vs_stb_one_page.
#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_workloads.h"
#include "imagecore/imagecore.h"
#include "one_thread_main.h"

namespace {

using namespace qv;
using qv::bench::RectSize;
using qv::bench::SplitMix64;

double Occupancy(const std::vector<BufferImage*>& live) {
  double used = 0, total = 0;
  for (const BufferImage* img : live) used += double(img->width) * img->height;
  for (const SuperBuffer& b : imageSubSystem.superBuffers) total += double(b.width) * b.height;
  return total > 0 ? 100.0 * used / total : 0.0;
}

void Report(benchmark::State& state, std::int64_t opsPerIteration,
            const std::vector<BufferImage*>& live) {
  state.counters["ns_per_op"] = benchmark::Counter(
      double(opsPerIteration) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["buffers"] = double(imageSubSystem.superBuffers.size());
  state.counters["occupancy_pct"] = Occupancy(live);
}

void BM_AtlasAllocate(benchmark::State& state) {
  const auto driver = std::int32_t(state.range(0));
  SplitMix64 random{qv::bench::kAtlasSeed};
  const std::vector<RectSize> sizes = qv::bench::AtlasWorkload(random);
  std::vector<BufferImage*> live;
  live.reserve(sizes.size());
  for (auto _ : state) {
    state.PauseTiming();
    StartImageSubSystem(driver);
    live.clear();
    state.ResumeTiming();
    for (const RectSize& s : sizes) live.push_back(CreateBufferImage(s.w, s.h));
    benchmark::DoNotOptimize(live.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(sizes.size()));
  Report(state, std::int64_t(sizes.size()), live);
}

void BM_AtlasChurn(benchmark::State& state) {
  const auto driver = std::int32_t(state.range(0));
  std::vector<BufferImage*> live;
  std::int64_t ops = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StartImageSubSystem(driver);
    SplitMix64 random{qv::bench::kAtlasSeed};
    live.clear();
    for (const RectSize& s : qv::bench::AtlasWorkload(random)) live.push_back(CreateBufferImage(s.w, s.h));
    ops = 0;
    state.ResumeTiming();
    for (int round = 0; round < 20; ++round) {
      const std::size_t quarter = live.size() / 4;
      for (std::size_t i = 0; i < quarter; ++i) {
        const std::size_t k = std::size_t(random.Next() % live.size());
        FreeBufferImage(live[k]);
        live[k] = live.back();
        live.pop_back();
      }
      for (std::size_t i = 0; i < quarter; ++i) {
        const RectSize s = qv::bench::NextAtlasRect(random);
        live.push_back(CreateBufferImage(s.w, s.h));
      }
      ops += std::int64_t(quarter) * 2;
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * ops);
  Report(state, ops, live);
}

// stb_rect_pack over 1024 x 1024 pages, first fit over the open pages.
struct StbPage {
  stbrp_context context;
  std::vector<stbrp_node> nodes = std::vector<stbrp_node>(1024);
  double used = 0;
  StbPage() { stbrp_init_target(&context, 1024, 1024, nodes.data(), int(nodes.size())); }
};

void BM_StbAllocate(benchmark::State& state) {
  SplitMix64 random{qv::bench::kAtlasSeed};
  const std::vector<RectSize> sizes = qv::bench::AtlasWorkload(random);
  const bool onePage = state.range(0) == 1;
  std::vector<std::unique_ptr<StbPage>> pages;
  std::int64_t placed = 0;
  double occupancy = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pages.clear();
    pages.push_back(std::make_unique<StbPage>());
    placed = 0;
    state.ResumeTiming();
    for (const RectSize& s : sizes) {
      stbrp_rect r{};
      r.w = s.w;
      r.h = s.h;
      bool done = false;
      for (auto& page : pages) {
        if (stbrp_pack_rects(&page->context, &r, 1) && r.was_packed) {
          page->used += double(s.w) * s.h;
          done = true;
          break;
        }
      }
      if (!done) {
        if (onePage) break;  // single page: stop at the first failure
        pages.push_back(std::make_unique<StbPage>());
        stbrp_pack_rects(&pages.back()->context, &r, 1);
        pages.back()->used += double(s.w) * s.h;
      }
      ++placed;
    }
  }
  double used = 0;
  for (auto& page : pages) used += page->used;
  occupancy = 100.0 * used / (double(pages.size()) * 1024.0 * 1024.0);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * placed);
  state.counters["ns_per_op"] = benchmark::Counter(double(placed) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
  state.counters["buffers"] = double(pages.size());
  state.counters["occupancy_pct"] = occupancy;
  state.counters["placed"] = double(placed);
}

// CPU time of the calling thread: the machine is shared, and the ratios below should not move
// with what other processes do.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds per allocation of the atlas workload under one driver, from a fresh subsystem.
double SubsystemSecondsPerAllocation(std::int32_t driver, const std::vector<RectSize>& sizes,
                                     std::vector<BufferImage*>& live) {
  StartImageSubSystem(driver);
  live.clear();
  const double start = ThreadSeconds();
  for (const RectSize& s : sizes) live.push_back(CreateBufferImage(s.w, s.h));
  benchmark::DoNotOptimize(live.data());
  return (ThreadSeconds() - start) / double(sizes.size());
}

// Seconds per allocation of stb_rect_pack on one 1024 x 1024 page, up to its first failure.
double StbOnePageSecondsPerAllocation(const std::vector<RectSize>& sizes) {
  StbPage page;
  std::int64_t placed = 0;
  const double start = ThreadSeconds();
  for (const RectSize& s : sizes) {
    stbrp_rect r{};
    r.w = s.w;
    r.h = s.h;
    if (!stbrp_pack_rects(&page.context, &r, 1) || !r.was_packed) break;
    ++placed;
  }
  return (ThreadSeconds() - start) / double(std::max<std::int64_t>(placed, 1));
}

// The three allocators interleaved in each iteration, so that the ratios compare runs made under
// the same load: Direct2D against GDI, and GDI against stb_rect_pack on one page.
void BM_AtlasAllocationRatios(benchmark::State& state) {
  SplitMix64 random{qv::bench::kAtlasSeed};
  const std::vector<RectSize> sizes = qv::bench::AtlasWorkload(random);
  std::vector<BufferImage*> live;
  live.reserve(sizes.size());
  std::vector<double> gdi, d2d, stb;
  for (auto _ : state) {
    gdi.push_back(SubsystemSecondsPerAllocation(DriverGDI, sizes, live));
    d2d.push_back(SubsystemSecondsPerAllocation(DriverDirect2D, sizes, live));
    stb.push_back(StbOnePageSecondsPerAllocation(sizes));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double g = median(gdi), d = median(d2d), p = median(stb);
  state.counters["gdi_ns_per_alloc"] = g * 1e9;
  state.counters["d2d_ns_per_alloc"] = d * 1e9;
  state.counters["stb_one_page_ns_per_alloc"] = p * 1e9;
  state.counters["d2d_vs_gdi"] = g > 0 ? d / g : 0;
  state.counters["gdi_vs_stb_one_page"] = p > 0 ? g / p : 0;
}

// Arguments: driver (0 GDI, 1 Direct2D). Times are per run of the whole phase.
BENCHMARK(BM_AtlasAllocate)->Arg(0)->Arg(1)->Repetitions(9)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtlasChurn)->Arg(0)->Arg(1)->Repetitions(9)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
// Argument: 1 = one page until the first failure, 0 = first fit over as many pages as needed.
BENCHMARK(BM_StbAllocate)->Arg(1)->Arg(0)->Repetitions(9)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
// Medians of per-allocation CPU times over the iterations, and their ratios.
BENCHMARK(BM_AtlasAllocationRatios)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCHMARK_MAIN()
