#pragma once
// The process's resident memory around a piece of work, read from /proc/self. start() sets
// the peak resident size back to the current one, so that the next peak is the work's and
// not the process's whole history.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace bench_support {

// A field of /proc/self/status in KiB.
inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// The largest over every start()/stop() pair, in MiB: the process's peak resident size
// (highWater), that peak above the resident size at start() (peak), and what stays
// resident above it at stop() (held).
struct MemoryWatch {
    long before = 0;
    double highWater = 0, peak = 0, held = 0;
    void start() {
        std::ofstream("/proc/self/clear_refs") << "5";
        before = statusKiB("VmRSS");
    }
    void stop() {
        const long hwm = statusKiB("VmHWM");
        highWater = std::max(highWater, hwm / 1024.0);
        peak = std::max(peak, (hwm - before) / 1024.0);
        held = std::max(held, (statusKiB("VmRSS") - before) / 1024.0);
    }
    void report(benchmark::State& state) const {
        state.counters["peak_MiB"] = peak;
        state.counters["held_MiB"] = held;
    }
};

} // namespace bench_support
