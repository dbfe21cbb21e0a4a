// The whole program in one headless run on virtual time, every service it talks to played
// on loopback: a news item read at the start, a phrase said and repeated, the toys, a take
// recorded and replayed (its loudspeaker waking late), its video saved, mailed and
// uploaded to the video site after a refused login, a second take shared on the social
// network through its login and permission pages, a third take left to run to its limit
// under its countdown, the grid of the maker's applications, a house ad, the about page,
// the application sent away and brought back, and its end. Checked through the speaker
// file, the PNG frames, the run's listing of the views on show (texts and pictures), what
// each peer received and the files the run left behind: the run is made once, in the
// suite's set-up, and each step of it is a test of its own that reads what it left.
#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/Digest.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/SmtpServer.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/social/SocialNetworkPeer.h"
#include "tests/support/videosite/VideoSitePeer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace programtest;
using testnet::Answer;

namespace {

// A developer key of the video site's form.
const std::string kDeveloperKey = std::string(92, 'K') + "-_9zQ8";
constexpr char kAppKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kAppSecret[] = "fedcba9876543210fedcba9876543210";
constexpr char kFixedTitle[] = "Jibberloo Pim, Pim & Pim";
// The maker's service: the phone's grid feed and news item in English.
constexpr char kFeedPath[] = "/rest/yabblers/v1/iPhone/";
constexpr char kNewsPath[] = "/rest/v1/news/iphone/yabble/en/";

// The run's timeline, in seconds from its start.
constexpr double kRecord = 20.0;                        // the first take
constexpr double kPlay = 23.5;                          // its replay, the loudspeaker waking late
constexpr double kSpeakerLate = 0.3;                    // how late
constexpr double kThirdTake = 55.0;                     // left to run to its limit
constexpr double kTakeLimit = 45.0;                     // on the take's clock
constexpr double kCountdown = 35.0;                     // likewise
constexpr double kGrid = kThirdTake + kTakeLimit + 2.0; // then the grid, the about page, away and back
constexpr double kTerminate = kGrid + 7.05;
// A button acts when a tap lifts, this long after the tap began.
constexpr double kTapLength = 0.1;

// The top of the house ad's banner, which lies over whatever the main screen has below it.
constexpr double kBannerTop = 430;

// The middle of what shows of the main screen's view with that outlet, in the window: the
// part above the banner of where the interface file the program loads places it (the
// toys' buttons move there, and the taps with them).
Spot onMainScreen(const std::string& outlet) {
    const auto& frames = interfaceFrames();
    const auto found = frames.find(outlet);
    if (found == frames.end()) {
        ADD_FAILURE() << "no " << outlet << " in the main screen's interface file";
        return Spot{};
    }
    const plat::Rect& f = found->second;
    return Spot{f.midX(), f.minY() + (std::min(f.maxY(), kBannerTop) - f.minY()) / 2};
}

// The script. Sheet, alert, form and panel buttons are where the listing shows them; the
// main screen's buttons where its interface file puts them; the characters where seed 7
// puts them.
std::vector<Event> scriptEvents() {
    const Spot record = onMainScreen("recordVideoButton");
    const std::string recordButton = "background=RecButton";
    return {
        tap(1.0, {235, 440}, "\"More info\"", "the news dialog's More info"),
        act(8.0,
            R"("drag": [[110, 173], [140, 173], [80, 173], [140, 173], [80, 173], [110, 173]], "duration": 0.8)",
            "tickle"),
        act(9.5, R"("drag": [[255, 340], [285, 370]], "duration": 0.1)", "flick"),
        tap(11.0, {110, 173}, "BacteriaAnimView", "poke"),
        tap(12.5, onMainScreen("btnBacteriaDonut"), "background=gumb-donut-60.png", "donut"),
        tap(16.5, onMainScreen("btnBacteriaPill"), "background=gumb-pill-60.png", "pill"),
        tap(17.0, onMainScreen("btnBacteriaNeedle"), "background=gumb-needle-60.png", "needle"),
        tap(kRecord, record, recordButton, "record"),
        tap(23.0, record, recordButton, "stop: the share sheet"),
        act(kPlay, "\"speakerLate\": " + number(kSpeakerLate), "the loudspeaker wakes late for the replay"),
        tap(kPlay, {160, 178}, "\"Play\"", "Play"),
        tap(28.5, {160, 230}, "\"Save to Photos\"", "Save to Photos"),
        tap(30.0, {160, 255}, "\"OK\"", "OK on the saved alert"),
        tap(31.0, {92, 269}, "\"No Thanks\"", "No Thanks to the rate question"),
        tap(32.0, {160, 386}, "\"Send via E-Mail\"", "Send via E-Mail"),
        tap(34.0, {190, 66}, "TextField", "the composer's To field"),
        act(34.2, R"("text": "friend@mail.example")"),
        tap(34.5, {284, 21}, "\"Send\"", "Send"),
        tap(35.5, {160, 268}, "\"OK\"", "OK on the sent alert"),
        tap(36.5, {160, 282}, "\"Upload to YouTube\"", "Upload to YouTube"),
        tap(38.0, {154, 67}, "placeholder \"YouTube username\"", "username"),
        act(38.2, R"("text": "pim.user")"),
        tap(38.5, {154, 126}, "placeholder \"YouTube password\"", "password"),
        act(38.7, R"("text": "wrong word\n")", "a password the site refuses"),
        tap(39.0, {92, 393}, "\"Upload to YouTube\"", "Upload to YouTube"),
        tap(40.0, {160, 268}, "\"OK\"", "OK on the refused login's alert"),
        tap(40.5, {154, 126}, "TextField", "the password field again"),
        act(40.7, R"("backspace": 10)"),
        act(40.9, R"("text": "secret word\n")"),
        tap(41.2, {92, 393}, "\"Upload to YouTube\"", "Upload to YouTube again"),
        tap(42.5, {160, 290}, "\"Close\"", "Close on the result panel"),
        tap(43.0, record, recordButton, "record a second take"),
        tap(44.5, record, recordButton, "stop: the share sheet"),
        tap(45.0, {160, 334}, "\"Upload to Facebook\"", "Upload to Facebook"),
        tap(47.0, {124, 67}, "TextField", "the login page's e-mail field"),
        act(47.2, R"("text": "ann@social.example")"),
        tap(47.5, {124, 111}, "TextField", "its password field"),
        act(47.7, R"("text": "ann's pass\n")"),
        tap(49.5, {122, 66}, "WebView", "Allow on the permission page"),
        tap(51.0, {160, 199}, "TextView", "the form's comment"),
        act(51.2, R"("text": "Our bacteria sing")"),
        tap(52.0, {92, 130}, "\"Upload to Facebook\"", "Upload to Facebook, the form slid up"),
        tap(54.0, {227, 274}, "\"Close\"", "Close on the result panel"),
        tap(kThirdTake, record, recordButton, "a third take, left to its limit"),
        tap(kThirdTake + kTakeLimit + 1.0, {160, 442}, "\"Close\"", "Close on the share sheet"),
        tap(kGrid, onMainScreen("btnGrid"), "background=60x60", "the grid button, the feed's picture"),
        tap(kGrid + 2.0, {278, 26}, "\"Close\"", "the grid's close"),
        tap(kGrid + 3.0, onMainScreen("aboutButton"), "background=gumb-about-40.png", "the about button"),
        {kGrid + 4.0, R"("touch": { "phase": "began", "point": [290, 30] })", "the about page's close",
         Spot{290, 30}, "image=X.png"},
        act(kGrid + 4.2, R"("touch": { "phase": "ended", "point": [290, 30] })"),
        act(kGrid + 5.0, R"("app": "resignActive")"),
        act(kGrid + 6.0, R"("app": "becomeActive")"),
        act(kTerminate, R"("app": "terminate")"),
    };
}

// Pixels of `colour` in a rectangle of the frame.
int pixelsOf(const plat::Image& frame, plat::Rgba colour, int left, int top, int width, int height) {
    return colourPatch(frame, left, top, width, height, [&](plat::Rgba p) { return closeTo(p, colour); })
        .count;
}

// Crossings of zero per second: a voice pitched up crosses more often.
double crossingsPerSecond(const std::vector<int16_t>& samples, long first, long last) {
    long crossings = 0;
    for (long i = first + 1; i <= last; ++i)
        crossings += (samples[size_t(i - 1)] < 0) != (samples[size_t(i)] < 0);
    return double(crossings) / (double(last - first) / kRate);
}

// The characters of the run's frame at `seconds`, in the scene, the toy buttons left out.
std::vector<Blob> charactersAt(const std::string& frames, double seconds) {
    const auto shown = frameAt(frames, seconds);
    if (!shown) {
        ADD_FAILURE() << "no frame at " << seconds << " s";
        return {};
    }
    return characterBlobs(withoutToyButtons(*shown), 0, 0, 320, 410);
}

// The pixels of a kind of colour in the scene of the run's frame at `seconds`, the toy
// buttons left out.
template <typename Kind> Patch inScene(const std::string& frames, double seconds, Kind kind) {
    return colourPatch(withoutToyButtons(*frameAt(frames, seconds)), 0, 0, 320, 410, kind);
}

const plat::Rgba kIconColours[] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}};
const plat::Rgba kGridButtonColour{250, 160, 0, 255};
const plat::Rgba kNewsPictureColour{0, 200, 200, 255};
const plat::Rgba kBannerColour{250, 240, 0, 255};

