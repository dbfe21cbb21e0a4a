// What stands where the cookie file should be: a link is neither followed nor has its
// target's mode changed, a FIFO does not hold up the first exchange, and a file far larger
// than any the program writes is not read. What the store writes back is what it held.
#include "platform/net/HTTPCookieStorage.h"
#include "tests/support/FifoWait.h"
#include "tests/support/FileBytes.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

std::vector<std::string> sortedLines(const std::vector<plat::HTTPCookie>& cookies) {
    std::vector<std::string> lines;
    for (const plat::HTTPCookie& cookie : cookies)
        lines.push_back(plat::formatCookieLine(cookie));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The backend takes one leading dot off a domain each time it reads a line, so a domain
// with more than one would lose one more at every write. A file's cookies are read once into
// the form they keep: written back after a change, and read again, they are the same.
TEST(CookieFile, WritesBackTheCookiesItHolds) {
    testnet::NetTestScope scope;
    auto& storage = plat::HTTPCookieStorage::shared();
    const std::string path = scope.folder() + "/odd.txt";
    const plat::HTTPCookie mark = *plat::parseCookieLine("mark.test\tFALSE\t/\tFALSE\t4102444800\tmark\t1");
    struct Case {
        const char* line;
        size_t held;
    };
    const Case cases[] = {
        {"..example.com\tFALSE\t/\tFALSE\t4102444800\tn\tv\n", 0},
        {"..example.com\tTRUE\t/\tFALSE\t4102444800\tn\tv\n", 0},
        {"#HttpOnly_..example.com\tFALSE\t/\tFALSE\t4102444800\tn\tv\n", 0},
        {"...\tFALSE\t/\tFALSE\t4102444800\tn\tv\n", 0},
        {"..\tTRUE\t/\tFALSE\t4102444800\tn\tv\n", 0},
        {".#HttpOnly_x\tFALSE\t/\tFALSE\t4102444800\tn\tv\n", 0},
        {".example.com\tFALSE\t/\tFALSE\t4102444800\tn\tv\n", 1},
        {"example.com\tTRUE\t/\tFALSE\t4102444800\tn\tv\n", 1},
        {"example.com..\tFALSE\t/\tFALSE\t4102444800\tn\tv\n", 1},
        {"#HttpOnly_.example.com\tTRUE\t/\tFALSE\t4102444800\tn\tv\n", 1},
        // An empty path is the backend's "/": read as one, the cookie after it replaces it
        // at once, not at the next write.
        {"example.com\tFALSE\t\tFALSE\t4102444800\tn\tv\nexample.com\tFALSE\t/\tFALSE\t4102444801\tn\tw\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testenv::writeFile(path, std::string("# Netscape HTTP Cookie File\n") + c.line);
        storage.close();
        storage.open(path);
        std::vector<plat::HTTPCookie> held = storage.cookies();
        EXPECT_EQ(held.size(), c.held);
        for (const plat::HTTPCookie& cookie : held)
            EXPECT_EQ(cookie.httpOnly, std::string(c.line).starts_with("#HttpOnly_"));
        storage.setCookie(mark);
        held.push_back(mark);
        EXPECT_EQ(sortedLines(plat::HTTPCookieStorage::cookiesInFile(testenv::readFile(path))),
                  sortedLines(held));
        storage.close();
        storage.open(path);
        EXPECT_EQ(sortedLines(storage.cookies()), sortedLines(held));
    }
    storage.close();
}

} // namespace
