#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testenv {

VirtualMainLoop::VirtualMainLoop(double start) : loop_(plat::RunLoop::Mode::Virtual, start) {
    plat::RunLoop::installMain(&loop_);
}

VirtualMainLoop::~VirtualMainLoop() {
    plat::RunLoop::installMain(nullptr);
}

ScriptedRandom::ScriptedRandom(std::vector<uint32_t> values)
    : source_(std::move(values), [](const std::string& message) { ADD_FAILURE() << message; }) {
    plat::installRandomSource(&source_);
}

ScriptedRandom::~ScriptedRandom() {
    plat::installRandomSource(nullptr);
    EXPECT_EQ(source_.remaining(), 0u) << "scripted random values left unused";
}

SeededRandom::SeededRandom(uint64_t seed) : source_(seed) {
    plat::installRandomSource(&source_);
}

SeededRandom::~SeededRandom() {
    plat::installRandomSource(nullptr);
}

std::string makeScratchDir(const std::string& label) {
    namespace fs = std::filesystem;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = label;
    if (info) name = std::string(info->test_suite_name()) + "." + info->name() + "." + label;
    for (char& c : name)
        if (c == '/') c = '_';
    fs::path dir = fs::path(::testing::TempDir()) / ("jibberloo-" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

} // namespace testenv