const char* const kApps[] = {"jibberloo", "fizzbuzz", "wobble"};

// The run and the peers it talked to, made once for every step.
struct SharedRun {
    std::string dir = testenv::makeSharedScratchDir("whole-run");
    std::string frames = dir + "/frames";
    std::string documents = dir + "/Documents";
    std::string oldNews = documents + "/en.news.plist";
    std::string views = dir + "/views.txt";
    std::string phrase;
    std::vector<Event> events = scriptEvents();
    testnet::SmtpServer mail;
    testvideosite::VideoSitePeer site;
    testsocial::SocialNetworkPeer social{kAppKey, kAppSecret};
    testnet::TestServer service;
    std::string problem; // why the run did not end as it should; empty when it did
    std::string video;   // the video the run saved
    std::optional<ViewsFile> shown;

    SharedRun();
};

SharedRun::SharedRun() {
    // The peers.
    site.setDeveloperKey(kDeveloperKey);
    site.addAccount("pim.user", "secret word", "TOKEN-7");
    social.setAccount("ann@social.example", "ann's pass", {42, "session-key-42", "session-secret-42"});
    social.answer("facebook.video.getUploadLimits",
                  "<video_getUploadLimits_response><length>1200</length><size>100000000</size>"
                  "</video_getUploadLimits_response>");
    social.answer("facebook.video.upload",
                  "<video_upload_response><vid>77</vid><link>https://video.example/v/77</link>"
                  "<src_big>https://video.example/t/77.jpg</src_big></video_upload_response>");
    std::string friends;
    for (int i = 0; i < 3; ++i) {
        const std::string icon = std::string("/icons/") + kApps[i] + ".png";
        service.answer(icon, Answer::text(solidPng(kIconColours[i], 57, 57)));
        friends += std::string(i ? "," : "") + R"({"friendId": ")" + kApps[i] + R"(", "position": )" +
                   std::to_string(i + 1) + R"(, "title": ")" + kApps[i] +
                   R"(", "storeUrl": "http://store.example/)" + kApps[i] + R"(", "iconUrl": ")" +
                   service.url(icon) + R"(", "price": 0)" +
                   (i == 0 ? R"(, "gridButtonUrl": ")" + service.url("/buttons/grid.png") + "\"" : "") + "}";
    }
    service.answer("/buttons/grid.png", Answer::text(solidPng(kGridButtonColour, 60, 60)));
    service.answer(kFeedPath, Answer::json(R"({"friendsList": [)" + friends + "]}"));
    service.answer("/news/picture.png", Answer::text(solidPng(kNewsPictureColour, 120, 60)));
    service.answer(kNewsPath, Answer::json(R"({"appId": "fizzbuzz", "timestamp": 7, "imageUrl": ")" +
                                           service.url("/news/picture.png") +
                                           R"(", "title": "Fizz Buzz", "description": "Counts for you",
                                               "url": "https://store.example/fizz"})"));
    service.answer("/ads/house",
                   Answer::json(R"({"ad": [{"actionURL": "https://ads.example/go", "imageURL": ")" +
                                service.url("/ads/banner.png") + R"("}]})"));
    service.answer("/ads/banner.png", Answer::text(solidPng(kBannerColour, 320, 50)));

    writeText(dir + "/settings.json",
              R"({"mail": {"smtp_url": ")" + mail.url() + R"(", "from": "player@home.example"},
                  "net": {"ca_file": ")" +
                  testnet::certificateAuthorityFile() + R"("},
                  "youtube": {"login_host": ")" +
                  site.host() + R"(", "upload_host": ")" + site.host() + R"(", "developer_key": ")" +
                  kDeveloperKey + R"("},
                  "facebook": {"api_key": ")" +
                  kAppKey + R"(", "api_secret": ")" + kAppSecret + R"(", "api_host": ")" + social.apiHost() +
                  R"(", "video_host": ")" + social.videoHost() + R"(", "login_host": ")" +
                  social.loginHost() + R"(", "page_id": "123456789012345"},
                  "service": {"base_url": ")" +
                  service.url("") + R"("},
                  "ads": {"house": {"url": ")" +
                  service.url("/ads/house") + R"("}}})");

    // An earlier run read an older news item four days ago: this run checks again and shows
    // the new one.
    std::filesystem::create_directories(documents);
    if (!plat::writePropertyListFileAtomically(
            oldNews, plat::PropertyValue(plat::PropertyValue::Dictionary{{"timestamp", 1}}))) {
        problem = "the earlier run's news file could not be written";
        return;
    }
    std::filesystem::last_write_time(oldNews,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(96));

    // The news item comes first: the check runs once, at the launch, and its dialog shows as
    // soon as the item is in. The phrase follows the dialog. An upload's result panel closes
    // the sharing screen and clears the take's files, so the social network gets a second
    // take.
    phrase = makePhrase(dir, 2.0, 1.0);
    writeText(dir + "/script.json", scriptJson(events));

    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    const Finished run =
        wait(spawn(programPath(),
                   {"--headless", "--documents", documents, "--mic", phrase, "--speaker", dir + "/out.wav",
                    "--frames", frames, "--views", views, "--script", dir + "/script.json", "--seed", "7",
                    "--until", number(kTerminate + 1.0)},
                   out, err,
                   {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "LC_ALL=en_US.UTF-8",
                    "JIBBERLOO_CREDENTIAL_STORE=memory"}),
             out, err);
    if (!run.exited)
        problem = "the program was killed by signal " + std::to_string(run.status);
    else if (run.status != 0)
        problem = "the program ended with status " + std::to_string(run.status) + ": " + run.err;
    video = readText(dir + "/Videos/Jibberloo/AR_Video.mp4");
    shown.emplace(views);
}

