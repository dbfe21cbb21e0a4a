// The whole program in one headless run on virtual time, every service it talks to played
// on loopback: a news item read at the start, a phrase said and repeated, the toys, a take
// recorded and replayed, its video saved, mailed and uploaded to the video site, a second
// take shared on the social network through its login and permission pages, the grid of
// the maker's applications, a house ad, the about page, the application sent away and
// brought back, and its end. Checked through the speaker file, the PNG frames, what each
// peer received and the files the run left behind: the run is made once, in the suite's
// set-up, and each step of it is a test of its own that reads what it left.
#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/Digest.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/SmtpServer.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/social/SocialNetworkPeer.h"
#include "tests/support/videosite/VideoSitePeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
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

// Whether two frames show the characters at the same places.
bool samePlaces(const std::vector<Blob>& a, const std::vector<Blob>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x - b[i].x) > 4 || std::abs(a[i].y - b[i].y) > 4) return false;
    return true;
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
    std::string phrase;
    testnet::SmtpServer mail;
    testvideosite::VideoSitePeer site;
    testsocial::SocialNetworkPeer social{kAppKey, kAppSecret};
    testnet::TestServer service;
    std::string problem; // why the run did not end as it should; empty when it did
    std::string video;   // the video the run saved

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
    // take. The characters' places are those of seed 7.
    phrase = makePhrase(dir, 2.0, 1.0);
    writeText(dir + "/script.json", R"({ "events": [
        { "at": 1.0, "tap": [235, 440], "comment": "the news dialog's More info" },
        { "at": 8.0, "drag": [[110, 173], [140, 173], [80, 173], [140, 173], [80, 173], [110, 173]],
          "duration": 0.8, "comment": "tickle" },
        { "at": 9.5, "drag": [[255, 340], [285, 370]], "duration": 0.1, "comment": "flick" },
        { "at": 11.0, "tap": [110, 173], "comment": "poke" },
        { "at": 12.5, "tap": [35, 395], "comment": "donut" },
        { "at": 16.5, "tap": [100, 395], "comment": "pill" },
        { "at": 17.0, "tap": [165, 395], "comment": "needle" },
        { "at": 20.0, "tap": [30, 30], "comment": "record" },
        { "at": 23.0, "tap": [30, 30], "comment": "stop: the share sheet" },
        { "at": 23.5, "tap": [160, 178], "comment": "Play" },
        { "at": 28.5, "tap": [160, 230], "comment": "Save to Photos" },
        { "at": 30.0, "tap": [160, 255], "comment": "OK on the saved alert" },
        { "at": 31.0, "tap": [92, 269], "comment": "No Thanks to the rate question" },
        { "at": 32.0, "tap": [160, 386], "comment": "Send via E-Mail" },
        { "at": 34.0, "tap": [190, 66], "comment": "the composer's To field" },
        { "at": 34.2, "text": "friend@mail.example" },
        { "at": 34.5, "tap": [284, 21], "comment": "Send" },
        { "at": 35.5, "tap": [160, 268], "comment": "OK on the sent alert" },
        { "at": 36.5, "tap": [160, 282], "comment": "Upload to YouTube" },
        { "at": 38.0, "tap": [154, 67], "comment": "username" },
        { "at": 38.2, "text": "pim.user" },
        { "at": 38.5, "tap": [154, 126], "comment": "password" },
        { "at": 38.7, "text": "secret word\n" },
        { "at": 39.0, "tap": [92, 393], "comment": "Upload to YouTube" },
        { "at": 42.0, "tap": [160, 290], "comment": "Close on the result panel" },
        { "at": 43.0, "tap": [30, 30], "comment": "record a second take" },
        { "at": 44.5, "tap": [30, 30], "comment": "stop: the share sheet" },
        { "at": 45.0, "tap": [160, 334], "comment": "Upload to Facebook" },
        { "at": 47.0, "tap": [124, 67], "comment": "the login page's e-mail field" },
        { "at": 47.2, "text": "ann@social.example" },
        { "at": 47.5, "tap": [124, 111], "comment": "its password field" },
        { "at": 47.7, "text": "ann's pass\n" },
        { "at": 49.5, "tap": [122, 66], "comment": "Allow on the permission page" },
        { "at": 51.0, "tap": [160, 199], "comment": "the form's comment" },
        { "at": 51.2, "text": "Our bacteria sing" },
        { "at": 51.5, "tap": [92, 130], "comment": "Upload to Facebook" },
        { "at": 54.0, "tap": [227, 274], "comment": "Close on the result panel" },
        { "at": 55.0, "tap": [290, 30], "comment": "the grid button" },
        { "at": 57.0, "tap": [278, 26], "comment": "the grid's close" },
        { "at": 58.0, "tap": [230, 30], "comment": "the about button" },
        { "at": 59.0, "touch": { "phase": "began", "point": [290, 30] }, "comment": "the about page's close" },
        { "at": 59.2, "touch": { "phase": "ended", "point": [290, 30] } },
        { "at": 60.0, "app": "resignActive" },
        { "at": 61.0, "app": "becomeActive" },
        { "at": 62.05, "app": "terminate" }
    ] })");

    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    const Finished run =
        wait(spawn(programPath(),
                   {"--headless", "--documents", documents, "--mic", phrase, "--speaker", dir + "/out.wav",
                    "--frames", frames, "--script", dir + "/script.json", "--seed", "7", "--until", "63"},
                   out, err,
                   {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "LC_ALL=en_US.UTF-8",
                    "JIBBERLOO_CREDENTIAL_STORE=memory"}),
             out, err);
    if (!run.exited)
        problem = "the program was killed by signal " + std::to_string(run.status);
    else if (run.status != 0)
        problem = "the program ended with status " + std::to_string(run.status) + ": " + run.err;
    video = readText(dir + "/Videos/Jibberloo/AR_Video.mp4");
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
    const long takeStart = long(20.0 * kRate), replayStart = long(23.5 * kRate);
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
    // And it shows the characters where they were, frame for frame.
    const double offset = double(shift) / kRate;
    int alike = 0, compared = 0;
    for (double t = 20.1; t < 22.95; t += 0.1, ++compared) {
        const std::vector<Blob> seen = charactersAt(r.frames, t);
        for (const double d : {-0.1, 0.0, 0.1})
            if (samePlaces(seen, charactersAt(r.frames, t + offset + d))) {
                ++alike;
                break;
            }
    }
    EXPECT_GE(alike, compared * 8 / 10) << "the replay shows the take as it was seen";
    EXPECT_TRUE(showsSheet(*frameAt(r.frames, 28.0))) << "the sheet back after the replay";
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
    ASSERT_EQ(sent.attachments.size(), 1u);
    EXPECT_EQ(sent.attachments[0].fileName, "Jibberpim.mp4");
    EXPECT_EQ(sent.attachments[0].sha1, plat::sha1Hex(r.video));

    const auto logins = r.site.logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].form.at("Email"), "pim.user");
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
    for (const double t : {7.0, 57.5})
        EXPECT_GT(pixelsOf(*frameAt(frames, t), kBannerColour, 0, 432, 320, 48), 320 * 48 * 9 / 10) << t;
    // The grid: the three applications' icons in its first row, and gone again when closed.
    for (const plat::Rgba& icon : kIconColours) {
        EXPECT_GT(pixelsOf(*frameAt(frames, 56.0), icon, 0, 46, 320, 100), 40 * 40);
        EXPECT_LT(pixelsOf(*frameAt(frames, 57.5), icon, 0, 46, 320, 100), 200);
    }
    EXPECT_GE(charactersAt(frames, 57.5).size(), 1u) << "the screen back";
    EXPECT_EQ(headingInk(*frameAt(frames, 57.9)), 0);
    EXPECT_GT(headingInk(*frameAt(frames, 58.5)), 100) << "the about page's heading";
    EXPECT_EQ(headingInk(*frameAt(frames, 59.1)), 0) << "closed at the touch";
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
    EXPECT_GE(charactersAt(frames, 59.9).size(), 1u);
    EXPECT_EQ(charactersAt(frames, 60.5).size(), 0u) << "hidden while away";
    EXPECT_GE(charactersAt(frames, 61.5).size(), 1u) << "back";
    EXPECT_TRUE(std::filesystem::exists(frame(frames, 620)));
    EXPECT_FALSE(std::filesystem::exists(frame(frames, 621))) << "the run ended at its terminate";
}

