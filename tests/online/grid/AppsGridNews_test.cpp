/*
 * Tests the shared AppsGridNews instance against a loopback server on virtual time. GridTest
 * serves three icons, a grid button image and a feed before each test body runs, and counts the
 * loaded notifications it observes. Each test drives the grid through getGridItems,
 * getGridItemButtonImage or getGridImage, then calls state.runFor so that requests already started
 * get their answers. It then checks the requests the server counted, the files under documents(),
 * and the items and settings read back. A read that is not followed by runFor sees only what was
 * cached before the call.
 */
#include "online/grid/AppsGridNews.h"
#include "online/grid/URLCacheFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/online/grid/ServicePeer.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

using servicepeer::kDay;
using servicepeer::kFeedPath;
using servicepeer::queryValue;
using servicepeer::readFile;
using testnet::Answer;

namespace {

// Takes the server, virtual clock, documents folder and recording URL opener from ServiceTest, and
// acts as the grid's delegate so that tests can time the icon notice.
class GridTest : public servicepeer::ServiceTest, public AppsGridNewsDelegate {
  protected:
    // The answers are registered here, so the very first getGridItems finds every image and the
    // feed; a test that needs another answer calls server.answer again for that path, which
    // replaces the answer.
    GridTest() {
        server.answer("/icons/fizz57.png", Answer::text(servicepeer::pngBytes(10)));
        server.answer("/icons/wobble57.png", Answer::text(servicepeer::pngBytes(20)));
        server.answer("/icons/jib57.png", Answer::text(servicepeer::pngBytes(30)));
        // The second argument makes this image 8 pixels square, which tells it apart from the
        // 4-pixel icons when the first test checks the button width.
        server.answer("/buttons/grid60.png", Answer::text(servicepeer::pngBytes(40, 8)));
        // feed() embeds server.url(...) for each image, so the feed points back at this same
        // loopback server.
        server.answer(kFeedPath, Answer::json(feed()));
    }

    // Three applications (this one among them), an entry without an id, and the settings.
    std::string feed() const {
        // The entry without a friendId is expected to be dropped. "jibberloo" matches the appname
        // the grid sends, so that entry becomes this app's item and sorts first at position -100
        // even though the feed gives it 5. A price of 0 counts as free and 0.99 does not. The
        // giftUrl keeps %25, %d, %s and %@ so the gift-link test can show that these pass through
        // as text.
        return R"({"friendsList": [
  {"friendId": "fizzbuzz", "position": 2, "title": "Fizz", "description": "Fizz Buzz Deluxe",
   "storeUrl": "http://store.example/app?id=123&mt=8", "iconUrl": ")" +
               server.url("/icons/fizz57.png") + R"(", "price": 0.99},
  {"friendId": "jibberloo", "position": 5, "title": "Jib", "storeUrl": "http://store.example/jib?ID=456",
   "iconUrl": ")" +
               server.url("/icons/jib57.png") + R"(", "gridButtonUrl": ")" +
               server.url("/buttons/grid60.png") +
               R"(", "price": 0},
  {"title": "no id", "position": -500},
  {"friendId": "wobble", "position": 1, "title": "Wobble", "iconUrl": ")" +
               server.url("/icons/wobble57.png") + R"(", "price": -1}],
 "adProviderPriority": ["iAd", "house"], "fbl": "http://social.example/like",
 "giftUrl": "http://store.example/gift?app=%@&note=100%25%d%s%@", "useAppCircle": "TRUE", "ip": "192.0.2.1"})";
    }

    // Always fetches the shared instance anew, because restart() resets it and a reference held
    // across a restart would not name the new one.
    AppsGridNews& grid() { return AppsGridNews::sharedAppsGridNews(); }
    size_t feedRequests() const { return server.count(kFeedPath); }
    // Walks every received request and keeps the query of the last feed request, so the result is
    // an empty string when the feed was never asked for.
    std::string lastFeedQuery() const {
        std::string query;
        for (const testnet::Received& r : server.received())
            if (r.path == kFeedPath) query = r.query;
        return query;
    }
    // Reads the grid as the main screen does, and lets a request it starts be answered.
    AppsGridNews::Items read() {
        AppsGridNews::Items items = grid().getGridItems();
        state.runFor(0.5);
        return items;
    }

    // Records the virtual time of each notice so the first test can check the 1.0 s delay exactly.
    void gridIconIsAvailable() override { iconNotices.push_back(state.now()); }

    // "?" stands for an item without a title, which the showable-entries test expects for the
    // entry whose title is null.
    std::vector<std::string> titles(const AppsGridNews::Items& items) {
        std::vector<std::string> result;
        for (const auto& item : items)
            result.push_back(item->title().value_or("?"));
        return result;
    }

    std::vector<double> iconNotices;
    int loadedNotices = 0;
    // The token lives as long as the fixture, so every kGridHasBeenLoadedNotification posted
    // during a test is counted.
    plat::NotificationCenter::Token observer = plat::NotificationCenter::defaultCenter().addObserver(
        kGridHasBeenLoadedNotification, [this](const plat::Notification&) { ++loadedNotices; });
};

