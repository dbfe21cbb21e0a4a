// Whole-program runs over the settings file as a user meets it: a setting mended while the
// program runs counts at its next use, and without a service's setting no address an
// earlier run stored for it is asked and no news item it kept is shown.
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace programtest;
using testnet::Answer;

namespace {

// The headless program in `dir` playing `script` until `until` seconds of its time, with a
// silent microphone and the views it shows listed in `dir`/views.txt.
Finished runHeadless(const std::string& dir, const std::string& script, const std::string& until) {
    const std::string mic = dir + "/mic.wav";
    EXPECT_TRUE(silentMic(mic, 10));
    writeText(dir + "/script.json", script);
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    return wait(spawn(programPath(),
                      {"--headless", "--documents", dir + "/Documents", "--mic", mic, "--views",
                       dir + "/views.txt", "--script", dir + "/script.json", "--until", until},
                      out, err, {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "LC_ALL=en_US.UTF-8"}),
                out, err);
}

// Puts `text` in place of `path` at once, as an editor saves: a reader meets the old file
// or the new one, never half of it.
void replaceFile(const std::string& path, const std::string& text) {
    writeText(path + ".new", text);
    std::filesystem::rename(path + ".new", path);
}

// The video site's settings with `key` as the developer key (its hosts are never asked
// here), and the house-ad server.
std::string videoSiteSettings(const std::string& key, const std::string& houseAds) {
    return R"({"youtube": {"login_host": "127.0.0.1:9", "upload_host": "127.0.0.1:9", "developer_key": ")" +
           key + R"("}, "ads": {"house": {"url": ")" + houseAds + R"("}}})";
}

// The user picks the video site, meets the alert naming a malformed developer key and mends
// the key in the file while the program runs. The mended file lands while the house-ad
// server is asked after the program became active again (the program's clock waits for
// that answer), so at the same moment of every run; the next pick opens the form.
TEST(SettingsRun, ASettingMendedWhileTheProgramRunsCountsAtItsNextUse) {
    const std::string dir = testenv::makeScratchDir("settings-mended");
    const std::string settings = dir + "/settings.json";
    testnet::TestServer house;
    std::atomic<int> asked{0};
    // Asked twice at the launch (as the screen starts and as the application becomes
    // active), then once when it is active again.
    house.answer("/ads/house", [&](const testnet::Received&) {
        if (++asked == 3)
            replaceFile(settings, videoSiteSettings(std::string(98, 'k'), house.url("/ads/house")));
        return Answer::json("{}");
    });
    writeText(settings, videoSiteSettings(std::string(97, 'k'), house.url("/ads/house")));
    const Finished run = runHeadless(dir, R"({ "events": [
        { "at": 0.5, "tap": [30, 30], "comment": "record" },
        { "at": 2.5, "tap": [30, 30], "comment": "stop" },
        { "at": 3.0, "tap": [160, 282], "comment": "Upload to YouTube" },
        { "at": 4.5, "key": "return", "comment": "OK on the alert" },
        { "at": 5.0, "app": "resignActive" },
        { "at": 5.5, "app": "becomeActive" },
        { "at": 6.5, "tap": [160, 282], "comment": "Upload to YouTube again" } ] })",
                                     "8.5");
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(asked.load(), 3);

    const ViewsFile views(dir + "/views.txt");
    const std::vector<std::string> first = textsOf(within(views.at(4.0), "AlertView"));
    ASSERT_EQ(first.size(), 3u) << "the title, the message and OK";
    EXPECT_EQ(first[1], "The video site is not set up: \"youtube.developer_key\" is no developer key (98 "
                        "characters: letters a-z and A-Z, digits, \"-\" and \"_\"). Set it in the settings "
                        "file \"~/settings.json\".");
    EXPECT_TRUE(within(views.at(6.0), "AlertView").empty()) << "answered";
    EXPECT_TRUE(within(views.at(8.0), "AlertView").empty()) << "the mended key is used";
    EXPECT_FALSE(within(views.at(8.0), "YouTubeUpload").empty()) << "the form";
}

