// New files that appear whole: a writer killed half-way (kill -9 while a video is copied
// into the album) leaves nothing where the user looks, and where the file system has no
// unnamed files, what such a writer left is cleared by the next save.
#include "platform/foundation/UnnamedFile.h"
#include "platform/services/NewFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes `bytes` into the descriptor; 0 or an errno.
int writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += size_t(n);
    }
    return 0;
}

// A process that starts a new file in `folder` and is killed (SIGKILL) half-way through
// writing it.
void killedWhileWriting(const std::string& folder, bool unnamed) {
    testenv::killedWriter(
        unnamed,
        [&] {
            plat::writeNewFile(folder, "take", ".mp4", plat::NewFileAccess::ByUmask, [](int fd) {
                [[maybe_unused]] const int written = writeAll(fd, std::string(1 << 16, 'v'));
                ::raise(SIGKILL);
                return 0;
            });
        },
        SIGKILL);
}

using UnnamedAllowed = testenv::UnnamedFilesAllowed;

TEST(NewFile, AWriterKilledHalfWayLeavesNothingBehind) {
    const std::string folder = testenv::makeScratchDir("album");
    killedWhileWriting(folder, true);
    EXPECT_EQ(testenv::namesIn(folder), std::vector<std::string>{});
    const plat::NewFileResult made = plat::writeNewFile(folder, "take", ".mp4", plat::NewFileAccess::ByUmask,
                                                        [](int fd) { return writeAll(fd, "whole"); });
    EXPECT_EQ(made.path, folder + "/take.mp4");
    EXPECT_EQ(testenv::readFile(made.path), "whole");
    EXPECT_EQ(testenv::namesIn(folder), std::vector<std::string>{"take.mp4"});
}

// Without unnamed files the killed writer's temporary file stays, but only until the next
// file is saved there once it has lain for an hour; a younger one (another writer's, still
// at work) is left alone, and so is anything that is not a regular file of ours.
TEST(NewFile, WithoutUnnamedFilesTheNextSaveClearsWhatAKilledWriterLeft) {
    const std::string folder = testenv::makeScratchDir("album");
    killedWhileWriting(folder, false);
    std::vector<std::string> left = testenv::namesIn(folder);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(left[0].rfind(".incoming-", 0), 0u);
    const std::string stale = folder + "/" + left[0];
    killedWhileWriting(folder, false);
    std::string young;
    for (const std::string& name : testenv::namesIn(folder))
        if (folder + "/" + name != stale) young = folder + "/" + name;
    ASSERT_FALSE(young.empty());
    ASSERT_EQ(::mkdir((folder + "/.incoming-folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(stale.c_str(), (folder + "/.incoming-link").c_str()), 0);
    // Two hours old.
    for (const std::string& path : {stale, folder + "/.incoming-folder"})
        ASSERT_TRUE(testenv::backdate(path, 7200));
    ASSERT_TRUE(testenv::backdate(folder + "/.incoming-link", 7200, AT_SYMLINK_NOFOLLOW));

    UnnamedAllowed named(false);
    const plat::NewFileResult made = plat::writeNewFile(folder, "take", ".mp4", plat::NewFileAccess::ByUmask,
                                                        [](int fd) { return writeAll(fd, "whole"); });
    EXPECT_EQ(made.path, folder + "/take.mp4");
    EXPECT_EQ(testenv::readFile(made.path), "whole");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::is_directory(folder + "/.incoming-folder"));
    EXPECT_TRUE(fs::is_symlink(folder + "/.incoming-link"));
}

// Both ways give the same files: never one replaced, modes as asked.
TEST(NewFile, BothWaysNumberTheNamesAndSetTheModes) {
    const mode_t before = ::umask(027);
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        UnnamedAllowed allowed(unnamed);
        const std::string folder = testenv::makeScratchDir("files") + "/new/folder";
        for (const auto access : {plat::NewFileAccess::ByUmask, plat::NewFileAccess::OwnerOnly}) {
            const plat::NewFileResult made =
                plat::writeNewFile(folder, "Draft", ".eml", access, [](int fd) { return writeAll(fd, "x"); });
            ASSERT_EQ(made.error, 0) << made.description;
            struct stat info {};
            ASSERT_EQ(::stat(made.path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, access == plat::NewFileAccess::ByUmask ? 0640u : 0600u);
        }
        EXPECT_EQ(testenv::namesIn(folder), (std::vector<std::string>{"Draft 2.eml", "Draft.eml"}));
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << "made for the first, narrowed for the second";
    }
    ::umask(before);
}

} // namespace
