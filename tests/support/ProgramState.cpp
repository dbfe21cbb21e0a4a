/*
 * Puts back the program-wide state around each test. Libraries register enter and leave pairs
 * before main, each tied to its place in the build's layer line. The outermost ProgramState makes
 * every library leave, top layer first, then sets up a scratch folder with defaults and settings,
 * a virtual loop and a seeded random source, and enters the libraries, lowest layer first. A
 * ProgramState made while another lives only marks itself joined, and installs its own loop and
 * random source when its options differ. The record of the outermost sits behind a mutex, and a
 * joined one reads that outermost in documents().
 */
#include "tests/support/ProgramState.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace testenv {

namespace {

// One registration with its layer's index, worked out once when it is registered.
struct Registered {
    LibraryState state;
    size_t place; // in the layer line
};

// A function-local static, so registrations run from other files' static initializers before main
// find the vector already built.
std::vector<Registered>& libraries() {
    static std::vector<Registered> registered;
    return registered;
}

// The place of `layer` in the line of cmake/Layers.cmake, lowest first; the build gives the
// line as JIB_LAYER_LINE, its names joined by commas.
size_t placeInLayerLine(const char* layer) {
    // Walks the comma-separated names, counting places: for line "a,b" and layer "b", "a" fails at
    // place 0 and "b" matches at place 1. When nothing matches, the loop ends with place 2, one
    // past the last name.
    const std::string line = JIB_LAYER_LINE;
    size_t place = 0;
    for (size_t from = 0; from <= line.size(); ++place) {
        const size_t end = std::min(line.find(',', from), line.size());
        if (line.compare(from, end - from, layer) == 0) return place;
        from = end + 1;
    }
    // So kAboveEveryLayer sorts after every named layer.
    if (std::strcmp(layer, kAboveEveryLayer) == 0) return place;
    std::fprintf(stderr, "program state registered for \"%s\", which is no layer of the line %s\n", layer,
                 line.c_str());
    std::abort();
}

// The stable sort keeps libraries of one layer in their registration order, both for entering and,
// reversed, for leaving.
std::vector<LibraryState> byLevel() {
    std::vector<Registered> sorted = libraries();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Registered& a, const Registered& b) { return a.place < b.place; });
    std::vector<LibraryState> states;
    for (const Registered& library : sorted)
        states.push_back(library.state);
    return states;
}

void leaveAll() {
    const std::vector<LibraryState> sorted = byLevel();
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        it->leave();
    // The foundation last: the libraries above may still use it while they let go.
    plat::UserDefaults::installStandard(nullptr);
    plat::Settings::installShared(nullptr);
    plat::Paths::setDocumentsDirectory("");
    plat::Paths::setBundleDirectory("");
    plat::Device::setTablet(false);
    plat::Device::clearModelOverride();
    plat::setMainBundleInfoDictionary(std::nullopt);
}

struct Living {
    std::mutex mutex;
    const ProgramState* outermost = nullptr;
    ProgramState::Options options;
};
Living& living() {
    static Living state;
    return state;
}

} // namespace

bool registerLibraryState(LibraryState state) {
    libraries().push_back({state, placeInLayerLine(state.layer)});
    return true;
}

ProgramState::ProgramState(Options options)
    : random_(std::make_unique<plat::SeededRandomSource>(options.seed)) {
    {
        // The lock covers only the shared record; leaving and entering the libraries below run
        // outside it.
        Living& now = living();
        std::lock_guard lock(now.mutex);
        if (now.outermost) {
            // A fixture made of fixtures that each hold one: they share the first, and one
            // that asks for another clock or seed covers the first's while it lives.
            joined_ = true;
            const Options& first = now.options;
            // With the same options nothing of its own is installed: loop_ stays null, so loop()
            // falls back to plat::RunLoop::main().
            if (first.start == options.start && first.realTime == options.realTime &&
                first.seed == options.seed)
                return;
            // Installed on top, so it covers the outermost's loop until this one withdraws it.
            if (!options.realTime) {
                loop_ = std::make_unique<plat::RunLoop>(plat::RunLoop::Mode::Virtual, options.start);
                installMainLoop(loop_.get());
            }
            installRandom(random_.get());
            return;
        }
        now.outermost = this;
        now.options = options;
    }
    // Runs even for the first ProgramState of the program, so whatever state was set before it is
    // cleared before anything is entered.
    leaveAll();
    dir_ = makeScratchDir("program");
    if (!options.realTime) {
        loop_ = std::make_unique<plat::RunLoop>(plat::RunLoop::Mode::Virtual, options.start);
        // Underneath, so a VirtualMainLoop or ScriptedRandom that a test installed before this one
        // still covers it.
        installMainLoop(loop_.get(), true);
    }
    installRandom(random_.get(), true);
    // Set before plat::Paths::userDefaultsFile() is asked on the next line.
    plat::Paths::setDocumentsDirectory(documents());
    defaults_ = std::make_unique<plat::UserDefaults>(plat::Paths::userDefaultsFile());
    plat::UserDefaults::installStandard(defaults_.get());
    settings_ = std::make_unique<plat::Settings>(dir_ + "/settings.json");
    plat::Settings::installShared(settings_.get());
    for (const LibraryState& library : byLevel())
        library.enter();
}

ProgramState::~ProgramState() {
    // The outermost lets every library go before withdrawing its loop and random source, so those
    // libraries still find them. Withdrawing a source that was never installed erases nothing and
    // reinstalls the current top.
    if (!joined_) leaveAll();
    withdrawRandom(random_.get());
    if (loop_) withdrawMainLoop(loop_.get());
    if (joined_) return;
    // Clearing the record lets the next ProgramState become the outermost.
    std::lock_guard lock(living().mutex);
    living().outermost = nullptr;
}

std::string ProgramState::documents() const {
    return joined_ ? living().outermost->documents() : dir_ + "/Documents";
}

} // namespace testenv