// Each step reads the one run; a run that did not end as it should fails every step.
class WholeProgramRun : public ::testing::Test {
  public:
    static void SetUpTestSuite() { shared_ = new SharedRun; }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

  protected:
    void SetUp() override { ASSERT_EQ(run().problem, "") << "in " << run().dir; }
    static SharedRun& run() { return *shared_; }

  private:
    static SharedRun* shared_;
};

SharedRun* WholeProgramRun::shared_ = nullptr;

TEST_F(WholeProgramRun, TheNewsItemIsReadAtTheStartAndShownOnce) {
    const SharedRun& r = run();
    ASSERT_EQ(r.service.count(kNewsPath), 1u);
    const auto dialog = frameAt(r.frames, 0.5);
    ASSERT_TRUE(dialog);
    EXPECT_GT(pixelsOf(*dialog, kNewsPictureColour, 20, 20, 280, 140), 280 * 140 * 9 / 10) << "its picture";
    EXPECT_EQ(pixelsOf(*frameAt(r.frames, 1.5), kNewsPictureColour, 20, 20, 280, 140), 0) << "closed";
    const auto kept = plat::readPropertyListFile(r.oldNews);
    ASSERT_TRUE(kept && kept->find("timestamp"));
    EXPECT_EQ(kept->find("timestamp")->asInteger(), 7);
    EXPECT_FALSE(std::filesystem::exists(r.documents + "/en.newsSplash.plist")) << "shown once";
    // Its More info, the one address the run opened.
    EXPECT_EQ(readText(r.frames + "/opened-urls.txt"), "https://store.example/fizz\n");
}

