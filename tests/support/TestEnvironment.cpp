/*
 * Keeps one stack each of installed main run loops and random sources. After every change it
 * installs the top of the stack through the platform's own install function, so installers cover
 * and uncover one another in any order of withdrawal. It also makes scratch folders named after
 * the running test and hands them to ScratchFolders to be removed or kept.
 */
#include "tests/support/TestEnvironment.h"

#include "tests/support/ScratchFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace testenv {

namespace {

// Installed things that cover one another: the last one installed is the program's.
template <typename T> class Layers {
  public:
    explicit Layers(void (*install)(T*)) : install_(install) {}
    // With items [A], adding B underneath gives [B, A] and A stays installed; adding C on top then
    // gives [B, A, C] and installs C.
    void add(T* item, bool underneath) {
        std::lock_guard lock(mutex_);
        items_.insert(underneath ? items_.begin() : items_.end(), item);
        install_(items_.back());
    }
    void remove(T* item) {
        std::lock_guard lock(mutex_);
        // An item can be withdrawn from any position; removing a middle one leaves the top
        // installed. Every copy of a pointer added twice is removed, and an empty stack installs
        // nullptr.
        std::erase(items_, item);
        install_(items_.empty() ? nullptr : items_.back());
    }

  private:
    std::mutex mutex_;
    void (*install_)(T*);
    std::vector<T*> items_;
};

Layers<plat::RunLoop>& loops() {
    static Layers<plat::RunLoop> layers(&plat::RunLoop::installMain);
    return layers;
}

Layers<plat::RandomSource>& randoms() {
    static Layers<plat::RandomSource> layers(&plat::installRandomSource);
    return layers;
}

std::string fileName(std::string name) {
    // A label or parameterized test name such as "Suite/0" stays one path component.
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

std::filesystem::path freshFolder(const std::filesystem::path& dir) {
    // Clears what a folder of the same name left behind; failures throw
    // std::filesystem::filesystem_error.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

void installMainLoop(plat::RunLoop* loop, bool underneath) {
    loops().add(loop, underneath);
}
void withdrawMainLoop(plat::RunLoop* loop) {
    loops().remove(loop);
}
void installRandom(plat::RandomSource* source, bool underneath) {
    randoms().add(source, underneath);
}
void withdrawRandom(plat::RandomSource* source) {
    randoms().remove(source);
}

VirtualMainLoop::VirtualMainLoop(double start) : loop_(plat::RunLoop::Mode::Virtual, start) {
    installMainLoop(&loop_);
}

VirtualMainLoop::~VirtualMainLoop() {
    withdrawMainLoop(&loop_);
}

ScriptedRandom::ScriptedRandom(std::vector<uint32_t> values)
    : source_(std::move(values), [](const std::string& message) { ADD_FAILURE() << message; }) {
    installRandom(&source_);
}

ScriptedRandom::~ScriptedRandom() {
    withdrawRandom(&source_);
    // Withdrawn first, so the failure check runs with this source no longer installed.
    EXPECT_EQ(source_.remaining(), 0u) << "scripted random values left unused";
}

SeededRandom::SeededRandom(uint64_t seed) : source_(seed) {
    installRandom(&source_);
}

SeededRandom::~SeededRandom() {
    withdrawRandom(&source_);
}

std::string makeScratchDir(const std::string& label) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a test the folder is not registered, so it stays until the root is removed at the
    // program's end.
    if (!info) return freshFolder(scratchRoot() / fileName(label)).string();
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    // Suite "Cache", test "Evicts" and label "program" give "<root>/Cache.Evicts.program".
    const std::filesystem::path dir = freshFolder(scratchRoot() / fileName(test + "." + label));
    keepForTest(dir);
    return dir.string();
}

std::string makeSharedScratchDir(const std::string& label) {
    return freshFolder(scratchRoot() / "shared" / fileName(label)).string();
}

} // namespace testenv
