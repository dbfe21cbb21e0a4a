// What a 10-minute microphone file costs the headless run before anything happens: opening
// the virtual sound device with it (CPU time, and the memory it takes at its peak and
// keeps). Two files: one already in the device's 11025 Hz mono, one in 44.1 kHz stereo
// that has to be mixed down and resampled. Target: memory that does not grow with the
// file's length.
#include "MemoryWatch.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kMinutes = 10;

struct Fixture {
    fs::path dir = fs::temp_directory_path() / ("jibberloo-microphone-bench-" + std::to_string(getpid()));
    std::string deviceRate = (dir / "mono-11025.wav").string();
    std::string cdQuality = (dir / "stereo-44100.wav").string();

    Fixture() {
        fs::create_directories(dir);
        make(deviceRate, "-r 11025 -c 1");
        make(cdQuality, "-r 44100 -c 2");
    }
    ~Fixture() { fs::remove_all(dir); }

    static void make(const std::string& path, const std::string& format) {
        const std::string command = "sox -n " + format + " -b 16 '" + path + "' synth " +
                                    std::to_string(kMinutes * 60) + " sine 200-3000 pinknoise vol 0.4";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "microphone_bench: sox failed\n");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_OpenTenMinuteMicrophone(benchmark::State& state) {
    const Fixture& f = fixture();
    plat::VirtualAudioBackend::Config config;
    config.microphoneFile = state.range(0) == 0 ? f.deviceRate : f.cdQuality;
    bench_support::MemoryWatch memory;
    for (auto _ : state) {
        state.PauseTiming();
        memory.start();
        state.ResumeTiming();
        std::unique_ptr<plat::VirtualAudioBackend> backend;
        std::string error;
        if (plat::VirtualAudioBackend::create(config, backend, error) != 0)
            state.SkipWithError(error.c_str());
        state.PauseTiming();
        memory.stop();
        backend.reset();
        state.ResumeTiming();
    }
    memory.report(state);
    state.SetLabel(state.range(0) == 0 ? "11025 Hz mono" : "44.1 kHz stereo");
}
BENCHMARK(BM_OpenTenMinuteMicrophone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
BENCHMARK_MAIN();
