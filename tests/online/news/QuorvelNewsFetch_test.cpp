/*
 * Tests getNewsFromServer, the fetch driven by the main run loop, against a local service peer.
 * Each fetch sets the fixture as delegate, sends the news request and lets the loop run, so a new
 * item's picture is fetched by a second request. The outcome is read back from the news, splash
 * and picture files in the documents directory and from the delegate's counters. Answers must be
 * taken by the same rules as the launch check's.
 */
#include "online/net/FileLib.h"
#include "online/net/NetworkActivityIndicator.h"
#include "online/news/QuorvelNews.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyValue.h"
#include "tests/online/grid/ServicePeer.h"

#include <gtest/gtest.h>

#include <filesystem>

using servicepeer::kDay;
using servicepeer::readFile;
using testnet::Answer;

namespace {

constexpr char kNewsPath[] = "/rest/v1/news/iphone/yabble/en/";
constexpr char kPicturePath[] = "/news/picture.png";

// The asynchronous fetch on the main run loop: the same answer, taken by the same rules as
// the launch check's, with the picture fetched by a second request.
class NewsFetchTest : public servicepeer::ServiceTest, public QuorvelNewsDelegate {
  protected:
    NewsFetchTest() { NetworkActivityIndicator::init(); }

    // Builds one news item whose picture URL points at the same peer. The null field shows that
    // extra keys do not get an item rejected.
    std::string item(int timestamp, const std::string& appId) const {
        return R"({"appId": ")" + appId + R"(", "timestamp": )" + std::to_string(timestamp) +
               R"(, "imageUrl": ")" + server.url(kPicturePath) + R"(", "title": "Fizz Buzz", "extra": null})";
    }

    QuorvelNews& news() { return QuorvelNews::sharedNews(); }
    // Fetches and lets both requests be answered.
    bool fetch() {
        news().setDelegate(this);
        const bool sent = news().getNewsFromServer();
        state.runFor(0.5);
        return sent;
    }
    std::string newsFile() const { return documents() + "/en.news.plist"; }
    std::string splashFile() const { return documents() + "/en.newsSplash.plist"; }
    std::string pictureFile() const { return documents() + "/newsSplashImage"; }

    void QuorvelNewsNewSplashScreenReady() override { ++ready; }
    void QuorvelNewsDidClose() override {}
    void QuorvelNewsUpdate(const std::optional<plat::PropertyValue>&) override { ++updates; }

    int ready = 0;
    int updates = 0;
};

// An item whose app opens through a handled scheme is stored without a picture request. A failing
// picture or an unusable answer stores nothing, so the next launch asks again. A server error does
// not reach QuorvelNewsUpdate at all. No case calls QuorvelNewsNewSplashScreenReady.
TEST_F(NewsFetchTest, AnswersAreTakenAsTheCheckTakesThem) {
    struct Case {
        const char* what;
        Answer news;
        Answer picture;
        size_t pictureRequests;
        bool pending;                       // splash and picture files written
        std::optional<int64_t> storedStamp; // the news file's item, when one is stored
        int updates;
    };
    const std::vector<Case> cases = {
        {"a new item", Answer::json(item(7, "fizzbuzz")), Answer::text(servicepeer::pngBytes(90, 6)), 1, true,
         7, 1},
        {"an installed application's item", Answer::json(item(3, "wobble")),
         Answer::text(servicepeer::pngBytes(1)), 0, false, 3, 1},
        {"a picture that fails", Answer::json(item(5, "fizzbuzz")), Answer::text("gone", 404), 1, false,
         std::nullopt, 1},
        {"an image URL of the wrong type", Answer::json(R"({"timestamp": 5, "imageUrl": 12})"),
         Answer::text(servicepeer::pngBytes(1)), 0, false, std::nullopt, 1},
        {"a server error", Answer::text("down", 500), Answer::text(servicepeer::pngBytes(1)), 0, false,
         std::nullopt, 0},
        {"a list instead of an item", Answer::json("[1, 2]"), Answer::text(servicepeer::pngBytes(1)), 0,
         false, std::nullopt, 1},
    };
    opener.setHandledSchemes({"wobble"});
    for (const Case& c : cases) {
        // Each case starts from no stored news and a restart, so none inherits files or state from
        // the case before.
        for (const std::string& file : {newsFile(), splashFile(), pictureFile()})
            std::filesystem::remove(file);
        restart();
        ready = updates = 0;
        // The peer's request counts grow over the whole test, so only the difference is compared.
        const size_t picturesBefore = server.count(kPicturePath);
        server.answer(kNewsPath, c.news);
        server.answer(kPicturePath, c.picture);

        ASSERT_TRUE(fetch()) << c.what;
        EXPECT_EQ(server.count(kPicturePath) - picturesBefore, c.pictureRequests) << c.what;
        EXPECT_EQ(std::filesystem::exists(splashFile()), c.pending) << c.what;
        EXPECT_EQ(std::filesystem::exists(pictureFile()), c.pending) << c.what;
        EXPECT_EQ(news().splashScreenUpdated(), c.pending) << c.what;
        EXPECT_EQ(updates, c.updates) << c.what;
        EXPECT_EQ(ready, 0) << c.what << ": the delegate is not told of a new item";
        const std::optional<plat::PropertyValue> stored = plat::readPropertyListFile(newsFile());
        EXPECT_EQ(stored.has_value(), c.storedStamp.has_value()) << c.what;
        if (stored && c.storedStamp) {
            EXPECT_EQ(QuorvelNews::getTimestampFromDict(stored), *c.storedStamp) << c.what;
        }
        if (c.pending) {
            EXPECT_EQ(readFile(pictureFile()), servicepeer::pngBytes(90, 6));
        }
    }
}

// A fetched item is pending like a checked one: shown at the next start. A later answer of
// the same version fetches no picture and restarts the three days; an empty one pauses.
TEST_F(NewsFetchTest, AFetchedItemIsPendingAndLaterAnswersKeepTheClock) {
    server.answer(kNewsPath, Answer::json(item(7, "fizzbuzz")));
    server.answer(kPicturePath, Answer::text(servicepeer::pngBytes(90, 6)));
    ASSERT_TRUE(fetch());
    ASSERT_TRUE(news().lastNewsDictionary());
    restart();
    EXPECT_TRUE(news().hasPendingNewsToShow());

    // One day later, still inside the three days, the fetch goes out anyway. The item's timestamp
    // is unchanged at 7, so no second picture is requested. The news file's date is renewed, with
    // one second of slack allowed.
    state.runFor(kDay);
    const double before = plat::now();
    ASSERT_TRUE(fetch());
    EXPECT_EQ(server.count(kPicturePath), 1u);
    const std::optional<double> renewed = FileLib::getFileModificationDate(newsFile());
    ASSERT_TRUE(renewed);
    EXPECT_GE(*renewed, before - 1.0) << "the three days start again";

    // An empty answer writes "{}" as the news file, which starts the pause, and leaves the pending
    // splash in place.
    server.answer(kNewsPath, Answer::json(""));
    ASSERT_TRUE(fetch());
    EXPECT_EQ(readFile(newsFile()), "{}");
    EXPECT_TRUE(std::filesystem::exists(splashFile())) << "the pending item stays";
}

// With the base address variable unset for this scope, getNewsFromServer reports nothing sent and
// the peer receives no request.
TEST_F(NewsFetchTest, WithoutABaseAddressNothingIsSent) {
    testenv::ScopedEnv none("JIBBERLOO_SERVICE_BASE_URL", std::nullopt);
    EXPECT_FALSE(fetch());
    EXPECT_TRUE(server.received().empty());
}

} // namespace