// First launch: the button image is missing and asked for, the feed is fetched with the
// device parameters, cached, read into sorted items, and every image lands in the cache
// under the SHA-1 of its URL; the delegate hears of the button 1.0 s after it arrived.
TEST_F(GridTest, TheFirstFeedIsFetchedReadIntoItemsAndItsImagesCached) {
    // The delegate is set before the button is asked for, so the delayed notice reaches this
    // fixture.
    grid().setDelegate(this);
    // Nothing is cached yet, so the call returns null and starts the feed fetch.
    EXPECT_EQ(grid().getGridItemButtonImage(), nullptr);
    EXPECT_EQ(loadedNotices, 0) << "no notice while the first request is under way";
    // The notice is measured from this instant. After 0.5 + 0.4 = 0.9 s there is no notice yet; at
    // 1.1 s there is one, stamped exactly answered + 1.0.
    const double answered = state.now();
    state.runFor(0.5);
    ASSERT_EQ(feedRequests(), 1u);
    const std::string query = lastFeedQuery();
    EXPECT_EQ(queryValue(query, "appname"), "jibberloo");
    EXPECT_EQ(queryValue(query, "last_update"), "0");
    EXPECT_EQ(queryValue(query, "ut"), "0");
    EXPECT_EQ(queryValue(query, "iapu"), "0");
    EXPECT_EQ(queryValue(query, "v"), "1.0");
    // The device id is expected to be 40 characters long.
    EXPECT_EQ(queryValue(query, "did").value_or("").size(), 40u);
    EXPECT_TRUE(queryValue(query, "model") && queryValue(query, "os"));
    // Position 0 means the query begins with the version, so the device parameters come before the
    // grid's own ones.
    EXPECT_EQ(query.find("v="), 0u) << "device parameters first";

    // The cached file holds the served text byte for byte.
    EXPECT_EQ(readFile(documents() + "/Grid.json"), feed());
    EXPECT_EQ(loadedNotices, 1);
    for (const char* path :
         {"/icons/fizz57.png", "/icons/wobble57.png", "/icons/jib57.png", "/buttons/grid60.png"})
        EXPECT_EQ(server.count(path), 1u) << path;

    const AppsGridNews::Items items = grid().getGridItems(false);
    // Jib is this app (-100), then Wobble (1), then Fizz (2). The entry without an id, despite its
    // position of -500, does not appear.
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Jib", "Wobble", "Fizz"}));
    EXPECT_EQ(items[0]->positionInGrid(), -100);
    EXPECT_TRUE(items[0]->giftIconEnabled() && items[0]->isThisAppItem());
    EXPECT_FALSE(items[2]->giftIconEnabled());
    EXPECT_EQ(items[2]->getLongAppTitle(), "Fizz Buzz Deluxe");
    // Wobble has no description, so its long title falls back to the short title.
    EXPECT_EQ(items[1]->getLongAppTitle(), "Wobble");
    EXPECT_FALSE(items[2]->isFreeApp());
    EXPECT_TRUE(items[0]->isFreeApp());
    EXPECT_EQ(grid().adProvidersList(), plat::PropertyValue(plat::PropertyValue::Array{"iAd", "house"}));
    EXPECT_EQ(grid().fbLikeLink(), "http://social.example/like");
    EXPECT_TRUE(grid().appCircleEnabled());
    EXPECT_EQ(grid().my_WAN_IP(), "192.0.2.1");

    state.runFor(0.4);
    EXPECT_TRUE(iconNotices.empty());
    state.runFor(0.2);
    ASSERT_EQ(iconNotices.size(), 1u);
    EXPECT_DOUBLE_EQ(iconNotices[0], answered + 1.0);
    const plat::ImageRef button = grid().getGridItemButtonImage();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), 8);
    // Fetching the images does not cause another feed request.
    EXPECT_EQ(feedRequests(), 1u);

    // The cache folder must hold exactly the four images under their URL-derived names; both lists
    // are sorted so that directory order does not matter.
    std::vector<std::string> cached;
    for (const auto& entry : std::filesystem::directory_iterator(documents() + "/GridCache"))
        cached.push_back(entry.path().filename());
    std::sort(cached.begin(), cached.end());
    std::vector<std::string> expected;
    for (const char* path :
         {"/icons/fizz57.png", "/icons/wobble57.png", "/icons/jib57.png", "/buttons/grid60.png"})
        expected.push_back(URLCacheFolder::fileNameForURL(server.url(path)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cached, expected);
}

