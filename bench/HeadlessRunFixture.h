#pragma once
// A scripted headless run of the whole toy, as the program itself runs it: a microphone
// file with a phrase every 20 s, the donut pressed until there are six characters, tilts
// and flicks throughout. Each run is a fresh process, so nothing decoded or cached by one
// run makes the next one faster than a user's would be.
#include "tests/support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace bench_support {

// The program under measurement: this build's, or another one named by
// JIBBERLOO_BENCH_PROGRAM (to compare two builds on one machine in one sitting).
inline std::string programUnderTest() {
    const char* other = std::getenv("JIBBERLOO_BENCH_PROGRAM");
    return other && *other ? other : JIBBERLOO_PROGRAM;
}

// Runs a program without a shell, its output discarded; returns its exit status, and the
// processor time it used (user and system, all its threads) in cpuSeconds if given.
inline int spawnAndWait(const std::vector<std::string>& args, double* cpuSeconds = nullptr) {
    const pid_t pid = testenv::spawnChild(args);
    if (pid < 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) return -1;
    if (cpuSeconds)
        *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void mustRun(const std::vector<std::string>& args) {
    if (spawnAndWait(args) != 0) throw std::runtime_error("could not run " + args[0]);
}

class HeadlessRunFixture {
  public:
    explicit HeadlessRunFixture(double seconds) : seconds_(seconds) {
        char pattern[] = "/tmp/jibberloo-headless-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
        dir_ = pattern;
        const std::string said = dir_ + "/said.wav", every20 = dir_ + "/every20.wav";
        mustRun({"espeak-ng", "-s", "150", "-w", said, "Hello there, how are you today"});
        mustRun({"sox", said,   "-r", "11025", "-c",  "1", "-b", "16",   every20, "pad", "4",
                 "0",   "trim", "0",  "20",    "pad", "0", "20", "trim", "0",     "20"});
        mustRun({"sox", every20, mic(), "repeat", std::to_string(int(seconds / 20.0))});

        std::ofstream out(script());
        out << "{ \"events\": [\n";
        bool first = true;
        auto event = [&](const std::string& text) {
            out << (first ? "  " : ",\n  ") << text;
            first = false;
        };
        // The donut button until there are six (presses at the limit change nothing).
        for (double t = 1.5; t < std::min(80.0, seconds); t += 9)
            event("{ \"at\": " + std::to_string(t) + ", \"tap\": [35, 445] }");
        // Tilts this way and that, and flicks across the middle.
        const char* tilts[] = {"[0.6, 0, -0.8]", "[-0.6, 0, -0.8]", "[0, 0.6, -0.8]", "[0, -0.6, -0.8]"};
        for (int i = 0; 5.0 + i * 30.0 < seconds; ++i)
            event("{ \"at\": " + std::to_string(5.0 + i * 30.0) + ", \"tilt\": " + tilts[i % 4] + " }");
        for (double t = 7.0; t < seconds; t += 7.0)
            event("{ \"at\": " + std::to_string(t) +
                  ", \"drag\": [[100, 240], [260, 200]], \"duration\": 0.2 }");
        out << "\n] }\n";
    }
    ~HeadlessRunFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    HeadlessRunFixture(const HeadlessRunFixture&) = delete;
    HeadlessRunFixture& operator=(const HeadlessRunFixture&) = delete;

    std::string mic() const { return dir_ + "/mic.wav"; }
    std::string script() const { return dir_ + "/script.json"; }
    const std::string& dir() const { return dir_; }

    // One fresh run of the program (with frames into framesDir unless it is empty); its
    // wall-clock seconds, and in cpuSeconds the processor time it used.
    double run(const std::string& framesDir, double& cpuSeconds) const {
        std::filesystem::remove_all(dir_ + "/Documents");
        std::vector<std::string> args = {
            programUnderTest(), "--headless", "--seed", "42",  "--documents", dir_ + "/Documents",
            "--script",         script(),     "--mic",  mic(), "--until",     std::to_string(seconds_)};
        if (!framesDir.empty()) {
            std::filesystem::remove_all(framesDir);
            args.insert(args.end(), {"--frames", framesDir});
        }
        setenv("JIBBERLOO_SETTINGS", (dir_ + "/settings.json").c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        if (spawnAndWait(args, &cpuSeconds) != 0)
            throw std::runtime_error("the headless run failed: " + args[0]);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Runs once per iteration, timed by hand; reports "x_real_time", virtual seconds per
    // wall-clock second, and "cpu_s", the run's processor time over all its threads (on a
    // machine busy with other work, the wall clock says more about the others).
    void measure(benchmark::State& state, const std::string& framesDir) const {
        double seconds = 0, cpu = 0;
        for (auto _ : state) {
            double runCpu = 0;
            const double took = run(framesDir, runCpu);
            state.SetIterationTime(took);
            seconds += took;
            cpu += runCpu;
        }
        state.counters["x_real_time"] = seconds_ * double(state.iterations()) / seconds;
        state.counters["cpu_s"] = cpu / double(state.iterations());
    }

  private:
    double seconds_;
    std::string dir_;
};

} // namespace bench_support
