// The whole toy run headless for ten minutes of virtual time, without writing frames: the
// donut grows the population to six, a phrase every 20 s makes them listen and repeat, and
// tilts and flicks keep them bouncing. Target: at least 50x faster than real time on one
// core ("x_real_time" >= 50), so that the toy costs a desktop almost nothing.
#include "frontend/headless/HeadlessFrontEnd.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Random.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr double kRunSeconds = 600.0;

struct Fixture {
    std::string dir;
    std::string mic;
    std::string script;
};

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

const Fixture& fixture() {
    static const Fixture made = [] {
        char pattern[] = "/tmp/toy_bench.XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
        Fixture f{pattern, std::string(pattern) + "/mic.wav", std::string(pattern) + "/script.json"};
        // A phrase every 20 s for ten minutes.
        shell("espeak-ng -s 150 -w " + f.dir + "/said.wav 'Hello there, how are you today'");
        shell("sox " + f.dir + "/said.wav -r 11025 -c 1 -b 16 " + f.dir +
              "/every20.wav pad 4 0 trim 0 20 pad 0 20 trim 0 20");
        shell("sox " + f.dir + "/every20.wav " + f.mic + " repeat 29");

        std::ofstream script(f.script);
        script << "{ \"events\": [\n";
        bool first = true;
        auto event = [&](const std::string& text) {
            script << (first ? "  " : ",\n  ") << text;
            first = false;
        };
        // The donut button until there are six (presses at the limit change nothing).
        for (double t = 1.5; t < 80; t += 9)
            event("{ \"at\": " + std::to_string(t) + ", \"tap\": [35, 445] }");
        // Tilts this way and that, and flicks across the middle.
        const char* tilts[] = {"[0.6, 0, -0.8]", "[-0.6, 0, -0.8]", "[0, 0.6, -0.8]", "[0, -0.6, -0.8]"};
        for (int i = 0; i * 30.0 < kRunSeconds; ++i)
            event("{ \"at\": " + std::to_string(5.0 + i * 30.0) + ", \"tilt\": " + tilts[i % 4] + " }");
        for (double t = 7.0; t < kRunSeconds; t += 7.0)
            event("{ \"at\": " + std::to_string(t) +
                  ", \"drag\": [[100, 240], [260, 200]], \"duration\": 0.2 }");
        script << "\n] }\n";
        return f;
    }();
    return made;
}

void BM_TenMinutesOfSixCharacters(benchmark::State& state) {
    const Fixture& f = fixture();
    setenv("JIBBERLOO_SETTINGS", (f.dir + "/settings.json").c_str(), 1);
    plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
    plat::Paths::setDocumentsDirectory(f.dir + "/Documents");
    plat::Paths::ensureDocumentsDirectory();
    double seconds = 0;
    for (auto _ : state) {
        plat::SeededRandomSource random(42);
        plat::installRandomSource(&random);
        const auto start = std::chrono::steady_clock::now();
        frontend::runHeadless({"", f.script, f.mic, "", kRunSeconds});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        plat::installRandomSource(nullptr);
    }
    state.counters["x_real_time"] = kRunSeconds * double(state.iterations()) / seconds;
}
BENCHMARK(BM_TenMinutesOfSixCharacters)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
