#include "platform/foundation/FileContents.h"
#include "tests/support/FifoWait.h"
#include "tests/support/FileBytes.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Whatever stands at a path the program reads back: only a regular file within the cap is
// read; a link is not followed, a FIFO not waited on, and the error says which.
TEST(FileContents, OnlyARegularFileWithinTheCapIsRead) {
    const std::string dir = testenv::makeScratchDir("file-contents");
    testenv::writeFile(dir + "/file", "0123456789");
    testenv::writeFile(dir + "/empty", "");
    ASSERT_EQ(::symlink((dir + "/file").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
    struct Case {
        std::string path;
        size_t limit;
        int error;               // 0: read
        std::string bytes;       // when read
        std::string description; // part of describeReadError's text
    };
    const Case cases[] = {
        {dir + "/file", 10, 0, "0123456789", ""},
        {dir + "/file", 1 << 20, 0, "0123456789", ""},
        {dir + "/empty", 0, 0, "", ""},
        {dir + "/file", 9, EFBIG, "", "is larger than 0 kB"},
        {dir + "/missing", 10, ENOENT, "", "does not exist"},
        {dir + "/link", 10, ELOOP, "", "is a symbolic link, which is not followed"},
        {dir + "/dangling", 10, ELOOP, "", "is a symbolic link"},
        {dir + "/fifo", 10, ENODEV, "", "is not a regular file"},
        {dir + "/folder", 10, EISDIR, "", "is a folder"},
        {"/dev/null", 10, ENODEV, "", "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " capped at " + std::to_string(c.limit));
        int error = -1;
        std::optional<std::string> bytes;
        ASSERT_TRUE(testenv::returnsWithoutWaitingOn(
            dir + "/fifo", [&] { bytes = plat::readRegularFile(c.path, c.limit, &error); }));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bytes.has_value(), c.error == 0);
        if (bytes) {
            EXPECT_EQ(*bytes, c.bytes);
        }
        if (c.error != 0) {
            const std::string said = plat::describeReadError(c.path, c.error, c.limit);
            EXPECT_EQ(said.rfind("\"" + c.path + "\"", 0), 0u) << said;
            EXPECT_NE(said.find(c.description), std::string::npos) << said;
        }
    }
    EXPECT_EQ(plat::describeReadError("/x", EFBIG, size_t(4) << 20), "\"/x\" is larger than 4 MB");
    EXPECT_EQ(testenv::readFile(dir + "/file"), "0123456789") << "nothing changed";
}

// The cap holds for what is read, not only for the size a file reports (files under /proc
// report none), and a descriptor opened here is left without its non-blocking flag.
TEST(FileContents, TheCapHoldsForWhatIsReadAndTheDescriptorIsAPlainOne) {
    int error = -1;
    EXPECT_FALSE(plat::readRegularFile("/proc/self/status", 100, &error));
    EXPECT_EQ(error, EFBIG);
    const std::optional<std::string> status = plat::readRegularFile("/proc/self/status", 1 << 20, &error);
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Umask:"), std::string::npos);

    const std::string dir = testenv::makeScratchDir("file-contents");
    testenv::writeFile(dir + "/file", std::string(100, 'x'));
    const int fd = plat::openRegularFile(dir + "/file", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDWR);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    std::string bytes = "kept";
    EXPECT_EQ(plat::readOpenFile(fd, 99, bytes), EFBIG);
    EXPECT_EQ(bytes, "kept");
    EXPECT_EQ(plat::readOpenFile(fd, 100, bytes), 0);
    EXPECT_EQ(bytes, std::string(100, 'x'));
    ::close(fd);
}

// The bundle may be made of links to the built one: there a link is followed when asked,
// and what it leads to is held to the same rules.
TEST(FileContents, ALinkIsFollowedOnlyWhenAsked) {
    const std::string dir = testenv::makeScratchDir("file-contents-links");
    testenv::writeFile(dir + "/file", "0123456789");
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir + "/file").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/fifo").c_str(), (dir + "/fifo-link").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()), 0);
    int error = 0;
    EXPECT_FALSE(plat::readRegularFile(dir + "/link", 10, &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_EQ(plat::readRegularFile(dir + "/link", 10, &error, plat::Links::Followed), "0123456789");
    EXPECT_FALSE(plat::readRegularFile(dir + "/link", 9, &error, plat::Links::Followed));
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(plat::readRegularFile(dir + "/fifo-link", 10, &error, plat::Links::Followed));
    EXPECT_EQ(error, ENODEV);
    EXPECT_FALSE(plat::readRegularFile(dir + "/dangling", 10, &error, plat::Links::Followed));
    EXPECT_EQ(error, ENOENT);
}

// A file written whole gets the mode its kind asks for whatever the umask, replaces what
// was there, and leaves no temporary beside it, whether flushed to the disk or not, and
// whether the file system has unnamed files or the temporary is named from the start.
TEST(FileContents, AFileWrittenWholeReplacesTheOldOneWithTheModeOfItsKind) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        const testenv::UnnamedFilesAllowed allowed(unnamed);
        const std::string dir = testenv::makeScratchDir("file-written-whole");
        struct Case {
            plat::FileAccess access;
            mode_t umask;
            mode_t mode;
        };
        const Case cases[] = {
            {plat::FileAccess::OwnerOnly, 022, 0600},     {plat::FileAccess::OwnerOnly, 0, 0600},
            {plat::FileAccess::EveryoneReads, 077, 0644}, {plat::FileAccess::EveryoneReads, 0, 0644},
            {plat::FileAccess::ByUmask, 022, 0644},       {plat::FileAccess::ByUmask, 027, 0640},
            {plat::FileAccess::ByUmask, 0, 0666},
        };
        int index = 0;
        for (const plat::Durability durability : {plat::Durability::Flushed, plat::Durability::Scratch})
            for (const Case& c : cases) {
                const std::string path = dir + "/file" + std::to_string(index++);
                testenv::writeFile(path, "old, and longer than the new content");
                const mode_t before = ::umask(c.umask);
                std::string error;
                int code = -1;
                const bool written = plat::writeFileAtomically(path, std::string("new\0bytes", 9), &error,
                                                               c.access, &code, durability);
                ::umask(before);
                ASSERT_TRUE(written) << error;
                EXPECT_EQ(code, 0);
                EXPECT_EQ(testenv::readFile(path), std::string("new\0bytes", 9));
                struct stat info {};
                ASSERT_EQ(::stat(path.c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 0777, c.mode) << path;
            }
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
            ++files;
        EXPECT_EQ(files, index) << "a temporary was left behind";
    }
}

// A write that cannot happen says why with the file concerned, leaves the old file as it
// was, and nothing beside it.
TEST(FileContents, AFailedWholeFileWriteKeepsTheOldFileAndLeavesNothing) {
    const std::string dir = testenv::makeScratchDir("file-write-fails");
    std::string error;
    int code = 0;
    EXPECT_FALSE(
        plat::writeFileAtomically(dir + "/missing/file", "x", &error, plat::FileAccess::OwnerOnly, &code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_NE(error.find(dir + "/missing"), std::string::npos) << error;

    // A folder standing where the file goes: the rename fails, the folder stays.
    ASSERT_EQ(::mkdir((dir + "/taken").c_str(), 0700), 0);
    testenv::writeFile(dir + "/taken/inside", "kept");
    EXPECT_FALSE(plat::writeFileAtomically(dir + "/taken", "x", &error, plat::FileAccess::ByUmask, &code));
    EXPECT_NE(code, 0);
    EXPECT_EQ(error.rfind("cannot replace " + dir + "/taken: ", 0), 0u) << error;
    EXPECT_EQ(testenv::readFile(dir + "/taken/inside"), "kept");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1) << "a temporary was left behind";
}

// A process that starts replacing `path` with `bytes` and is killed half-way through: by
// the kernel, when the file grows past the size it may write (SIGXFSZ).
void killedWhileReplacing(const std::string& path, const std::string& bytes, bool unnamed) {
    testenv::killedWriter(
        unnamed,
        [&] {
            const struct rlimit half = {bytes.size() / 2, bytes.size() / 2};
            ::setrlimit(RLIMIT_FSIZE, &half);
            plat::writeFileAtomically(path, bytes);
        },
        SIGXFSZ);
}

// A writer killed half-way leaves the old file and nothing beside it. Where the file system
// has no unnamed files its temporary stays, half-written, until it has lain for an hour and
// a later run removes it: a younger one may be another running copy's.
TEST(FileContents, AWriterKilledHalfWayLeavesNothingBehindOnceItsTemporaryIsOld) {
    const std::string dir = testenv::makeScratchDir("killed-writer");
    const std::string path = dir + "/Grid.json";
    testenv::writeFile(path, "old");
    const std::string bytes(1 << 20, 'n');
    killedWhileReplacing(path, bytes, true);
    EXPECT_EQ(testenv::namesIn(dir), std::vector<std::string>{"Grid.json"});
    EXPECT_EQ(testenv::readFile(path), "old");

    killedWhileReplacing(path, bytes, false);
    const std::vector<std::string> names = testenv::namesIn(dir);
    ASSERT_EQ(names.size(), 2u);
    const std::string left = dir + "/" + names[0];
    ASSERT_EQ(names[0].rfind(".Grid.json.", 0), 0u) << names[0];
    EXPECT_EQ(std::filesystem::file_size(left), bytes.size() / 2);
    const auto isGrid = [](std::string_view name) { return name == "Grid.json"; };
    plat::removeLeftoverTemporaries(dir, isGrid);
    EXPECT_TRUE(std::filesystem::exists(left)) << "a young temporary stays";
    ASSERT_TRUE(testenv::backdate(left, 7200));
    plat::removeLeftoverTemporaries(dir, [](std::string_view name) { return name == "Cookies.txt"; });
    EXPECT_TRUE(std::filesystem::exists(left)) << "another file's name";
    plat::removeLeftoverTemporaries(dir, isGrid);
    EXPECT_EQ(testenv::namesIn(dir), std::vector<std::string>{"Grid.json"});
    EXPECT_EQ(testenv::readFile(path), "old");
}

} // namespace
