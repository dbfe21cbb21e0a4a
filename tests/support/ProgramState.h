#pragma once
// The program-wide state of one test. While a ProgramState lives, the process looks to the
// code under test like a fresh program that owns nothing of the user's: every singleton
// and installed global the test program links is put back as a new process finds it,
// then the documents folder, user defaults and settings live in a scratch folder of the
// test, time is virtual (unless asked otherwise) and randomness is seeded. When it goes,
// everything is put back again, so no test sees what an earlier one left.
//
// Each library with program-wide state says how to put it back in tests/support/state/;
// a test program gets those of the libraries it links. A ProgramState made while another
// lives (a fixture made of fixtures) shares that one, bringing only a clock and random
// source of its own if it asks for others. The loop and random installers of
// TestEnvironment.h cover its own while they live.
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class Settings;
class UserDefaults;
class SeededRandomSource;
} // namespace plat

namespace testenv {

class ProgramState {
  public:
    struct Options {
        double start = 0.0;    // the virtual clock's reading at the start
        bool realTime = false; // the real main loop and system clock instead
        uint64_t seed = 1;     // of the random source
    };
    ProgramState() : ProgramState(Options{}) {}
    explicit ProgramState(Options options);
    ~ProgramState();
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    // The main loop (virtual unless realTime).
    plat::RunLoop& loop() const { return loop_ ? *loop_ : plat::RunLoop::main(); }
    double now() const { return loop().now(); }
    void runFor(double seconds) { loop().runUntil(now() + seconds); }
    // The documents folder at the start (the user defaults and settings beside it).
    std::string documents() const;

  private:
    bool joined_ = false;
    std::string dir_;
    std::unique_ptr<plat::RunLoop> loop_;
    std::unique_ptr<plat::SeededRandomSource> random_;
    std::unique_ptr<plat::UserDefaults> defaults_;
    std::unique_ptr<plat::Settings> settings_;
};

// How a library puts back its program-wide state. `layer` names the folder of the layer
// line (cmake/Layers.cmake) the library belongs to: `enter` gives a test fresh state after
// every library of a lower layer has, `leave` puts back what a new process finds before
// any library of a lower layer does. Registered before main by tests/support/state/, each
// file with JIB_STATE_LAYER, its library's layer as the build finds it; a layer the line
// does not name ends the program at once.
struct LibraryState {
    const char* layer;
    void (*enter)();
    void (*leave)();
};
// Above the whole line: enters after every layer and leaves before any (work that may
// still use any library's state ends first).
inline constexpr char kAboveEveryLayer[] = "above every layer";
bool registerLibraryState(LibraryState state);

} // namespace testenv