TEST_F(WholeProgramRun, TheRunLeavesItsAnswersAndFramesAndNoTakeFilesOrLoginBehind) {
    const SharedRun& r = run();
    const auto properties = plat::readPropertyListFile(r.documents + "/properties.plist");
    ASSERT_TRUE(properties && properties->find("didUserRateApp"));
    EXPECT_EQ(properties->find("didUserRateApp")->asInteger(), 1) << "one No Thanks";
    EXPECT_TRUE(std::filesystem::exists(r.documents + "/VideoFrame000.jpg")) << "the frames stay";
    EXPECT_FALSE(std::filesystem::exists(r.documents + "/AR"))
        << "the last share's way out clears the take's files";
    EXPECT_TRUE(std::filesystem::exists(r.documents + "/Grid.json"));
    EXPECT_FALSE(std::filesystem::exists(r.documents + "/kCredentialsFilename")) << "no login in the clear";
    const auto defaults = plat::readPropertyListFile(r.dir + "/UserDefaults.plist");
    ASSERT_TRUE(defaults && defaults->find("g_cut"));
    // The usage time, counted from the grid feed's answer at the start, leaves out the
    // second spent away.
    EXPECT_NEAR(double(defaults->find("g_cut")->asInteger()), 61.0, 1.0);
}

} // namespace
