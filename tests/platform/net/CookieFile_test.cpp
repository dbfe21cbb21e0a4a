// What stands where the cookie file should be: a link is neither followed nor has its
// target's mode changed, a FIFO does not hold up the first exchange, and a file far larger
// than any the program writes is not read.
#include "platform/net/HTTPCookieStorage.h"
#include "tests/support/FifoWait.h"
#include "tests/support/FileBytes.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kLine[] = "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tkept\t1\n";

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(CookieFile, OnlyARegularFileIsReadAndNarrowed) {
    testnet::NetTestScope scope;
    auto& storage = plat::HTTPCookieStorage::shared();
    const std::string dir = scope.folder();
    const std::string theirs = dir + "/someone-elses.txt";
    testenv::writeFile(theirs, std::string("# Netscape HTTP Cookie File\n") + kLine);
    ::chmod(theirs.c_str(), 0644);
    ASSERT_EQ(::symlink(theirs.c_str(), (dir + "/link.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo.txt").c_str(), 0644), 0);
    std::string huge = "# Netscape HTTP Cookie File\n";
    while (huge.size() <= plat::HTTPCookieStorage::kLargestFile)
        huge += kLine;
    testenv::writeFile(dir + "/huge.txt", huge);
    ::chmod((dir + "/huge.txt").c_str(), 0600);
    testenv::writeFile(dir + "/wide.txt", std::string("# Netscape HTTP Cookie File\n") + kLine);
    ::chmod((dir + "/wide.txt").c_str(), 0644);

    struct Case {
        const char* name;
        size_t cookies;
        mode_t mode; // of the path itself afterwards
    };
    const Case cases[] = {
        {"/link.txt", 0, 0777},
        {"/fifo.txt", 0, 0644},
        {"/huge.txt", 0, 0600},
        {"/wide.txt", 1, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + c.name;
        storage.close();
        ASSERT_TRUE(testenv::returnsWithoutWaitingOn(dir + "/fifo.txt", [&] { storage.open(path); }));
        EXPECT_EQ(storage.cookies().size(), c.cookies);
        EXPECT_EQ(modeOf(path), c.mode);
    }
    EXPECT_EQ(modeOf(theirs), 0644u) << "the link's target keeps its mode";
    EXPECT_EQ(testenv::readFile(dir + "/huge.txt"), huge);
    storage.close();
}

} // namespace
