#include "online/net/FileLib.h"
#include "online/net/NetworkActivityIndicator.h"
#include "online/news/QuorvelNews.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/ui/Application.h"
#include "tests/online/grid/ServicePeer.h"
#include "tests/support/FifoWait.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>

using servicepeer::kDay;
using servicepeer::queryValue;
using servicepeer::readFile;
using testnet::Answer;

namespace {

constexpr char kNewsPath[] = "/rest/v1/news/iphone/yabble/en/";
constexpr char kPicturePath[] = "/news/picture.png";

class NewsTest : public servicepeer::ServiceTest, public QuorvelNewsDelegate {
  protected:
    NewsTest() {
        NetworkActivityIndicator::init();
        server.answer(kPicturePath, Answer::text(servicepeer::pngBytes(90, 6)));
        server.answer(kNewsPath, Answer::json(item(7, "fizzbuzz")));
    }

    std::string item(int timestamp, const std::string& appId) const {
        return R"({"appId": ")" + appId + R"(", "timestamp": )" + std::to_string(timestamp) +
               R"(, "imageUrl": ")" + server.url(kPicturePath) +
               R"(", "title": "Fizz Buzz", "description": "Counts for you", "url": "https://store.example/fizz",
                 "extra": null})";
    }

    QuorvelNews& news() { return QuorvelNews::sharedNews(); }
    // A launch: the check with no delegate, then the main screen becomes the delegate.
    void launch() {
        news().checkForNewsIfNeeded(nullptr);
        news().setDelegate(this);
        state.runFor(0.1);
    }
    // The asynchronous fetch, with both its requests answered.
    bool fetch() {
        news().setDelegate(this);
        const bool sent = news().getNewsFromServer();
        state.runFor(0.5);
        return sent;
    }
    size_t newsRequests() const { return server.count(kNewsPath); }
    std::string newsFile() const { return documents() + "/en.news.plist"; }
    std::string splashFile() const { return documents() + "/en.newsSplash.plist"; }
    std::string pictureFile() const { return documents() + "/newsSplashImage"; }

    void QuorvelNewsNewSplashScreenReady() override { ++ready; }
    void QuorvelNewsDidClose() override { ++closed; }
    void QuorvelNewsUpdate(const std::optional<plat::PropertyValue>& news) override {
        updates.push_back(news);
        updateOnMainThread = updateOnMainThread && std::this_thread::get_id() == testThread;
    }

    int ready = 0;
    int closed = 0;
    std::vector<std::optional<plat::PropertyValue>> updates;
    bool updateOnMainThread = true;
    const std::thread::id testThread = std::this_thread::get_id();
};

// One check in three days, on the program's clock: the first stores the item as pending
// with its picture, later ones within three days ask nothing, and an answer with the same
// version only restarts the three days.
TEST_F(NewsTest, NewsIsFetchedAtMostOnceInThreeDays) {
    launch();
    ASSERT_EQ(newsRequests(), 1u);
    const std::string query = server.received().front().query;
    EXPECT_EQ(query.rfind("appname=Jibberloo&last_update=0&v=", 0), 0u) << query;
    EXPECT_EQ(queryValue(query, "did").value_or("").size(), 40u);
    EXPECT_EQ(server.count(kPicturePath), 1u);
    EXPECT_TRUE(std::filesystem::exists(splashFile()));
    EXPECT_EQ(readFile(documents() + "/newsSplashImage"), servicepeer::pngBytes(90, 6));
    EXPECT_EQ(ready, 1) << "arrived within 10 s of the check";
    EXPECT_FALSE(news().hasPendingNewsToShow()) << "the first run with a language shows nothing";

    for (const double day : {1.0, 2.9}) {
        restart();
        state.runFor(day * kDay - state.now() + servicepeer::kStart);
        launch();
        EXPECT_EQ(newsRequests(), 1u) << "day " << day;
    }
    restart();
    state.runFor(3.01 * kDay - state.now() + servicepeer::kStart);
    launch();
    EXPECT_EQ(newsRequests(), 2u);
    EXPECT_EQ(server.count(kPicturePath), 1u) << "same version: no picture";
    restart();
    state.runFor(2 * kDay);
    launch();
    EXPECT_EQ(newsRequests(), 2u) << "the same version restarted the three days";
}

// A pending item is handed out once: at the next start it is shown (not within the first
// half second closable), and closing it deletes it for good.
TEST_F(NewsTest, APendingItemIsShownOnceAtTheNextStart) {
    launch();
    restart();
    EXPECT_TRUE(news().hasPendingNewsToShow());
    ASSERT_TRUE(news().newsDictionary());
    news().setDelegate(this);
    news().showPendingNews(nullptr);
    const QuorvelNewsDialogContent& shown = news().dialogContent();
    EXPECT_EQ(shown.title, "Fizz Buzz");
    EXPECT_EQ(shown.description, "Counts for you");
    EXPECT_EQ(shown.okButtonText, "More info");
    EXPECT_EQ(shown.closeButtonText, "Close");
    ASSERT_NE(shown.picture, nullptr);
    EXPECT_EQ(shown.picture->width(), 6);

    state.runFor(0.3);
    news().closeDialog();
    EXPECT_EQ(closed, 0) << "too soon";
    state.runFor(0.3);
    news().openNewsUrl();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://store.example/fizz"}));
    EXPECT_FALSE(std::filesystem::exists(splashFile()));
    EXPECT_FALSE(news().hasPendingNewsToShow());
    restart();
    EXPECT_FALSE(news().hasPendingNewsToShow());
}

