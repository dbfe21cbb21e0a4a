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
#include <mutex>
#include <vector>

namespace testenv {

namespace {

std::vector<LibraryState>& libraries() {
    static std::vector<LibraryState> registered;
    return registered;
}

std::vector<LibraryState> byLevel() {
    std::vector<LibraryState> sorted = libraries();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LibraryState& a, const LibraryState& b) { return a.level < b.level; });
    return sorted;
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
    libraries().push_back(state);
    return true;
}

ProgramState::ProgramState(Options options)
    : random_(std::make_unique<plat::SeededRandomSource>(options.seed)) {
    {
        Living& now = living();
        std::lock_guard lock(now.mutex);
        if (now.outermost) {
            // A fixture made of fixtures that each hold one: they share the first, and one
            // that asks for another clock or seed covers the first's while it lives.
            joined_ = true;
            const Options& first = now.options;
            if (first.start == options.start && first.realTime == options.realTime &&
                first.seed == options.seed)
                return;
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
    leaveAll();
    dir_ = makeScratchDir("program");
    if (!options.realTime) {
        loop_ = std::make_unique<plat::RunLoop>(plat::RunLoop::Mode::Virtual, options.start);
        installMainLoop(loop_.get(), true);
    }
    installRandom(random_.get(), true);
    plat::Paths::setDocumentsDirectory(documents());
    defaults_ = std::make_unique<plat::UserDefaults>(plat::Paths::userDefaultsFile());
    plat::UserDefaults::installStandard(defaults_.get());
    settings_ = std::make_unique<plat::Settings>(dir_ + "/settings.json");
    plat::Settings::installShared(settings_.get());
    for (const LibraryState& library : byLevel())
        library.enter();
}

ProgramState::~ProgramState() {
    if (!joined_) leaveAll();
    withdrawRandom(random_.get());
    if (loop_) withdrawMainLoop(loop_.get());
    if (joined_) return;
    std::lock_guard lock(living().mutex);
    living().outermost = nullptr;
}

std::string ProgramState::documents() const {
    return joined_ ? living().outermost->documents() : dir_ + "/Documents";
}

} // namespace testenv