TEST_F(WholeProgramRun, ThePhraseIsRepeatedInAHigherVoice) {
    const SharedRun& r = run();
    const std::vector<int16_t> said = readSamples(r.phrase), heard = readSamples(r.dir + "/out.wav");
    const std::vector<int16_t> before(heard.begin(), heard.begin() + long(7.9 * kRate));
    const Loud in = loudness(said), out = loudness(before);
    expectChorusOf(in, out);
    ASSERT_GT(out.first, 0);
    EXPECT_GT(crossingsPerSecond(before, out.first, out.last),
              1.15 * crossingsPerSecond(said, in.first, in.last))
        << "a higher voice";
}

TEST_F(WholeProgramRun, TheToysMakeTheCharactersLaughFlyPopSplitAndTakeThePillAndTheSerum) {
    const std::string& frames = run().frames;
    // Rubbed back and forth, the first character laughs, its pink tongue out.
    const auto tongue = [&](double t) {
        return colourPatch(*frameAt(frames, t), 70, 133, 80, 80, tonguePink).count;
    };
    EXPECT_LT(tongue(8.0), 20);
    int laugh = 0;
    for (double t = 8.3; t < 9.3; t += 0.1)
        laugh = std::max(laugh, tongue(t));
    EXPECT_GT(laugh, 50) << "a laugh";
    // Flicked, the second one flies off down to the right.
    const std::vector<Blob> beforeFlick = charactersAt(frames, 9.4), flown = charactersAt(frames, 9.9);
    ASSERT_EQ(beforeFlick.size(), 2u);
    ASSERT_EQ(flown.size(), 2u);
    EXPECT_GT(flown[1].x - beforeFlick[1].x, 10);
    EXPECT_GT(flown[1].y - beforeFlick[1].y, 10);
    // Poked, the first one pops and is gone.
    EXPECT_EQ(charactersAt(frames, 12.0).size(), 1u);
    // Fed the donut, the one left eats and splits in two.
    EXPECT_EQ(charactersAt(frames, 15.0).size(), 1u);
    EXPECT_EQ(charactersAt(frames, 16.3).size(), 2u);
    // The pill: its blue half, one small round patch.
    const Patch pill = inScene(frames, 16.6, pillBlue);
    EXPECT_GT(pill.count, 300);
    EXPECT_LE(pill.width(), 50);
    EXPECT_GE(pill.width(), 20);
    // The needle's purple serum spreading.
    EXPECT_EQ(inScene(frames, 17.0, serumPurple).count, 0);
    EXPECT_GT(inScene(frames, 17.5, serumPurple).count, 800);
}