// The cache lives a day on the program's clock; however often the grid is read, at most
// one request goes out a minute, failed ones included; a failure keeps the cache.
TEST_F(GridTest, TheFeedIsRefetchedAfterADayAndAtMostOnceAMinute) {
    grid().getGridItems();
    state.runFor(1.0);
    ASSERT_EQ(feedRequests(), 1u);
    const std::string kept = readFile(documents() + "/Grid.json");

    // Three hours in, the cache is still fresh, so the two reads below each post a notice but send
    // no request.
    state.runFor(3 * 3600.0);
    loadedNotices = 0;
    EXPECT_EQ(grid().getGridItems().size(), 3u);
    EXPECT_EQ(grid().getGridItems().size(), 3u);
    EXPECT_EQ(feedRequests(), 1u) << "a cache of three hours is fresh";
    EXPECT_EQ(loadedNotices, 2) << "every read tells that the grid is there";

    // From here on the feed fails with status 500, so only the cached copy can supply items.
    server.answer(kFeedPath, Answer::text("overloaded", 500));
    // Two days make the cache stale, so the next read sends request 2.
    state.runFor(2 * kDay);
    read();
    // This read comes 0.5 + 29 = 29.5 s after request 2, inside the minute, so nothing is sent.
    state.runFor(29.0);
    read();
    EXPECT_EQ(feedRequests(), 2u) << "nothing within a minute of the failed request";
    EXPECT_EQ(readFile(documents() + "/Grid.json"), kept);
    // The read below comes 0.5 + 29 + 0.5 + 30 = 60 s after request 2, so exactly one minute is
    // enough to allow request 3. Its items still come from the kept cache.
    state.runFor(30.0);
    EXPECT_EQ(read().size(), 3u);
    EXPECT_EQ(feedRequests(), 3u);
}

// "Grid.json" is what a new run starts from.
TEST_F(GridTest, TheCachedFeedSurvivesARestart) {
    grid().getGridItems();
    state.runFor(1.0);
    // The restart drops the in-memory state, and the feed answer is made to fail, so the items
    // below can come only from Grid.json on disk.
    restart();
    server.answer(kFeedPath, Answer::text("down", 503));
    const AppsGridNews::Items items = AppsGridNews::sharedAppsGridNews().getGridItems();
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Jib", "Wobble", "Fizz"}));
    // The file is about a second old on the program's clock, so no request is sent after the
    // restart.
    EXPECT_EQ(feedRequests(), 1u) << "still fresh after the restart";
    // The button image comes from the cache folder written by the first run.
    EXPECT_NE(AppsGridNews::sharedAppsGridNews().getGridItemButtonImage(), nullptr);
    EXPECT_EQ(AppsGridNews::sharedAppsGridNews().adProvidersList(),
              plat::PropertyValue(plat::PropertyValue::Array{"iAd", "house"}));
}