// An item whose application is installed is taken silently; a pending item whose
// application was installed since is not shown, and stays.
TEST_F(NewsTest, ItemsOfInstalledApplicationsAreNeverShown) {
    opener.setHandledSchemes({"wobble"});
    server.answer(kNewsPath, Answer::json(item(3, "wobble")));
    launch();
    EXPECT_EQ(server.count(kPicturePath), 0u);
    EXPECT_FALSE(std::filesystem::exists(splashFile()));
    const auto stored = plat::readPropertyListFile(newsFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(QuorvelNews::getTimestampFromDict(stored), 3);

    restart();
    state.runFor(4 * kDay);
    server.answer(kNewsPath, Answer::json(item(9, "fizzbuzz")));
    launch();
    ASSERT_TRUE(std::filesystem::exists(splashFile()));
    restart();
    opener.setHandledSchemes({"wobble", "fizzbuzz"});
    EXPECT_FALSE(news().hasPendingNewsToShow());
    EXPECT_TRUE(std::filesystem::exists(splashFile()));
}

// Failures store nothing, so the next launch asks again; an answer that is no item stores
// nothing either; an empty answer starts a three-day pause.
TEST_F(NewsTest, FailuresStoreNothingAndTheNextLaunchAsksAgain) {
    struct Case {
        const char* what;
        Answer news;
        Answer picture;
        bool paused;
    };
    const std::vector<Case> cases = {
        {"a server error", Answer::text("down", 500), Answer::text(servicepeer::pngBytes(1)), false},
        {"a picture that fails", Answer::json(item(5, "fizzbuzz")), Answer::text("gone", 404), false},
        {"a list instead of an item", Answer::json("[1, 2]"), Answer::text(servicepeer::pngBytes(1)), false},
        {"an image URL of the wrong type", Answer::json(R"({"timestamp": 5, "imageUrl": 12})"),
         Answer::text(servicepeer::pngBytes(1)), false},
        {"an empty answer", Answer::json(""), Answer::text(servicepeer::pngBytes(1)), true},
        {"an answer that is not JSON", Answer::text("<html>"), Answer::text(servicepeer::pngBytes(1)), false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(newsFile());
        restart();
        server.answer(kNewsPath, c.news);
        server.answer(kPicturePath, c.picture);
        state.runFor(kDay);
        launch();
        EXPECT_FALSE(std::filesystem::exists(splashFile())) << c.what;
        EXPECT_EQ(std::filesystem::exists(newsFile()), c.paused) << c.what;
        if (c.paused) {
            EXPECT_EQ(readFile(newsFile()), "{}") << c.what;
        }
        const size_t asked = newsRequests();
        restart();
        state.runFor(60.0);
        launch();
        EXPECT_EQ(newsRequests(), asked + (c.paused ? 0 : 1)) << c.what;
    }
}

// The delegate is read only on the main thread: the answer reaches it there, and the
// spinner the news thread switches on is shown only when the main loop has run.
TEST_F(NewsTest, TheNewsThreadTellsTheMainThreadAndTouchesNoScreenState) {
    std::atomic<bool> spinnerWhileFetching{true};
    std::atomic<bool> asked{false};
    server.answer(kNewsPath, [&](const testnet::Received&) {
        spinnerWhileFetching = plat::Application::sharedApplication().isNetworkActivityIndicatorVisible();
        asked = true;
        return Answer::json(item(7, "fizzbuzz"));
    });
    news().checkForNewsIfNeeded(this);
    while (!asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.runFor(0.1);
    EXPECT_FALSE(spinnerWhileFetching) << "switched on the news thread";
    EXPECT_FALSE(plat::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updateOnMainThread);
    ASSERT_TRUE(updates[0]);
    EXPECT_EQ(QuorvelNews::getTimestampFromDict(updates[0]), 7);
    EXPECT_EQ(ready, 1);
}

// Without a configured service no check is made.
TEST_F(NewsTest, WithoutABaseAddressNoCheckIsMade) {
    testenv::ScopedEnv none("JIBBERLOO_SERVICE_BASE_URL", std::nullopt);
    launch();
    EXPECT_FALSE(news().isChecking());
    EXPECT_TRUE(server.received().empty());
    EXPECT_FALSE(news().hasPendingNewsToShow());
}

// The asynchronous fetch on the main run loop takes an answer by the check's rules, fetches
// a new item's picture with a second request, and leaves the delegate untold of it.
TEST_F(NewsTest, TheAsynchronousFetchTakesAnswersAsTheCheckDoes) {
    struct Case {
        const char* what;
        Answer news;
        Answer picture;
        size_t pictureRequests;
        bool pending;                       // splash and picture files written
        std::optional<int64_t> storedStamp; // the news file's item, when one is stored
        size_t updates;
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
        for (const std::string& file : {newsFile(), splashFile(), pictureFile()})
            std::filesystem::remove(file);
        restart();
        ready = 0;
        updates.clear();
        const size_t picturesBefore = server.count(kPicturePath);
        server.answer(kNewsPath, c.news);
        server.answer(kPicturePath, c.picture);

        ASSERT_TRUE(fetch()) << c.what;
        EXPECT_EQ(server.count(kPicturePath) - picturesBefore, c.pictureRequests) << c.what;
        EXPECT_EQ(std::filesystem::exists(splashFile()), c.pending) << c.what;
        EXPECT_EQ(std::filesystem::exists(pictureFile()), c.pending) << c.what;
        EXPECT_EQ(news().splashScreenUpdated(), c.pending) << c.what;
        EXPECT_EQ(updates.size(), c.updates) << c.what;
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
// the same version fetches no picture and restarts the three days; an empty one pauses;
// without a service address nothing is sent.
TEST_F(NewsTest, AFetchedItemIsPendingAndLaterAnswersKeepTheClock) {
    ASSERT_TRUE(fetch());
    ASSERT_TRUE(news().lastNewsDictionary());
    restart();
    EXPECT_TRUE(news().hasPendingNewsToShow());

    state.runFor(kDay);
    const double before = plat::now();
    ASSERT_TRUE(fetch());
    EXPECT_EQ(server.count(kPicturePath), 1u);
    const std::optional<double> renewed = FileLib::getFileModificationDate(newsFile());
    ASSERT_TRUE(renewed);
    EXPECT_GE(*renewed, before - 1.0) << "the three days start again";

    server.answer(kNewsPath, Answer::json(""));
    ASSERT_TRUE(fetch());
    EXPECT_EQ(readFile(newsFile()), "{}");
    EXPECT_TRUE(std::filesystem::exists(splashFile())) << "the pending item stays";

    const size_t asked = server.received().size();
    testenv::ScopedEnv none("JIBBERLOO_SERVICE_BASE_URL", std::nullopt);
    EXPECT_FALSE(fetch());
    EXPECT_EQ(server.received().size(), asked);
}

// The news file's date holds off a check only while the file reads: a damaged one dated
// today (cut off, a huge sparse file, a FIFO) is no news file, so the launch asks and the
// answer takes its place, after which the three days hold again. A good one is not asked.
TEST_F(NewsTest, ADamagedNewsFileIsNoReasonToWait) {
    const std::string stored = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>timestamp</key><integer>7</integer></dict></plist>
)";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool asked;
        std::optional<Answer> answer = {}; // none: the fixture's own, one item of timestamp 7
    };
    const std::vector<Case> cases = {
        {"a good file", [&] { testenv::writeFile(newsFile(), stored); }, false},
        {"a cut-off file", [&] { testenv::writeFile(newsFile(), stored.substr(0, stored.size() / 2)); },
         true},
        {"a sparse file of 2 GB", [&] { testenv::makeSparseFile(newsFile(), off_t(2) << 30); }, true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(newsFile().c_str(), 0600), 0); }, true},
        {"a FIFO, then an empty answer", [&] { ASSERT_EQ(::mkfifo(newsFile().c_str(), 0600), 0); }, true,
         Answer::json("")},
    };
    std::filesystem::create_directories(documents());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(newsFile());
        std::filesystem::remove(splashFile());
        restart();
        c.make();
        ASSERT_TRUE(FileLib::touchFile(newsFile())); // dated now, on the program's clock
        server.answer(kNewsPath, c.answer.value_or(Answer::json(item(7, "fizzbuzz"))));
        const size_t before = newsRequests();
        {
            testenv::FifoWatchdog watchdog(newsFile());
            launch();
            EXPECT_FALSE(watchdog.waited());
        }
        EXPECT_EQ(newsRequests(), before + (c.asked ? 1 : 0));
        if (c.asked) {
            std::optional<std::string> lastUpdate;
            for (const testnet::Received& r : server.received())
                if (r.path == kNewsPath) lastUpdate = queryValue(r.query, "last_update");
            EXPECT_EQ(lastUpdate, std::optional<std::string>("0"))
                << "a damaged file is named as no news, so the whole news comes back";
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(newsFile()) &&
                    std::filesystem::file_size(newsFile()) < 4096)
            << "the answer took its place";
        restart();
        state.runFor(60.0);
        launch();
        EXPECT_EQ(newsRequests(), before + (c.asked ? 1 : 0)) << "the three days hold again";
    }
}

} // namespace