TEST_F(WholeProgramRun, TheTakeIsReplayedFromTheShareSheetAsItWasHeardAndSeen) {
    const SharedRun& r = run();
    // The take heard the needle's frenzy, and its replay sounds the same, sample for sample:
    // all the take recorded, which is all that was heard from one buffer of the output
    // queue after its start (what played then had been queued before).
    const std::vector<int16_t> heard = readSamples(r.dir + "/out.wav");
    const long takeStart = long(kRecord * kRate), replayStart = long(kPlay * kRate);
    ASSERT_GE(heard.size(), size_t(27.9 * kRate));
    const std::vector<int16_t> live(heard.begin() + takeStart, heard.begin() + long(23.0 * kRate));
    const std::vector<int16_t> replayed(heard.begin() + replayStart, heard.begin() + long(27.9 * kRate));
    const Loud take = loudness(live), again = loudness(replayed);
    ASSERT_GE(take.first, 0) << "the take heard nothing";
    ASSERT_GE(again.first, 0) << "the replay sounded nothing";
    EXPECT_LT(take.last, long(2.5 * kRate)) << "the sound ends within the take";
    const long shift = replayStart + again.last - (takeStart + take.last); // from take to replay
    EXPECT_LE(take.last - take.first - (again.last - again.first), long(0.12 * kRate));
    long differ = 0;
    for (long i = replayStart + again.first; i <= replayStart + again.last; ++i)
        differ += heard[size_t(i)] != heard[size_t(i - shift)];
    EXPECT_EQ(differ, 0) << "samples of the replay that differ from the take";
    const double offset = double(shift) / kRate;
    EXPECT_GE(offset, kPlay - kRecord + kSpeakerLate) << "the replay's sound began when the loudspeaker woke";
    EXPECT_LT(offset, kPlay - kRecord + kSpeakerLate + 0.1);

    // And its pictures keep step with its sound: the replay shows each frame of the take
    // at the same moment of the sound as the take showed it (the frame nearest to it here),
    // a frame no other moment of the take matches better (still moments match each other
    // alike). From the take's second frame on: it begins as its tap lifts, with the
    // characters' resting poses, which the screen did not show.
    std::vector<plat::ImageRef> seen;
    for (int k = 2; k < 30; ++k)
        seen.push_back(frameAt(r.frames, kRecord + k / 10.0));
    std::vector<std::string> astray;
    for (size_t k = 0; k < seen.size(); ++k) {
        const double t = kRecord + double(k + 2) / 10.0;
        const auto shown = frameAt(r.frames, t + offset);
        ASSERT_TRUE(seen[k] && shown) << t;
        const double same = sceneDifference(*seen[k], *shown);
        for (size_t other = 0; other < seen.size(); ++other)
            if (sceneDifference(*seen[other], *shown) < same) {
                astray.push_back(number(t) + " s shows " + number(kRecord + double(other + 2) / 10.0) + " s");
                break;
            }
    }
    EXPECT_TRUE(astray.empty()) << astray.size() << " frames of the replay are out of step, the first: "
                                << (astray.empty() ? "" : astray[0]);
    EXPECT_TRUE(showsSheet(*frameAt(r.frames, 28.4))) << "the sheet back after the replay";
}

// The record button's picture (empty when none shows) and the countdown under it.
struct RecordButton {
    std::string picture;
    std::string countdown;
};

RecordButton recordButtonAt(const ViewsFile& views, double seconds) {
    const Listing& listing = views.at(seconds);
    const ListedView* button = nullptr;
    for (const ListedView& view : listing)
        if (view.kind == "Button" && view.shows("background=RecButton")) button = &view;
    RecordButton seen;
    if (!button) return seen;
    const std::string picture = button->line.substr(button->line.find("background=") + 11);
    seen.picture = picture.substr(0, picture.find(' '));
    for (const ListedView& view : listing) {
        const double middle = view.frame.midX();
        if (view.kind == "Label" && middle > button->frame.minX() && middle < button->frame.maxX() &&
            view.frame.minY() >= button->frame.midY() && view.frame.minY() <= button->frame.maxY() + 20)
            seen.countdown = view.text;
    }
    return seen;
}

// The picture of a recording record button `seconds` into the take: it changes every half
// second, the first one from the start.
std::string blinkAt(double seconds) {
    return int(std::floor(seconds / 0.5)) % 2 == 0 ? "RecButton0.png" : "RecButton2.png";
}

// Seconds into the run at `clock` seconds on the clock of a take begun by a tap at `tapped`
// (no listening cut out of it).
double takeTime(double tapped, double clock) {
    return tapped + kTapLength + clock;
}

TEST_F(WholeProgramRun, EveryTapLandsOnWhatItIsMeantFor) {
    const SharedRun& r = run();
    for (const Event& event : r.events) {
        if (!event.spot) continue;
        // What showed just before the tap, front-most at its place.
        const ListedView* hit = nullptr;
        for (const ListedView& view : r.shown->at(event.at - 0.1))
            if (view.frame.contains({event.spot->x, event.spot->y})) hit = &view;
        ASSERT_TRUE(hit) << event.comment;
        EXPECT_TRUE(hit->shows(event.target)) << event.comment << " at " << event.at << " s lands on "
                                              << hit->line << ", not on " << event.target;
    }
}

