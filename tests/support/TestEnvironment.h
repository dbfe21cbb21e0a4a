#pragma once
// Test helpers shared by every test program: a virtual main run loop, scripted and
// seeded random sources that report misuse as test failures, and scratch folders.
//
// The loop and random installers nest: each installs itself for its lifetime and, when it
// goes, puts back what it covered (in the end what testenv::ProgramState installed).
//
// Scratch folders belong to the test that made them: they are removed when it passes and
// kept, with their place printed, when it fails (tests/support/TestMain.cpp).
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
    VirtualMainLoop(const VirtualMainLoop&) = delete;
    VirtualMainLoop& operator=(const VirtualMainLoop&) = delete;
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
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;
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
    SeededRandom(const SeededRandom&) = delete;
    SeededRandom& operator=(const SeededRandom&) = delete;

  private:
    plat::SeededRandomSource source_;
};

// A new empty folder for the running test (or, outside a test, for the test program).
std::string makeScratchDir(const std::string& label);
// A folder for files made once and shared by every test of the program (kept until the
// program ends; removed then unless a test failed).
std::string makeSharedScratchDir(const std::string& label);

// What the installers above and ProgramState use: `item` becomes the installed one until
// it is withdrawn; `underneath` puts it below every other (a default they cover).
void installMainLoop(plat::RunLoop* loop, bool underneath = false);
void withdrawMainLoop(plat::RunLoop* loop);
void installRandom(plat::RandomSource* source, bool underneath = false);
void withdrawRandom(plat::RandomSource* source);

} // namespace testenv
