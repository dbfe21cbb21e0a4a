/*
 * Collects the scratch folders of the running test from any thread. At each test's end, a
 * GoogleTest listener takes them all in one swap under the mutex and either removes them or prints
 * where they are. At the program's end it removes the whole per-process root only if every test
 * passed. watchScratchFolders must be called before the tests run, or no folder is ever removed.
 */
#include "tests/support/ScratchFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace testenv {

namespace {

std::mutex gMutex;
std::vector<std::filesystem::path> gTestFolders; // the running test's

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

class ScratchWatcher final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        std::vector<std::filesystem::path> folders;
        {
            std::lock_guard lock(gMutex);
            // The swap empties the shared list under the lock, so the next test starts with none,
            // and removal and printing run unlocked.
            folders.swap(gTestFolders);
        }
        if (!test.result()->Failed()) {
            for (const auto& folder : folders)
                removeQuietly(folder);
            return;
        }
        for (const auto& folder : folders)
            std::printf("Scratch folder of the failed test kept: %s\n", folder.c_str());
        std::fflush(stdout);
    }

    void OnTestProgramEnd(const ::testing::UnitTest& program) override {
        if (program.Passed()) {
            // This also removes the shared folders and those made outside any test, which are
            // never registered for a single test.
            removeQuietly(scratchRoot());
        } else if (std::filesystem::exists(scratchRoot())) {
            std::printf("Scratch folders kept below %s\n", scratchRoot().c_str());
            std::fflush(stdout);
        }
    }
};

} // namespace

std::filesystem::path scratchRoot() {
    static const std::filesystem::path root =
        std::filesystem::path(::testing::TempDir()) / ("jibberloo-" + std::to_string(getpid()));
    return root;
}

void keepForTest(const std::filesystem::path& dir) {
    std::lock_guard lock(gMutex);
    gTestFolders.push_back(dir);
}

// GoogleTest takes ownership of the appended listener.
void watchScratchFolders() {
    // End events reach listeners in reverse order: added after the result printer, the
    // note about kept folders comes before the printer's "FAILED" line.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchWatcher);
}

} // namespace testenv
