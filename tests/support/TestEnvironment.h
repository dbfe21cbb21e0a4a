#pragma once
// Test helpers shared by every test program: a virtual main run loop, scripted and
// seeded random sources that report misuse as test failures, and scratch folders.
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

// Installs a virtual main run loop (and with it the virtual clock) for its lifetime.
class VirtualMainLoop {
  public:
    explicit VirtualMainLoop(double start = 0.0);
    ~VirtualMainLoop();
    plat::RunLoop& loop() { return loop_; }
    double now() const { return loop_.now(); }
    void runFor(double seconds) { loop_.runUntil(loop_.now() + seconds); }

  private:
    plat::RunLoop loop_;
};

// Installs a scripted random source; running out, or leaving values unused at the
// end of the test, fails the test.
class ScriptedRandom {
  public:
    explicit ScriptedRandom(std::vector<uint32_t> values);
    ~ScriptedRandom();
    void append(std::vector<uint32_t> values) { source_.append(std::move(values)); }
    size_t remaining() const { return source_.remaining(); }

  private:
    plat::ScriptedRandomSource source_;
};

// Installs a seeded random source for reproducible runs.
class SeededRandom {
  public:
    explicit SeededRandom(uint64_t seed);
    ~SeededRandom();

  private:
    plat::SeededRandomSource source_;
};

// A new empty folder below the test's temporary directory.
std::string makeScratchDir(const std::string& label);

} // namespace testenv