// An answer that is not a usable feed leaves the last good one, its items and settings.
TEST_F(GridTest, ABrokenFeedKeepsTheLastGoodOne) {
    // One good fetch first; its file, items and fbl are what every case below must leave in place.
    grid().getGridItems();
    state.runFor(1.0);
    const std::string kept = readFile(documents() + "/Grid.json");
    struct Case {
        const char* what;
        Answer answer;
    };
    const std::vector<Case> cases = {
        {"truncated JSON", Answer::json(R"({"friendsList": [{"friendId": "fizzbuzz", "tit)")},
        {"not JSON", Answer::text("<html>maintenance</html>")},
        {"a list where an object belongs", Answer::json(R"([{"friendId": "fizzbuzz"}])")},
        {"friendsList of the wrong type", Answer::json(R"({"friendsList": "none today"})")},
        {"entries of the wrong type", Answer::json(R"({"friendsList": [1, "two", null]})")},
        {"no friendsList", Answer::json(R"({"fbl": "http://social.example/other"})")},
        {"not UTF-8", Answer::json("{\"friendsList\": [], \"fbl\": \"caf\xe9\"}")},
        {"an empty answer", Answer::json("")},
        {"a server error", Answer::json(R"({"friendsList": []})", 500)},
        {"a cut-off transfer", Answer::closeMidBody(R"({"friendsList": [)", 400)},
        {"entries of the wrong types", Answer::json(R"({"friendsList": [{"friendId": "wt1", "title": 7,
                                                     "iconUrl": ["x"]}]})")},
        {"an id of the wrong type",
         Answer::json(
             R"({"friendsList": [{"friendId": 5, "title": "Five", "iconUrl": "http://a.example/5.png"}]})")},
        {"entries with nothing to show", Answer::json(R"({"friendsList": [{"friendId": "blank"},
                                                       {"friendId": "empty", "title": "", "iconUrl": ""}]})")},
        {"an empty list", Answer::json(R"({"friendsList": [], "fbl": "http://social.example/other"})")},
    };
    // Each case waits two days so the cache is stale and the one-minute limit has long passed.
    // Exactly one request therefore goes out per case, whatever the previous case did.
    for (const Case& c : cases) {
        server.answer(kFeedPath, c.answer);
        const size_t before = feedRequests();
        state.runFor(2 * kDay);
        grid().getGridItems();
        state.runFor(1.0);
        // The request count proves the bad answer was actually received before the checks that
        // nothing changed.
        EXPECT_EQ(feedRequests(), before + 1) << c.what;
        EXPECT_EQ(readFile(documents() + "/Grid.json"), kept) << c.what;
        EXPECT_EQ(titles(grid().getGridItems(false)), (std::vector<std::string>{"Jib", "Wobble", "Fizz"}))
            << c.what;
        EXPECT_EQ(grid().fbLikeLink(), "http://social.example/like") << c.what;
    }
}

// A feed with entries the grid can show replaces the stored one; its entries that cannot
// be shown (values of the wrong kind, nothing to show) are left out rather than shown as
// blank cells.
TEST_F(GridTest, AFeedWithShowableEntriesIsTakenWithoutItsBrokenOnes) {
    // A good feed is fetched first, so the replacement below has something to replace.
    grid().getGridItems();
    state.runFor(1.0);
    const std::string icon = server.url("/icons/fizz57.png");
    // wt1 has values of the wrong kind, the entry with an empty id and the entry whose iconUrl is
    // a number are expected to be left out. "Named only" has a title but no icon, and "pictured"
    // has an icon but a null title; both are kept. Ordered by position, the titles are Ok, Named
    // only and ?.
    const std::string fresh = R"({"friendsList": [{"friendId": "wt1", "title": 7, "iconUrl": ["x"]},
        {"friendId": "ok", "position": 1, "title": "Ok", "iconUrl": ")" +
                              icon + R"("}, {"friendId": "named", "position": 2, "title": "Named only"},
        {"friendId": "pictured", "position": 3, "title": null, "iconUrl": ")" +
                              icon + R"("}, {"friendId": "", "title": "No id"}, {"friendId": "iconless",
        "title": "Wrong icon", "iconUrl": 57}], "fbl": "http://social.example/fresh"})";
    server.answer(kFeedPath, Answer::json(fresh));
    state.runFor(2 * kDay);
    grid().getGridItems();
    state.runFor(1.0);
    // The whole served text is stored, broken entries included; only the items read from it are
    // filtered.
    EXPECT_EQ(readFile(documents() + "/Grid.json"), fresh);
    const AppsGridNews::Items items = grid().getGridItems(false);
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Ok", "Named only", "?"}));
    EXPECT_EQ(grid().fbLikeLink(), "http://social.example/fresh");
}

// Only pictures are cached: an answer that is no picture the decoder takes (an error page
// sent as 200, JSON, a picture over the decode limit, more bytes than an image may bring)
// is dropped, and an entry that fails to decode when read (cut off, or cached by an older
// run) is dropped then; either way the next look asks the server again, and a good
// answer shows at last.
TEST_F(GridTest, OnlyPicturesAreCachedAndAnEntryThatFailsIsFetchedAgain) {
    const std::string path = "/icons/fizz57.png", url = server.url(path), cache = documents() + "/GridCache";
    // Routes the finished request to the shared grid's iconLoadCallback, which decides whether the
    // bytes are kept; the call itself returns only an image that is already cached.
    auto askForIcon = [&] {
        return AppsGridNews::getGridImage(
            url, [](AsyncHttpRequest& done) { AppsGridNews::sharedAppsGridNews().iconLoadCallback(done); });
    };
    // A 32-pixel picture, so the final width check shows this answer and not an earlier one.
    const std::string good = servicepeer::pngBytes(10, 32);
    std::string overLimit = good; // its header claims 5000x5000 pixels
    // Offsets 16 and 20 hold the big-endian width and height in a PNG header. Writing 0x00001388
    // (5000) into both leaves the file intact but far too large to decode.
    for (size_t at : {16u, 20u})
        overLimit[at] = 0, overLimit[at + 1] = 0, overLimit[at + 2] = char(0x13),
        overLimit[at + 3] = char(0x88);
    // The total is larger than kGridImageByteLimit by good.size(). The content type is set to
    // image/png so that only the size can cause the answer to be refused.
    Answer tooLong = Answer::text(good + std::string(AppsGridNews::kGridImageByteLimit, '\0'));
    tooLong.contentType = "image/png";
    const struct {
        const char* what;
        Answer answer;
        // Only the cut-off picture is written when it arrives; it is dropped later, when a read
        // fails to decode it.
        bool kept; // until it is read
    } cases[] = {
        {"an error page sent as 200", Answer::text("<html><body>try again later</body></html>"), false},
        {"a JSON answer", Answer::json(R"({"error": "no such icon"})"), false},
        {"a picture over the decode limit", Answer::text(overLimit), false},
        {"more bytes than an image may bring", tooLong, false},
        {"a picture cut off", Answer::text(good.substr(0, good.size() - 20)), true},
    };
    // Each case makes two asks. The first sends a request (before + 1); the second finds nothing
    // to show, whether the answer was never written or was dropped on reading, so it sends another
    // request (before + 2).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer(path, c.answer);
        const size_t before = server.count(path);
        EXPECT_EQ(askForIcon(), nullptr);
        state.runFor(0.5);
        EXPECT_EQ(server.count(path), before + 1);
        EXPECT_EQ(URLCacheFolder::contains(cache, url), c.kept);
        EXPECT_EQ(askForIcon(), nullptr) << "nothing to show";
        state.runFor(0.5);
        EXPECT_EQ(server.count(path), before + 2) << "asked again";
    }
    server.answer(path, Answer::text(good));
    // The first ask returns null and fetches. The later call with a null callback only reads the
    // cache, where the good picture now is.
    EXPECT_EQ(askForIcon(), nullptr);
    state.runFor(0.5);
    const plat::ImageRef shown = AppsGridNews::getGridImage(url, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width(), 32);

    // Bytes an older run kept without looking.
    URLCacheFolder::write(cache, url, "<html>gone</html>");
    const size_t before = server.count(path);
    // The read fails to decode the planted bytes, drops them and fetches again; afterwards the
    // good picture is shown.
    EXPECT_EQ(askForIcon(), nullptr);
    state.runFor(0.5);
    EXPECT_EQ(server.count(path), before + 1);
    EXPECT_NE(AppsGridNews::getGridImage(url, nullptr), nullptr);
}

