// The take's sound (a full 53 s buffer, 584325 samples) converted to AAC in a CAF file,
// next to FFmpeg's own command line encoding the same input with the same encoder.
// Target: ConvertToAAC is no slower than the command.
#include "audio/ConvertAudio/ConvertAudioUtils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr long kTakeSamples = 584325;

struct Fixture {
    fs::path dir = fs::temp_directory_path() / ("jibberloo-convert-bench-" + std::to_string(getpid()));
    std::string input = (dir / "AR_Audio.wav").string();

    Fixture() {
        fs::create_directories(dir);
        // A sweep over noise: busy enough that the encoder works as hard as on a voice.
        const std::string command = "sox -r 11025 -n -c 1 -b 16 '" + input + "' synth " +
                                    std::to_string(kTakeSamples) + "s sine 200-3000 pinknoise vol 0.4";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "convert_bench: sox failed\n");
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ConvertToAAC(benchmark::State& state) {
    const Fixture& f = fixture();
    const std::string output = (f.dir / "AR_Audio.caf").string();
    std::freopen("/dev/null", "w", stderr); // the encoder's notes, as in the product
    for (auto _ : state)
        if (!ConvertAudioUtils::ConvertToAAC(f.input, output)) state.SkipWithError("conversion failed");
    state.counters["x_realtime"] = benchmark::Counter(53.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertToAAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegCommand(benchmark::State& state) {
    const Fixture& f = fixture();
    const std::string command =
        "ffmpeg -nostdin -v error -y -i '" + f.input + "' -c:a aac '" + (f.dir / "out.m4a").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    state.counters["x_realtime"] = benchmark::Counter(53.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