TEST_F(WholeProgramRun, EachStepShowsWhatItShould) {
    const SharedRun& r = run();
    const std::vector<std::string> sheet{
        "Play", "Save to Photos", "Upload to YouTube", "Upload to Facebook", "Send via E-Mail", "Close"};
    // The refused password, as its field shows it.
    const std::string bullets = testenv::repeated("\u2022", 10);
    const struct {
        double at;
        const char* step;
        const char* kind; // the view that holds the texts
        std::vector<std::string> texts;
    } steps[] = {
        {0.5, "the news item", "QuorvelNewsView", {"Fizz Buzz", "Counts for you", "Close", "More info"}},
        {23.2, "the take's share sheet", "ActionSheet", sheet},
        {28.4, "the sheet after the replay", "ActionSheet", sheet},
        {28.6, "the conversion", "ConvertingVideoView", {"Converting video..."}},
        {29.5, "the saved alert", "AlertView", {"Your video was saved to Photos.", "OK"}},
        {30.5,
         "the rate question",
         "AlertView",
         {"Like This App?", "Please rate it in the App Store!", "No Thanks", "Rate It!"}},
        {31.5, "the sheet after the answer", "ActionSheet", sheet},
        {33.5,
         "the composer",
         "SheetView",
         {"New Message", "Cancel", "Save", "Send", "To:", "Subject:", "Jibberloo video", "Jibberpim.mp4",
          "Video size: " + std::to_string(r.video.size() / 1024) + " kB"}},
        {35.0, "the sent alert", "AlertView", {"Info", "Mail was sent.", "OK"}},
        {36.0, "the sheet after the mail", "ActionSheet", sheet},
        {37.5,
         "the video site's form",
         "YouTubeUpload",
         {"Username:", "YouTube username", "Password:", "YouTube password", "Title:", kFixedTitle,
          "Description:", "Upload to YouTube", "Close"}},
        {39.5, "the refused login", "AlertView", {"Error", "Wrong username or password", "OK"}},
        {40.3,
         "the form again, with the refused attempt",
         "YouTubeUpload",
         {"Username:", "pim.user", "Password:", bullets, "Title:", kFixedTitle,
          "Description:", "Upload to YouTube", "Close"}},
        {41.8,
         "the video site's result",
         "YouTubeUploadFinished",
         {"Your video was uploaded to YouTube.", "Post to Facebook", "Send via email", "Close"}},
        {44.8, "the second take's share sheet", "ActionSheet", sheet},
        {46.5, "the social network's login page", "FBLoginDialog", {"Log in"}},
        {46.5, "the panel under it", "FacebookUpload", {"Working..."}},
        {49.0, "its permission page", "FBPermissionDialog", {"Permission"}},
        {50.5, "its form", "FacebookBeforeUploadView", {"Add your comment:", "Upload to Facebook", "Close"}},
        {53.0,
         "the social network's result",
         "FacebookUploadFinished",
         {"Your video was uploaded to Facebook.", "Send via email", "Close"}},
        {kThirdTake + kTakeLimit + 0.7, "the sheet at the take's limit", "ActionSheet", sheet},
        {kGrid + 1.0, "the grid", "TableView", {"jibberloo", "fizzbuzz", "wobble"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.step) + " at " + number(step.at) + " s");
        const Listing& listing = r.shown->at(step.at);
        const Listing holder = within(listing, step.kind);
        ASSERT_FALSE(holder.empty()) << "no " << step.kind << " on show";
        EXPECT_TRUE(beginWith(textsOf(holder), step.texts));
        if (std::string(step.kind) != "AlertView") {
            EXPECT_TRUE(within(listing, "AlertView").empty()) << "an alert over it";
        }
    }

    // No other alert showed at any time.
    std::vector<std::vector<std::string>> alerts;
    for (const auto& [index, listing] : r.shown->all()) {
        const std::vector<std::string> texts = textsOf(within(listing, "AlertView"));
        if (!texts.empty() && (alerts.empty() || alerts.back() != texts)) alerts.push_back(texts);
    }
    const std::vector<std::vector<std::string>> expected{
        {"Your video was saved to Photos.", "OK"},
        {"Like This App?", "Please rate it in the App Store!", "No Thanks", "Rate It!"},
        {"Info", "Mail was sent.", "OK"},
        {"Error", "Wrong username or password", "OK"}};
    ASSERT_EQ(alerts.size(), expected.size());
    for (size_t i = 0; i < alerts.size(); ++i)
        EXPECT_TRUE(beginWith(alerts[i], expected[i])) << "alert " << i + 1;
}

TEST_F(WholeProgramRun, TheSharingScreensPanelsShowOverThePictureTheMainScreenHadBehindItsCharacters) {
    const SharedRun& r = run();
    const auto scene = plat::decodeImageFile(builtBundle() + "/Blood-membrane-iPhone.jpg");
    ASSERT_TRUE(scene);
    const struct {
        double at;
        const char* panel;
    } panels[] = {
        {28.6, "ConvertingVideoView"}, {41.8, "YouTubeUploadFinished"}, {53.0, "FacebookUploadFinished"}};
    for (const auto& shown : panels) {
        SCOPED_TRACE(std::string(shown.panel) + " at " + number(shown.at) + " s");
        const Listing panel = within(r.shown->at(shown.at), shown.panel);
        ASSERT_FALSE(panel.empty());
        const auto shot = frameAt(r.frames, shown.at);
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->width(), scene->width());
        ASSERT_EQ(shot->height(), scene->height());
        // Around the panel, the network's spinner in the top right corner aside.
        const double difference = sceneDifference(*shot, *scene, 0, shot->height(), [&](int x, int y) {
            return panel[0].frame.contains({double(x), double(y)}) || (x >= shot->width() - 30 && y < 30);
        });
        EXPECT_LT(difference, 1.0) << "mean difference per channel from the scene's picture";
    }
}

