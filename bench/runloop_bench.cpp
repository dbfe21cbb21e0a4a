// How fast the virtual run loop simulates time: an hour of 0.1 s timers.
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

static void BM_VirtualHourOfTimers(benchmark::State& state) {
    for (auto _ : state) {
        plat::RunLoop loop(plat::RunLoop::Mode::Virtual);
        int fired = 0;
        loop.scheduleTimer(0.1, true, [&](plat::Timer&) { ++fired; });
        loop.runUntil(3600.0);
        benchmark::DoNotOptimize(fired);
    }
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VirtualHourOfTimers)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
