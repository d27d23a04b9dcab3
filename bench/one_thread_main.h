// The main of every benchmark program. Each benchmark times one drawing thread unless it asks
// for more (BM_BallsThreads does, through SetDrawingThreads): a worker's share of the work is not
// the timing thread's CPU time, so with deferred drawing on, the ratios would count only part of
// it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#define QV_BENCHMARK_MAIN()                                                 \
  int main(int argc, char** argv) {                                         \
    ::setenv("QV_THREADS", "1", 1);                                         \
    ::benchmark::Initialize(&argc, argv);                                   \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;     \
    ::benchmark::RunSpecifiedBenchmarks();                                  \
    ::benchmark::Shutdown();                                                \
    return 0;                                                               \
  }