TEST_F(WholeProgramRun, TheRecordButtonBlinksWhileATakeRecordsMarksTheReplayAndCountsDownTheLastTenSeconds) {
    const SharedRun& r = run();
    struct Row {
        double at;
        std::string picture; // empty: no record button on show
        std::string countdown;
    };
    // Each moment a quarter of a second from the take's half-second timer.
    std::vector<Row> rows{
        {takeTime(kRecord, 0.25), blinkAt(0.25), ""},
        {takeTime(kRecord, 0.75), blinkAt(0.75), ""},
        {takeTime(kRecord, 1.25), blinkAt(1.25), ""},
        {24.5, "RecButton3.png", ""}, // the replay
        {28.4, "", ""},               // the sheet after it
        {42.8, "RecButton1.png", ""}, // back after the upload
        {takeTime(kThirdTake, 0.25), blinkAt(0.25), ""},
        {takeTime(kThirdTake, kCountdown - 0.25), blinkAt(kCountdown - 0.25), ""},
        // It stops at its limit by itself: the sheet, then the screen back after its Close.
        {takeTime(kThirdTake, kTakeLimit + 0.75), "", ""},
        {kThirdTake + kTakeLimit + 1.5, "RecButton1.png", ""},
    };
    // The countdown: the whole seconds left when the timer last fired, from 9 at 35.5 s
    // (35.0 s shows 10 only when the timer fires at exactly 35.0 s) down to 0.
    for (int left = 9; left >= 0; --left) {
        const double clock = kTakeLimit - left - 0.25;
        rows.push_back({takeTime(kThirdTake, clock), blinkAt(clock), std::to_string(left)});
    }
    for (const Row& row : rows) {
        const RecordButton seen = recordButtonAt(*r.shown, row.at);
        EXPECT_EQ(seen.picture, row.picture) << "at " << number(row.at) << " s";
        EXPECT_EQ(seen.countdown, row.countdown) << "at " << number(row.at) << " s";
    }
}

TEST_F(WholeProgramRun, TheExportFillsTheConversionBar) {
    const std::string& frames = run().frames;
    EXPECT_EQ(filledBarPixels(*frameAt(frames, 28.5)), 0);
    int filled = 0;
    for (double t = 28.6; t < 29.05; t += 0.1)
        filled = std::max(filled, filledBarPixels(*frameAt(frames, t)));
    EXPECT_GT(filled, 150 * 5) << "the conversion's bar filled";
}

TEST_F(WholeProgramRun, TheTakesVideoIsSavedMailedAndUploadedToTheVideoSite) {
    const SharedRun& r = run();
    const std::string saved = r.dir + "/Videos/Jibberloo/AR_Video.mp4";
    ASSERT_FALSE(r.video.empty()) << "nothing saved";
    EXPECT_EQ(testenv::run("ffprobe -v error -show_streams " + testenv::quoted(saved)).status, 0);

    const auto messages = r.mail.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].recipients, std::vector<std::string>{"friend@mail.example"});
    EXPECT_TRUE(messages[0].encrypted);
    const auto sent = servicestest::parseMailData(messages[0].data, r.dir);
    EXPECT_EQ(sent.subject, "Jibberloo video");
    std::string body = sent.body;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    EXPECT_EQ(body, "Video size: " + std::to_string(r.video.size() / 1024) + " kB");
    ASSERT_EQ(sent.attachments.size(), 1u);
    EXPECT_EQ(sent.attachments[0].fileName, "Jibberpim.mp4");
    EXPECT_EQ(sent.attachments[0].sha1, plat::sha1Hex(r.video));

    // The refused password, then the right one.
    const auto logins = r.site.logins();
    ASSERT_EQ(logins.size(), 2u);
    for (const auto& login : logins)
        EXPECT_EQ(login.form.at("Email"), "pim.user");
    const auto uploads = r.site.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_TRUE(uploads[0].complete);
    EXPECT_EQ(uploads[0].metadata.title, kFixedTitle);
    ASSERT_EQ(uploads[0].parts.size(), 2u);
    EXPECT_TRUE(uploads[0].parts[1].content == r.video) << "the upload's video differs from the saved one";
    EXPECT_EQ(r.site.entryFetches().size(), 1u) << "the new video's entry read back";
}

TEST_F(WholeProgramRun, TheSecondTakeIsSharedOnTheSocialNetworkThroughItsLoginAndPermissionPages) {
    const SharedRun& r = run();
    std::vector<std::string> methods;
    for (const testsocial::PeerCall& call : r.social.calls())
        methods.push_back(call.params.count("method") ? call.params.at("method") : "");
    EXPECT_EQ(methods, (std::vector<std::string>{"facebook.auth.getSession", "Users.hasAppPermission",
                                                 "Users.hasAppPermission", "facebook.video.getUploadLimits",
                                                 "facebook.video.upload"}));
    EXPECT_TRUE(r.social.hasPermission(42, "publish_stream"));
    // The login typed into its page, the permission granted on its own.
    std::vector<std::string> pages;
    for (const testnet::Received& received : r.social.pageRequests())
        pages.push_back(received.method + " " + received.path);
    EXPECT_EQ(pages, (std::vector<std::string>{"GET /login.php", "POST /login.php",
                                               "GET /connect/prompt_permission.php",
                                               "POST /connect/prompt_permission.php"}));
    ASSERT_EQ(r.social.calls().size(), 5u);
    const testsocial::PeerCall upload = r.social.calls()[4];
    EXPECT_EQ(upload.params.at("title"), kFixedTitle);
    EXPECT_EQ(upload.params.at("description"), "Our bacteria sing");
    ASSERT_EQ(upload.files.size(), 1u);
    writeText(r.dir + "/social.mp4", upload.files[0].content);
    EXPECT_EQ(testenv::run("ffprobe -v error -show_streams " + testenv::quoted(r.dir + "/social.mp4")).status,
              0);
    EXPECT_TRUE(upload.files[0].content != r.video) << "the second take's own video";
}

