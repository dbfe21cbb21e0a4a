// The desktop window on a scene left alone (the characters at rest, blinking now and then),
// side by side with a bare SDL window that only clears and presents as often as the idle
// window presented. Both on SDL's offscreen video driver (dummy audio), in this process,
// measured by its processor time over all threads ("cpu_percent" of one core) from the
// end of the start-up and the characters' coming to rest ("settle_s") on. The window
// draws only when the view tree changed and presents only a frame that differs from the
// one shown: "draws_per_s" and "presents_per_s" say how often that still happens (the
// characters' idle looks and blinks change the picture a few times a second). The whole
// program as a process of its own gives the same idle figure for this build or another.
#include "HeadlessRunFixture.h"

#include "frontend/desktop/DesktopFrontEnd.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Random.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr double kSettleSeconds = 12.0;  // start-up and the characters coming to rest
constexpr double kMeasureSeconds = 15.0; // then left alone

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void useOffscreenDrivers() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// What the idle window did, kept for the bare window to match.
struct IdleFigures {
    double presentsPerSecond = 0.0;
};
IdleFigures gIdle;

void BM_IdleWindow(benchmark::State& state) {
    useOffscreenDrivers();
    char pattern[] = "/tmp/jibberloo-idle-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
    const std::string dir = pattern;
    setenv("JIBBERLOO_SETTINGS", (dir + "/settings.json").c_str(), 1); // no services
    plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
    plat::Paths::setDocumentsDirectory(dir + "/Documents");
    plat::Paths::ensureDocumentsDirectory();
    plat::Device::setTablet(false);

    double cpuPercent = 0.0, draws = 0.0, presents = 0.0;
    for (auto _ : state) {
        // The characters of seed 7, as in the program's runs.
        plat::SeededRandomSource random(7);
        plat::installRandomSource(&random);
        // The processor time at the end of the settling, read by a watcher thread.
        std::atomic<double> settledCpu{0.0};
        std::thread watcher([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
            settledCpu = processCpuSeconds();
        });
        const frontend::DesktopRunReport report =
            frontend::runDesktop({"", kSettleSeconds + kMeasureSeconds, kSettleSeconds});
        const double cpu = processCpuSeconds();
        watcher.join();
        plat::installRandomSource(nullptr);
        state.SetIterationTime(kMeasureSeconds);
        cpuPercent += (cpu - settledCpu) / kMeasureSeconds * 100.0;
        draws += double(report.framesDrawn) / kMeasureSeconds;
        presents += double(report.framesPresented) / kMeasureSeconds;
    }
    const double runs = double(state.iterations());
    gIdle.presentsPerSecond = presents / runs;
    state.counters["cpu_percent"] = cpuPercent / runs;
    state.counters["draws_per_s"] = draws / runs;
    state.counters["presents_per_s"] = gIdle.presentsPerSecond;
    state.counters["settle_s"] = kSettleSeconds;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_IdleWindow)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

// A window of the same size that clears and presents at the idle window's rate, nothing else.
void BM_BareWindowAtTheSameRate(benchmark::State& state) {
    useOffscreenDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 960, 0);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!window || !renderer) throw std::runtime_error(SDL_GetError());
    const double rate = std::max(gIdle.presentsPerSecond, 0.1);
    double cpuPercent = 0.0, presentsPerSecond = 0.0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        long presents = 0;
        for (double elapsed = 0.0; elapsed < kMeasureSeconds;
             elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) {
            const double due = double(presents) / rate;
            if (elapsed < due) {
                SDL_Event event;
                SDL_WaitEventTimeout(&event, int(std::ceil((due - elapsed) * 1000.0)));
                continue;
            }
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
            ++presents;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        cpuPercent += (processCpuSeconds() - before) / wall * 100.0;
        presentsPerSecond += double(presents) / wall;
    }
    state.counters["cpu_percent"] = cpuPercent / double(state.iterations());
    state.counters["presents_per_s"] = presentsPerSecond / double(state.iterations());
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_BareWindowAtTheSameRate)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

// The same idle time of the program as a process of its own, so that another build can be
// set beside this one (JIBBERLOO_BENCH_PROGRAM): a run of the settling alone is taken from
// a run of the settling and the idle time. Processor time only (the process does not say
// how often it presented).
void BM_IdleWindowProgram(benchmark::State& state) {
    useOffscreenDrivers();
    char pattern[] = "/tmp/jibberloo-idle-program-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
    const std::string dir = pattern;
    setenv("JIBBERLOO_SETTINGS", (dir + "/settings.json").c_str(), 1);
    const auto cpuFor = [&](double seconds) {
        double cpu = 0.0;
        const std::vector<std::string> args{bench_support::programUnderTest(),
                                            "--documents",
                                            dir + "/Documents",
                                            "--seed",
                                            "7",
                                            "--until",
                                            std::to_string(seconds)};
        if (bench_support::spawnAndWait(args, &cpu) != 0) throw std::runtime_error("the window did not run");
        return cpu;
    };
    double cpuPercent = 0.0;
    for (auto _ : state) {
        const double settling = cpuFor(kSettleSeconds);
        const double whole = cpuFor(kSettleSeconds + kMeasureSeconds);
        state.SetIterationTime(kMeasureSeconds);
        cpuPercent += (whole - settling) / kMeasureSeconds * 100.0;
    }
    state.counters["cpu_percent"] = cpuPercent / double(state.iterations());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_IdleWindowProgram)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
