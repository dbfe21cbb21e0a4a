// What stands where the grid's feed file should be: only a regular file of at most one
// answer's size is read; a link is not followed and a FIFO does not hold up the screen; a
// file that gives no feed is fetched again, however recent its date.
#include "online/grid/AppsGridNews.h"
#include "online/net/FileLib.h"
#include "tests/online/grid/ServicePeer.h"
#include "tests/support/FifoWait.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class GridFileTest : public servicepeer::ServiceTest {};

TEST_F(GridFileTest, OnlyARegularFeedFileOfAnAnswersSizeIsRead) {
    const std::string feed = R"({"friendsList": [{"friendId": "fizzbuzz", "title": "Fizz", "position": 1}]})";
    ASSERT_TRUE(std::filesystem::create_directories(documents()) ||
                std::filesystem::is_directory(documents()));
    const std::string path = AppsGridNews::dataFilePath();
    const std::string elsewhere = scope.folder() + "/feed.json";
    testenv::writeFile(elsewhere, feed);
    struct Case {
        const char* label;
        std::function<void()> make;
        size_t items;
    };
    const Case cases[] = {
        {"a file", [&] { testenv::writeFile(path, feed); }, 1},
        {"a file of 1 MiB",
         [&] { testenv::writeFile(path, feed + std::string((1 << 20) - feed.size(), ' ')); }, 1},
        {"a larger file", [&] { testenv::writeFile(path, feed + std::string(1 << 20, ' ')); }, 0},
        {"a link to a file", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0); }, 0},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(path);
        c.make();
        AppsGridNews::Items items;
        ASSERT_TRUE(testenv::returnsWithoutWaitingOn(
            path, [&] { items = AppsGridNews::sharedAppsGridNews().getGridItems(false); }));
        EXPECT_EQ(items.size(), c.items);
        restart();
    }
    EXPECT_EQ(testenv::readFile(elsewhere), feed);
}

// Only a feed with items is ever written, so a damaged one (cut off, a huge sparse file, a
// FIFO) dated today is no feed: the grid is fetched at once, as by a first launch, and the
// answer replaces it.
// A good feed of today is not fetched.
TEST_F(GridFileTest, AFeedFileThatGivesNoFeedIsFetchedAgainWhateverItsDate) {
    const std::string feed = R"({"friendsList": [{"friendId": "fizzbuzz", "title": "Fizz", "position": 1}]})";
    server.answer(servicepeer::kFeedPath, testnet::Answer::json(feed));
    ASSERT_TRUE(std::filesystem::create_directories(documents()) ||
                std::filesystem::is_directory(documents()));
    const std::string path = AppsGridNews::dataFilePath();
    struct Case {
        const char* label;
        std::function<void()> make;
        bool fetched;
    };
    const Case cases[] = {
        {"a good feed", [&] { testenv::writeFile(path, feed); }, false},
        {"a cut-off feed", [&] { testenv::writeFile(path, feed.substr(0, feed.size() / 2)); }, true},
        {"a sparse file of 2 GB", [&] { testenv::makeSparseFile(path, off_t(2) << 30); }, true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(path);
        c.make();
        ASSERT_TRUE(FileLib::touchFile(path)); // dated now, on the program's clock
        const size_t before = server.count(servicepeer::kFeedPath);
        {
            testenv::FifoWatchdog watchdog(path);
            AppsGridNews::sharedAppsGridNews().getGridItems();
            state.runFor(1.0);
            EXPECT_FALSE(watchdog.waited());
        }
        EXPECT_EQ(server.count(servicepeer::kFeedPath), before + (c.fetched ? 1 : 0));
        if (c.fetched) {
            std::optional<std::string> lastUpdate;
            for (const testnet::Received& r : server.received())
                if (r.path == servicepeer::kFeedPath)
                    lastUpdate = servicepeer::queryValue(r.query, "last_update");
            EXPECT_EQ(lastUpdate, std::optional<std::string>("0"))
                << "a damaged file is named as no feed, so a whole feed comes back";
        }
        // (Read only when it can be the answer: neither a FIFO nor 2 GB.)
        EXPECT_TRUE(std::filesystem::is_regular_file(path) &&
                    std::filesystem::file_size(path) == feed.size() && testenv::readFile(path) == feed)
            << "the answer took its place";
        EXPECT_EQ(AppsGridNews::sharedAppsGridNews().getGridItems(false).size(), 1u);
        restart();
    }
}

} // namespace