// The grid button's image is announced only when a picture was kept.
TEST_F(GridTest, AGridButtonAnswerThatIsNoPictureIsNotAnnounced) {
    server.answer("/buttons/grid60.png", Answer::text("<html>maintenance</html>"));
    grid().setDelegate(this);
    EXPECT_EQ(grid().getGridItemButtonImage(), nullptr);
    // Three seconds is longer than the 1.0 s notice delay, so a notice would have arrived by now
    // if one were coming.
    state.runFor(3.0);
    EXPECT_EQ(server.count("/buttons/grid60.png"), 1u);
    EXPECT_TRUE(iconNotices.empty());
    // The refused answer was not cached, so this read asks the server again.
    EXPECT_EQ(grid().getGridItemButtonImage(), nullptr);
    state.runFor(3.0);
    EXPECT_EQ(server.count("/buttons/grid60.png"), 2u) << "asked again";
    EXPECT_TRUE(iconNotices.empty());
}

// Image URLs never name a path: whatever their last component, the files are written
// inside the cache folder, under the SHA-1 of the URL, and a link planted there is
// replaced rather than followed.
TEST_F(GridTest, ImageURLsWriteOnlyInsideTheCacheFolder) {
    // A file outside the documents folder that no image write may reach.
    const std::string outside = scope.folder() + "/victim";
    std::ofstream(outside) << "precious";
    // One URL climbs out with literal ".." segments and the other with encoded slashes; the server
    // answers both spellings, so a request succeeds however its path arrives.
    const std::string dotted = server.url("/icons/../../x");
    const std::string escaped = server.url("/icons/..%2F..%2Fescaped");
    const std::string linked = server.url("/icons/linked.png");
    server.answer("/x", Answer::text(servicepeer::pngBytes(1)));
    server.answer("/icons/..%2F..%2Fescaped", Answer::text(servicepeer::pngBytes(2)));
    server.answer("/icons/../../escaped", Answer::text(servicepeer::pngBytes(2)));
    server.answer("/icons/linked.png", Answer::text(servicepeer::pngBytes(3)));
    // Entry c has a bare absolute path as its iconUrl, so no file should come of it.
    server.answer(kFeedPath,
                  Answer::json(R"({"friendsList": [{"friendId": "a", "iconUrl": ")" + dotted + R"("},
        {"friendId": "b", "iconUrl": ")" +
                               escaped + R"("}, {"friendId": "c", "iconUrl": "/etc/absolute"},
        {"friendId": "d", "iconUrl": ")" +
                               linked + R"("}]})"));
    const std::string cache = documents() + "/GridCache";
    std::filesystem::create_directories(cache);
    // A link is planted at exactly the name the cache gives the linked URL, pointing at the
    // outside file.
    std::filesystem::create_symlink(outside, cache + "/" + URLCacheFolder::fileNameForURL(linked));

    grid().getGridItems();
    state.runFor(1.0);

    EXPECT_EQ(readFile(outside), "precious");
    for (const std::string& stray : {scope.folder() + "/x", documents() + "/x", scope.folder() + "/escaped",
                                     documents() + "/escaped", documents() + "/absolute"})
        EXPECT_FALSE(std::filesystem::exists(stray)) << stray;
    // Every cache name is expected to be 40 lowercase hexadecimal characters, whatever the URL's
    // path said.
    const std::regex sha1("[0-9a-f]{40}");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), sha1)) << entry.path();
        // A regular file that is not a link shows that the planted link was replaced rather than
        // written through.
        EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink()) << entry.path();
        ++files;
    }
    // Three files, for the dotted, escaped and linked URLs; the absolute path adds none.
    EXPECT_EQ(files, 3u);
    for (const std::string& url : {dotted, escaped, linked})
        EXPECT_NE(AppsGridNews::getGridImage(url, nullptr), nullptr) << url;
}

// Usage time: a failed report is sent again as it was, a success clears both counters,
// and the stored counters hold whole seconds.
TEST_F(GridTest, UsageTimeIsReportedAgainAfterAFailureAndClearedBySuccess) {
    server.answer(kFeedPath, Answer::text("down", 500));
    // Usage time is counted from here: 100.4 s pass before the read below.
    grid().resetUsageTimeStartTime();
    state.runFor(100.4);
    grid().getGridItems();
    state.runFor(1.0);
    // The report sends whole seconds, so 100.4 becomes 100.
    EXPECT_EQ(queryValue(lastFeedQuery(), "ut"), "100");
    // The unreported 100.4 s move into the previous counter, and the current counter restarts from
    // zero.
    EXPECT_NEAR(grid().usageTimePrevious(), 100.4, 1e-6);
    EXPECT_DOUBLE_EQ(grid().usageTimeCurrent(), 0.0);
    EXPECT_EQ(plat::UserDefaults::standard().objectForKey("g_put"), plat::PropertyValue(100));

    state.runFor(89.0);
    // The current counter has run 1.0 + 89 = 90 s since the failed report, which is what gets
    // stored.
    grid().updateUsageTime(true);
    EXPECT_EQ(plat::UserDefaults::standard().objectForKey("g_cut"), plat::PropertyValue(90));
    grid().getGridItems();
    state.runFor(1.0);
    // The 90 s since the first report exceed the minute, so a request goes out, but it sends the
    // stored 100 and not 190.
    EXPECT_EQ(queryValue(lastFeedQuery(), "ut"), "100") << "the failed report again";

    server.answer(kFeedPath, Answer::json(feed()));
    // Another 61 s pass, and this time the feed answers.
    state.runFor(60.0);
    grid().getGridItems();
    state.runFor(1.0);
    EXPECT_EQ(queryValue(lastFeedQuery(), "ut"), "100");
    // After a successful report, both the in-memory counters and the stored ones are zero.
    EXPECT_EQ(grid().usageTimePrevious(), 0.0);
    EXPECT_EQ(grid().usageTimeCurrent(), 0.0);
    EXPECT_EQ(plat::UserDefaults::standard().integerForKey("g_cut"), 0);
    EXPECT_EQ(plat::UserDefaults::standard().integerForKey("g_put"), 0);
}

// Without a configured service nothing is fetched, and the grid simply has nothing.
TEST_F(GridTest, WithoutABaseAddressNothingIsFetched) {
    // The base address is unset only for the life of this object, so the grid has no service to
    // ask.
    testenv::ScopedEnv none("JIBBERLOO_SERVICE_BASE_URL", std::nullopt);
    EXPECT_EQ(grid().getGridItemButtonImage(), nullptr);
    EXPECT_TRUE(grid().getGridItems().empty());
    // Two days pass, which would make any cache stale, and still no request goes out.
    state.runFor(2 * kDay);
    EXPECT_TRUE(grid().getGridItems().empty());
    EXPECT_FALSE(grid().adProvidersList());
    // The server received nothing at all, images included.
    EXPECT_TRUE(server.received().empty());
}

// The gift link: the store id after the first "id=" (any case) up to "&", put into the
// feed's template as text: the template's other '%' signs are not directives.
TEST_F(GridTest, TheGiftLinkPutsTheStoreIdIntoTheTemplateAsText) {
    // Loads the feed, whose giftUrl is the template used below.
    grid().getGridItems();
    state.runFor(1.0);
    struct Case {
        const char* storeUrl;
        std::optional<std::string> link;
    };
    const std::string prefix = "http://store.example/gift?app=";
    // The id is taken from after "id=" (matched in either case) up to the next '&' or the end of
    // the URL. A URL without "id=" gives no link.
    const std::vector<Case> cases = {
        {"http://store.example/app?id=123&mt=8", prefix + "123&note=100%25%d%s%@"},
        {"http://store.example/app?ID=456", prefix + "456&note=100%25%d%s%@"},
        {"http://store.example/app?name=x", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each item is built from a device URL alone, so the gift link depends only on the store
        // URL set next and on the loaded template.
        auto item = AppsGridItem::initWithAppDeviceUrl("fizzbuzz://");
        item->setAppStoreURL(c.storeUrl);
        EXPECT_EQ(item->appStoreGiftLink(), c.link) << c.storeUrl;
        // Opening returns whether there was a link, and the recording opener shows that only the
        // two links were opened.
        EXPECT_EQ(item->openAppStoreGiftUrl(), c.link.has_value()) << c.storeUrl;
    }
    EXPECT_EQ(opener.opened(),
              (std::vector<std::string>{prefix + "123&note=100%25%d%s%@", prefix + "456&note=100%25%d%s%@"}));
}

// An application counts as installed when the desktop has a handler for its scheme.
TEST_F(GridTest, InstalledMeansTheSchemeHasAHandler) {
    // Only the fizzbuzz scheme has a handler on this desktop.
    opener.setHandledSchemes({"fizzbuzz"});
    EXPECT_TRUE(AppsGridItem::initWithAppDeviceUrl("fizzbuzz://")->isAppInstalled());
    EXPECT_FALSE(AppsGridItem::initWithAppDeviceUrl("wobble://")->isAppInstalled());
    // An item without a device URL never counts as installed.
    EXPECT_FALSE(AppsGridItem::initWithAppDeviceUrl(std::nullopt)->isAppInstalled());
    EXPECT_FALSE(AppsGridItem::initWithAppDeviceUrl("fizzbuzz://")->openAppDeviceUrl())
        << "only web and mail links are opened";
}

// Checks retinaImageUrl without the fixture. Icons turn 57 into 114 and buttons turn 60 into 120,
// and only in the last path component: "5757" becomes "114114", so every occurrence there is
// replaced. A last component without the key, or a key of the other kind, is left as it is.
TEST(GridRetinaRewrite, OnlyTheKeyInTheLastComponentChanges) {
    struct Case {
        const char* url;
        bool icon;
        const char* rewritten;
    };
    for (const Case& c : std::vector<Case>{
             {"http://a.example/57/icon57.png", true, "http://a.example/57/icon114.png"},
             {"http://a.example/60/button60.png", false, "http://a.example/60/button120.png"},
             {"http://a.example//x/icon.png", true, "http://a.example//x/icon.png"},
             {"http://a.example/i/5757.png", true, "http://a.example/i/114114.png"},
             {"http://a.example/i/icon57.png", false, "http://a.example/i/icon57.png"},
         })
        EXPECT_EQ(AppsGridNews::retinaImageUrl(c.url, c.icon), c.rewritten) << c.url;
    // With a screen scale of 1, getRetinaImageUrl returns the URL unchanged.
    EXPECT_EQ(AppsGridNews::getRetinaImageUrl("http://a.example/icon57.png", true),
              "http://a.example/icon57.png")
        << "screens here have scale 1";
}

} // namespace