TEST_F(WholeProgramRun, TheGridTheHouseAdAndTheAboutPageShowWhatTheServiceSent) {
    const SharedRun& r = run();
    const std::string& frames = r.frames;
    // The grid button's picture from the feed, the house ad's banner over the bottom.
    EXPECT_GT(pixelsOf(*frameAt(frames, 7.0), kGridButtonColour, 260, 0, 60, 60), 60 * 60 * 3 / 4);
    for (const double t : {7.0, kGrid + 2.5})
        EXPECT_GT(pixelsOf(*frameAt(frames, t), kBannerColour, 0, 432, 320, 48), 320 * 48 * 9 / 10) << t;
    // The grid: the three applications' icons in its first row, and gone again when closed.
    for (const plat::Rgba& icon : kIconColours) {
        EXPECT_GT(pixelsOf(*frameAt(frames, kGrid + 1.0), icon, 0, 46, 320, 100), 40 * 40);
        EXPECT_LT(pixelsOf(*frameAt(frames, kGrid + 2.5), icon, 0, 46, 320, 100), 200);
    }
    EXPECT_GE(charactersAt(frames, kGrid + 2.5).size(), 1u) << "the screen back";
    EXPECT_EQ(headingInk(*frameAt(frames, kGrid + 2.9)), 0);
    EXPECT_GT(headingInk(*frameAt(frames, kGrid + 3.5)), 100) << "the about page's heading";
    EXPECT_EQ(headingInk(*frameAt(frames, kGrid + 4.1)), 0) << "closed at the touch";
    EXPECT_EQ(r.service.count(kFeedPath), 1u) << "one feed a day";
    for (const char* app : kApps)
        EXPECT_EQ(r.service.count(std::string("/icons/") + app + ".png"), 1u)
            << app << "'s icon, then cached";
    std::string feedQuery, newsQuery;
    for (const testnet::Received& received : r.service.received()) {
        if (received.path == kFeedPath) feedQuery = received.query;
        if (received.path == kNewsPath) newsQuery = received.query;
    }
    EXPECT_EQ(feedQuery.rfind("v=1.0&iapu=0&model=", 0), 0u) << feedQuery;
    EXPECT_NE(feedQuery.find("&appname=jibberloo&ut=0&last_update=0"), std::string::npos) << feedQuery;
    EXPECT_EQ(newsQuery.rfind("appname=Jibberloo&last_update=", 0), 0u) << newsQuery;
    EXPECT_EQ(newsQuery.find("last_update=0&"), std::string::npos) << "the earlier news file's time";
    EXPECT_GE(r.service.count("/ads/house"), 1u);
    for (const testnet::Received& received : r.service.received())
        if (received.path == "/ads/house") {
            EXPECT_EQ(received.query, "w=320&h=50");
        }
}

TEST_F(WholeProgramRun, TheApplicationGoesAwayComesBackAndEndsAtItsTerminate) {
    const std::string& frames = run().frames;
    EXPECT_GE(charactersAt(frames, kGrid + 4.9).size(), 1u);
    EXPECT_EQ(charactersAt(frames, kGrid + 5.5).size(), 0u) << "hidden while away";
    EXPECT_GE(charactersAt(frames, kGrid + 6.5).size(), 1u) << "back";
    const int last = int(std::floor(kTerminate * 10));
    EXPECT_TRUE(std::filesystem::exists(frame(frames, last)));
    EXPECT_FALSE(std::filesystem::exists(frame(frames, last + 1))) << "the run ended at its terminate";
}

TEST_F(WholeProgramRun, TheRunLeavesItsAnswersAndFramesAndNoTakeFilesOrLoginBehind) {
    const SharedRun& r = run();
    const auto properties = plat::readPropertyListFile(r.documents + "/properties.plist");
    ASSERT_TRUE(properties && properties->find("didUserRateApp"));
    EXPECT_EQ(properties->find("didUserRateApp")->asInteger(), 1) << "one No Thanks";
    EXPECT_TRUE(std::filesystem::exists(r.documents + "/VideoFrame000.jpg")) << "the frames stay";
    EXPECT_FALSE(std::filesystem::exists(r.documents + "/AR")) << "no take's files left";
    EXPECT_TRUE(std::filesystem::exists(r.documents + "/Grid.json"));
    EXPECT_FALSE(std::filesystem::exists(r.documents + "/kCredentialsFilename")) << "no login in the clear";
    const auto defaults = plat::readPropertyListFile(r.dir + "/UserDefaults.plist");
    ASSERT_TRUE(defaults && defaults->find("g_cut"));
    // The usage time, counted from the grid feed's answer at the start, leaves out the
    // second spent away.
    EXPECT_NEAR(double(defaults->find("g_cut")->asInteger()), kTerminate - 1.0, 1.0);
}

} // namespace