// An earlier run with settings stored the grid's feed, which names a house-ad server, the
// grid button's picture and an icon. Runs without those settings ask none of them; a run
// with only the house-ad server set asks that server and no stored one; a run with only the
// maker's service set uses the stored grid (its button's picture) but asks no house ads.
TEST(SettingsRun, WithoutItsSettingNoAddressAnEarlierRunStoredIsAsked) {
    testnet::TestServer peer;
    for (const char* path : {"/buttons/grid.png", "/icons/fizz.png", "/icons/buzz.png"})
        peer.answer(path, Answer::text(solidPng({10, 200, 30, 255}, 57, 57)));
    const std::string ad = R"({"ad": [{"actionURL": "https://ads.example/go", "imageURL": ")" +
                           peer.url("/ads/banner.png") + R"("}]})";
    for (const char* path : {"/stored/ad", "/set/ad"})
        peer.answer(path, Answer::json(ad));
    peer.answer("/ads/banner.png", Answer::text(solidPng({200, 10, 30, 255}, 320, 50)));
    const std::string feed =
        R"({"friendsList": [{"friendId": "fizz", "title": "Fizz", "position": 1, "iconUrl": ")" +
        peer.url("/icons/fizz.png") + R"(", "gridButtonUrl": ")" + peer.url("/buttons/grid.png") +
        R"("}, {"friendId": "buzz", "title": "Buzz", "position": 2, "iconUrl": ")" +
        peer.url("/icons/buzz.png") + R"("}], "adProviderPriority": ["quorvel:)" + peer.url("/stored/ad") +
        R"("]})";

    struct Case {
        const char* label;
        std::optional<std::string> settings; // none: moved away
        std::vector<std::string> asked;      // of the stored and set addresses, in no order
    };
    const Case cases[] = {
        {"no settings file", std::nullopt, {}},
        {"a settings file that is not JSON", R"({"service": {"base_url": ")" + peer.url("") + "\"},", {}},
        {"only the house-ad server",
         R"({"ads.house.url": ")" + peer.url("/set/ad") + "\"}",
         {"/set/ad", "/ads/banner.png"}},
        {"only the maker's service",
         R"({"service.base_url": ")" + peer.url("") + "\"}",
         {"/buttons/grid.png", "/rest/v1/news/iphone/yabble/en/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string dir = testenv::makeScratchDir("settings-stored");
        std::filesystem::create_directories(dir + "/Documents");
        writeText(dir + "/Documents/Grid.json", feed);
        if (c.settings) writeText(dir + "/settings.json", *c.settings);
        const size_t before = peer.received().size();
        const Finished run = runHeadless(dir, R"({ "events": [] })", "3");
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<testnet::Received> received = peer.received();
        std::vector<std::string> asked;
        for (size_t i = before; i < received.size(); ++i)
            if (std::find(asked.begin(), asked.end(), received[i].path) == asked.end())
                asked.push_back(received[i].path);
        std::vector<std::string> expected = c.asked;
        std::sort(asked.begin(), asked.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(readText(dir + "/Documents/Grid.json"), feed) << "kept for when the setting comes back";
    }
}

// Whether the news dialog showed at any moment of a run.
bool showedNews(const ViewsFile& views) {
    for (const auto& [frame, listing] : views.all())
        if (!within(listing, "QuorvelNewsView").empty()) return true;
    return false;
}

// A run with the maker's service keeps a news item for the next (the first run with a
// language shows none). Runs without the setting, or with a settings file that is not
// JSON, show no news dialog and leave the item kept; the run with the setting back shows
// it, as the grid is used again.
TEST(SettingsRun, WithoutItsSettingTheNewsAnEarlierRunKeptIsNotShown) {
    testnet::TestServer peer;
    peer.answer("/news/picture.png", Answer::text(solidPng({0, 200, 200, 255}, 120, 60)));
    peer.answer("/rest/v1/news/iphone/yabble/en/",
                Answer::json(R"({"appId": "fizzbuzz", "timestamp": 7, "imageUrl": ")" +
                             peer.url("/news/picture.png") +
                             R"(", "title": "Fizz Buzz", "description": "Counts for you", "okButtonText": )"
                             R"("Get it now", "url": "https://store.example/fizz"})"));
    const std::string dir = testenv::makeScratchDir("settings-news");
    const std::string settings = dir + "/settings.json", splash = dir + "/Documents/en.newsSplash.plist";
    const std::string service = R"({"service": {"base_url": ")" + peer.url("") + R"("}})";
    struct Run {
        const char* label;
        std::optional<std::string> settings; // none: moved away
        bool shown;
    };
    const Run runs[] = {
        {"the first run with the setting", service, false},
        {"no settings file", std::nullopt, false},
        {"a settings file that is not JSON", R"({"service": {"base_url": ")" + peer.url("") + "\"},", false},
        {"the setting back", service, true},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.label);
        std::filesystem::remove(settings);
        if (r.settings) writeText(settings, *r.settings);
        const Finished run = runHeadless(dir, R"({ "events": [] })", "2");
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        ASSERT_EQ(run.status, 0) << run.err;
        const ViewsFile views(dir + "/views.txt");
        ASSERT_FALSE(views.all().empty());
        EXPECT_EQ(showedNews(views), r.shown);
        ASSERT_TRUE(std::filesystem::exists(splash)) << "kept for when it may show";
        if (r.shown) {
            EXPECT_EQ(textsOf(within(views.at(1.0), "QuorvelNewsView")),
                      (std::vector<std::string>{"Fizz Buzz", "Counts for you", "Close", "Get it now"}));
        }
    }
    EXPECT_EQ(peer.count("/rest/v1/news/iphone/yabble/en/"), 1u) << "one check in three days";
}

} // namespace
