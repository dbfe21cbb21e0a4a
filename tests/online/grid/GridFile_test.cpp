// What stands where the grid's feed file should be: only a regular file of at most one
// answer's size is read; a link is not followed and a FIFO does not hold up the screen.
#include "online/grid/AppsGridNews.h"
#include "tests/online/grid/ServicePeer.h"
#include "tests/support/FifoWait.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace
