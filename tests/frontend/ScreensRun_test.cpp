// The screens that show more than fits, in headless runs of the program against the maker's
// service played on loopback: the grid of 200 applications, scrolled by a drag that begins
// on an icon and keeping the screen's picture in a touched row; a news item whose long
// description scrolls by drag and wheel; news in Arabic and Chinese in their own letters
// and order; the about page scrolled to its end by the wheel, showing whole lines, and
// closed by Escape. Checked through the PNG frames (kept in $JIBBERLOO_SHOTS when set, to
// look at) and the addresses the run opened.
#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace programtest;
using testnet::Answer;

namespace {

constexpr char kGridFeedPath[] = "/rest/yabblers/v1/iPhone/";
constexpr char kPhoneNewsPath[] = "/rest/v1/news/iphone/yabble/en/";

// The icons of row r of the grid are all of colour r % 7.
const plat::Rgba kRowColours[] = {{220, 40, 40, 255},  {40, 200, 40, 255},  {40, 60, 220, 255},
                                  {230, 200, 30, 255}, {200, 40, 200, 255}, {30, 200, 210, 255},
                                  {240, 130, 20, 255}};

// The program against the test's service, with the settings file and the folders in `dir`.
Finished runAgainst(const std::string& dir, const testnet::TestServer& service, const std::string& script,
                    const std::string& until, const std::vector<std::string>& extra = {}) {
    writeText(dir + "/settings.json", R"({"service": {"base_url": ")" + service.url("") + R"("}})");
    writeText(dir + "/script.json", script);
    const std::string mic = dir + "/mic.wav";
    EXPECT_EQ(std::system(("sox -n -r 11025 -c 1 -b 16 '" + mic + "' trim 0 10").c_str()), 0);
    std::vector<std::string> args{"--headless",
                                  "--documents",
                                  dir + "/Documents",
                                  "--mic",
                                  mic,
                                  "--frames",
                                  dir + "/frames",
                                  "--script",
                                  dir + "/script.json",
                                  "--seed",
                                  "7",
                                  "--until",
                                  until};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    return wait(spawn(programPath(), args, out, err,
                      {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "LC_ALL=en_US.UTF-8"}),
                out, err);
}

int differingPixels(const plat::Image& a, const plat::Image& b, int left, int top, int width, int height) {
    int count = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            count += !closeTo(a.rgba(x, y), b.rgba(x, y), 4);
    return count;
}

TEST(ScreensRun, TheGridScrollsByADragFromAnIconAndATouchedRowKeepsTheScreensPicture) {
    const std::string dir = testenv::makeScratchDir("grid-run"), frames = dir + "/frames";
    testnet::TestServer service;
    for (int r = 0; r < 7; ++r)
        service.answer("/icons/" + std::to_string(r) + ".png",
                       Answer::text(solidPng(kRowColours[r], 57, 57)));
    service.answer("/buttons/grid.png", Answer::text(solidPng({250, 160, 0, 255}, 60, 60)));
    std::string items;
    for (int i = 0; i < 200; ++i) {
        const std::string name = i == 0 ? "jibberloo" : "app" + std::to_string(i);
        items += std::string(i ? "," : "") + R"({"friendId": ")" + name + R"(", "position": )" +
                 std::to_string(i + 1) + R"(, "title": "App )" + std::to_string(i) +
                 R"(", "storeUrl": "http://store.example/)" + name + R"(", "iconUrl": ")" +
                 service.url("/icons/" + std::to_string(i / 3 % 7) + ".png") + R"(", "price": 0)" +
                 (i == 0 ? R"(, "gridButtonUrl": ")" + service.url("/buttons/grid.png") + "\"" : "") + "}";
    }
    service.answer(kGridFeedPath, Answer::json(R"({"friendsList": [)" + items + "]}"));
    // The grid button; a touch on row 1 beside its icons (on a title); a drag that begins
    // on row 3's middle icon; a tap on an icon.
    const Finished run = runAgainst(dir, service, R"({ "events": [
        { "at": 1.5, "tap": [290, 30] },
        { "at": 3.0, "touch": { "phase": "began", "point": [160, 220] } },
        { "at": 3.3, "touch": { "phase": "ended", "point": [160, 220] } },
        { "at": 4.0, "drag": [[160, 380], [160, 60]], "duration": 0.5 },
        { "at": 5.5, "tap": [160, 240] } ] })",
                                    "6.2");
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    keepShots(frames, {{3.1, "grid-touched"}, {5.0, "grid-scrolled"}});

    const auto before = frameAt(frames, 2.9), touched = frameAt(frames, 3.1), lifted = frameAt(frames, 3.5),
               scrolled = frameAt(frames, 5.0);
    ASSERT_TRUE(before && touched && lifted && scrolled);
    // Row 1 (142...238) above its icons: the screen's picture, neither before nor after white.
    for (const auto* shot : {touched.get(), lifted.get()}) {
        EXPECT_EQ(differingPixels(*before, *shot, 0, 143, 320, 7), 0)
            << "the row keeps the picture behind it";
        EXPECT_FALSE(closeTo(shot->rgba(105, 146), {255, 255, 255, 255}));
    }
    // Row 0's icons (colour 0) at the top before; rows further down after the drag.
    EXPECT_TRUE(closeTo(before->rgba(160, 80), kRowColours[0]));
    EXPECT_FALSE(closeTo(scrolled->rgba(160, 80), kRowColours[0])) << "the grid scrolled";
    EXPECT_GT(differingPixels(*before, *scrolled, 0, 50, 320, 420), 20000);
    // The drag opened nothing; the tap afterwards opened the icon under it.
    const std::string opened = readText(frames + "/opened-urls.txt");
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 1) << opened;
    EXPECT_EQ(opened.rfind("http://store.example/app", 0), 0u) << opened;
}

// The maker's service with an empty grid and one news item with a picture; and a Documents
// folder in `dir` whose older item was read days ago, so that the run checks again and shows
// the new one.
void serveNewsItem(testnet::TestServer& service, const std::string& dir, const std::string& title,
                   const std::string& description) {
    service.answer(kGridFeedPath, Answer::json(R"({"friendsList": []})"));
    service.answer("/news/picture.png", Answer::text(solidPng({0, 200, 200, 255}, 120, 60)));
    service.answer(kPhoneNewsPath, Answer::json(R"({"appId": "fizzbuzz", "timestamp": 7, "imageUrl": ")" +
                                                service.url("/news/picture.png") + R"(", "title": ")" +
                                                title + R"(", "description": ")" + description +
                                                R"(", "url": "https://store.example/fizz"})"));
    const std::string documents = dir + "/Documents";
    std::filesystem::create_directories(documents);
    ASSERT_TRUE(plat::writePropertyListFileAtomically(
        documents + "/en.news.plist",
        plat::PropertyValue(plat::PropertyValue::Dictionary{{"timestamp", 1}})));
    std::filesystem::last_write_time(documents + "/en.news.plist",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(96));
}

TEST(ScreensRun, ALongNewsDescriptionScrollsByDragAndByTheWheel) {
    const std::string dir = testenv::makeScratchDir("news-run"), frames = dir + "/frames";
    testnet::TestServer service;
    std::string description;
    for (int i = 1; i <= 30; ++i)
        description +=
            "Paragraph " + std::to_string(i) + " of the news: the bacteria have learnt a new song.\\n";
    description += "The end.";
    serveNewsItem(service, dir, "Fizz Buzz", description);
    const Finished run = runAgainst(dir, service, R"({ "events": [
        { "at": 1.0, "drag": [[160, 390], [160, 240]], "duration": 0.4 },
        { "at": 2.0, "wheel": { "point": [160, 300], "down": 100 } } ] })",
                                    "3.0");
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    keepShots(frames, {{0.8, "news-long"}, {1.8, "news-dragged"}, {2.5, "news-end"}});

    const auto shown = frameAt(frames, 0.8), dragged = frameAt(frames, 1.8), end = frameAt(frames, 2.5);
    ASSERT_TRUE(shown && dragged && end);
    // The description (208...408) moved; the title above it stayed.
    EXPECT_EQ(differingPixels(*shown, *dragged, 20, 172, 280, 28), 0) << "the title";
    EXPECT_GT(differingPixels(*shown, *dragged, 20, 210, 280, 196), 1000) << "the description scrolled";
    EXPECT_GT(differingPixels(*dragged, *end, 20, 210, 280, 196), 1000) << "the wheel scrolled it on";
    // At the end: a wheel that turns further moves nothing more, and the dialog is still up.
    EXPECT_EQ(differingPixels(*end, *frameAt(frames, 2.9), 20, 172, 280, 236), 0);
    EXPECT_GT(colourPatch(*end, 20, 20, 280, 140,
                          [](plat::Rgba p) {
                              return closeTo(p, {0, 200, 200, 255});
                          })
                  .count,
              280 * 140 / 2)
        << "the news picture";
}

// The words of a band of rows: runs of columns that differ from `blank` (the same dialog with
// no text there), parted by at least three columns that do not.
std::vector<std::pair<int, int>> wordColumns(const plat::Image& shot, const plat::Image& blank, int top,
                                             int height) {
    std::vector<std::pair<int, int>> words;
    int lastInk = -100;
    for (int x = 0; x < shot.width(); ++x) {
        bool ink = false;
        for (int y = top; y < top + height && !ink; ++y)
            ink = !closeTo(shot.rgba(x, y), blank.rgba(x, y), 40);
        if (!ink) continue;
        if (x - lastInk > 3) words.push_back({x, x});
        words.back().second = x;
        lastInk = x;
    }
    return words;
}

// A news item in the user's script, drawn in its own letters (the text layer's tests check
// the shapes and joins themselves) and in its own order: the Arabic description's first word,
// the long one, stands at the right.
TEST(ScreensRun, NewsInArabicAndChineseIsDrawnInItsOwnScriptAndOrder) {
    struct Case {
        const char* name;
        const char* title;
        const char* description;
    };
    const Case cases[] = {
        {"news-arabic", "\\u0623\\u062e\\u0628\\u0627\\u0631",
         "\\u0627\\u0644\\u0628\\u0643\\u062a\\u064a\\u0631\\u064a\\u0627 \\u063a\\u0646\\u062a"},
        {"news-chinese", "\\u65b0\\u95fb", "\\u7d30\\u83cc\\u5b78\\u6703\\u4e86\\u4e00\\u9996\\u65b0\\u6b4c"},
        {"news-blank", "-", "\\u00a0"}};
    std::map<std::string, plat::ImageRef> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testenv::makeScratchDir(c.name), frames = dir + "/frames";
        testnet::TestServer service;
        serveNewsItem(service, dir, c.title, c.description);
        const Finished run = runAgainst(dir, service, R"({ "events": [] })", "1.0");
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        ASSERT_EQ(run.status, 0) << run.err;
        keepShots(frames, {{0.8, c.name}});
        shown[c.name] = frameAt(frames, 0.8);
        ASSERT_TRUE(shown[c.name]);
    }
    // The description's line (208...240).
    const plat::Image& blank = *shown["news-blank"];
    const auto arabic = wordColumns(*shown["news-arabic"], blank, 208, 32);
    ASSERT_EQ(arabic.size(), 2u);
    EXPECT_GT(arabic.back().second - arabic.back().first, arabic.front().second - arabic.front().first + 8)
        << "the first word, the long one, at the right";
    const auto chinese = wordColumns(*shown["news-chinese"], blank, 208, 32);
    ASSERT_FALSE(chinese.empty());
    EXPECT_GT(chinese.back().second - chinese.front().first, 100) << "nine characters side by side";
}

// The page's text colour (a pale green) in a band of rows.
int pageInk(const plat::Image& shot, int top, int height) {
    return colourPatch(shot, 20, top, 280, height, [](plat::Rgba p) { return p.g > 200 && p.r > 190; }).count;
}

TEST(ScreensRun, TheAboutPageScrollsToItsEndByTheWheelShowsWholeLinesAndClosesOnEscape) {
    const std::string dir = testenv::makeScratchDir("about-wheel"), frames = dir + "/frames";
    testnet::TestServer service;
    const Finished run = runAgainst(dir, service, R"({ "events": [
        { "at": 0.5, "tap": [230, 30] },
        { "at": 1.5, "wheel": { "point": [160, 300], "down": 4 } },
        { "at": 2.5, "wheel": { "point": [160, 300], "down": 50 } },
        { "at": 3.5, "key": "escape" } ] })",
                                    "4.0");
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    keepShots(frames, {{1.0, "about-top"}, {2.0, "about-wheel"}, {3.0, "about-end"}});

    const auto top = frameAt(frames, 1.0), wheeled = frameAt(frames, 2.0), end = frameAt(frames, 3.0),
               closed = frameAt(frames, 3.8);
    ASSERT_TRUE(top && wheeled && end && closed);
    EXPECT_GT(headingInk(*top), 100) << "the page's heading";
    EXPECT_LT(headingInk(*wheeled), 20) << "scrolled away by the wheel";
    // The web view ends at 460: wherever the page stands, the rows just above its edge hold
    // no part of a cut line (a whole line ends at least a few rows above it).
    for (const auto* shot : {top.get(), wheeled.get(), end.get()})
        EXPECT_EQ(pageInk(*shot, 457, 3), 0);
    EXPECT_GT(pageInk(*end, 300, 150), 200) << "the last paragraph";
    EXPECT_LT(headingInk(*closed), 20);
    EXPECT_GT(redShare(*closed, 0, 0, 320, 400), 0.5) << "closed by Escape: the blood shows again";
    EXPECT_LT(redShare(*end, 0, 0, 320, 400), 0.2);
}

} // namespace
