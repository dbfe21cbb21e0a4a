#include "platform/foundation/FolderInUse.h"
#include "tests/support/FileBytes.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file outside the folders of work, in `dir`.
std::string outsideFile(const std::string& dir) {
    testenv::writeFile(dir + "/kept.jpg", "not the work's");
    return dir + "/kept.jpg";
}

// A folder of work with a file, a folder in it and a link out of it.
std::string workFolder(const std::string& dir, const std::string& outside) {
    const std::string work = dir + "/AR";
    fs::create_directories(work + "/inner");
    testenv::writeFile(work + "/AR_Audio.wav", "the voice");
    testenv::writeFile(work + "/inner/AR_0000.jpg", "a frame");
    fs::create_symlink(outside, work + "/AR_0001.jpg");
    return work;
}

// What `ask` answers in another process.
bool inAnotherProcess(bool (*ask)(const std::string&), const std::string& folder) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(ask(folder) ? 0 : 1);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder is removed, with all in it and nothing through its links, only once no living
// claim holds it: not while this process or another holds one, and at once when the
// process that held it was killed.
TEST(FolderInUse, AFolderGoesOnlyOnceNoLivingClaimHoldsIt) {
    const std::string dir = testenv::makeScratchDir("folder-in-use");
    const std::string outside = outsideFile(dir);

    std::string work = workFolder(dir, outside);
    {
        const auto claim = plat::FolderInUse::claim(work);
        ASSERT_TRUE(claim);
        EXPECT_FALSE(inAnotherProcess(plat::FolderInUse::removeUnclaimed, work));
        EXPECT_FALSE(plat::FolderInUse::removeUnclaimed(work)) << "this process's own claim";
        EXPECT_EQ(testenv::readFile(work + "/AR_Audio.wav"), "the voice");
    }
    EXPECT_TRUE(inAnotherProcess(plat::FolderInUse::removeUnclaimed, work));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_EQ(testenv::readFile(outside), "not the work's");

    work = workFolder(dir, outside);
    testenv::killedWriter(
        true,
        [&] {
            const auto claim = plat::FolderInUse::claim(work);
            if (claim) ::raise(SIGKILL);
        },
        SIGKILL);
    EXPECT_TRUE(plat::FolderInUse::removeUnclaimed(work));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_TRUE(plat::FolderInUse::removeUnclaimed(work)) << "nothing there";

    // A link in the folder's place is neither followed nor removed, nor claimed.
    work = workFolder(dir, outside);
    fs::create_symlink(work, dir + "/link");
    EXPECT_FALSE(plat::FolderInUse::claim(dir + "/link"));
    EXPECT_FALSE(plat::FolderInUse::removeUnclaimed(dir + "/link"));
    EXPECT_TRUE(fs::is_symlink(dir + "/link"));
    EXPECT_EQ(testenv::readFile(work + "/AR_Audio.wav"), "the voice");
}

// A claim is seen from this process and another while it lives; its holder removes the
// folder it claimed, never one put in its place.
TEST(FolderInUse, AClaimIsSeenAndItsHolderRemovesItsOwnFolderOnly) {
    const std::string dir = testenv::makeScratchDir("folder-in-use");
    const std::string outside = outsideFile(dir);
    EXPECT_FALSE(plat::FolderInUse::isClaimed(dir + "/AR")) << "nothing there";

    std::string work = workFolder(dir, outside);
    EXPECT_FALSE(plat::FolderInUse::isClaimed(work));
    {
        const auto claim = plat::FolderInUse::claim(work);
        ASSERT_TRUE(claim);
        EXPECT_TRUE(plat::FolderInUse::isClaimed(work));
        EXPECT_TRUE(inAnotherProcess(plat::FolderInUse::isClaimed, work));
        EXPECT_TRUE(claim->removeFolder());
        EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
        EXPECT_EQ(testenv::readFile(outside), "not the work's");
        EXPECT_FALSE(claim->removeFolder()) << "gone already";

        // Another folder made in its place is not the claimed one.
        work = workFolder(dir, outside);
        EXPECT_FALSE(claim->removeFolder());
        EXPECT_EQ(testenv::readFile(work + "/AR_Audio.wav"), "the voice");
        EXPECT_FALSE(inAnotherProcess(plat::FolderInUse::isClaimed, work));
    }
    EXPECT_FALSE(plat::FolderInUse::isClaimed(work)) << "the claim ended with its holder";
}

} // namespace
