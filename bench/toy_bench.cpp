// The whole toy run headless for ten minutes of virtual time, without writing frames: the
// donut grows the population to six, a phrase every 20 s makes them listen and repeat, and
// tilts and flicks keep them bouncing. Target: at least 50x faster than real time on one
// core ("x_real_time" >= 50), so that the toy costs a desktop almost nothing.
//
// Every iteration starts the program afresh: run again in one process, the decoded images
// and sounds of the first run make later ones about three times faster than any real start.
#include "HeadlessRunFixture.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TenMinutesOfSixCharacters(benchmark::State& state) {
    static const bench_support::HeadlessRunFixture fixture(600.0);
    fixture.measure(state, "");
}
BENCHMARK(BM_TenMinutesOfSixCharacters)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
