// The sharing screen's forms in headless runs on the phone and the tablet, the social
// network played on loopback: the video site's form, then the social network's form after
// its login and permission pages, whose upload meets a refusal with a long reason. The
// alert gives the reason whole over the limit-check panel and Escape answers it (its
// cancel button). Frames are kept in $JIBBERLOO_SHOTS when set, to look at.
// And the social network's login dialog when its login server takes the connection and
// never answers: the dialog shows that its page is loading, its spinner in a colour that
// shows on the page's white and turning from frame to frame, until the request's time-out
// has passed on the run's clock; then the one failure is one alert, the choice of Cancel
// and Retry naming the silent server, with no login tried again behind it.
#include "tests/frontend/ProgramRun.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/social/SocialNetworkPeer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace programtest;

namespace {

constexpr char kSocialKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kSocialSecret[] = "fedcba9876543210fedcba9876543210";

// The box colour of an alert (opaque) and of the sharing panels' text (white).
bool alertBlue(plat::Rgba p) {
    return std::abs(p.r - 13) < 6 && std::abs(p.g - 26) < 6 && std::abs(p.b - 77) < 6;
}

struct Device {
    const char* name;
    bool tablet;
    // The script: record, stop, the video site's form and its close, the social network's
    // login, permission, form and upload, Escape on the alert.
    const char* script;
};

const Device kDevices[] = {
    {"phone", false, R"({ "events": [
        { "at": 0.5, "tap": [30, 30] },
        { "at": 2.5, "tap": [30, 30] },
        { "at": 3.0, "tap": [160, 282], "comment": "Upload to YouTube" },
        { "at": 5.0, "tap": [227, 393], "comment": "its Close" },
        { "at": 6.0, "tap": [160, 334], "comment": "Upload to Facebook" },
        { "at": 8.0, "tap": [124, 67], "comment": "the login page's e-mail field" },
        { "at": 8.2, "text": "ann@social.example" },
        { "at": 8.5, "tap": [124, 111], "comment": "its password field" },
        { "at": 8.7, "text": "ann's pass\n" },
        { "at": 10.5, "tap": [122, 66], "comment": "Allow on the permission page" },
        { "at": 12.5, "tap": [89, 300], "comment": "Upload to Facebook on the form" },
        { "at": 14.5, "key": "escape" } ] })"},
    {"tablet", true, R"({ "events": [
        { "at": 0.5, "tap": [60, 60] },
        { "at": 2.5, "tap": [60, 60] },
        { "at": 3.0, "tap": [384, 486], "comment": "Upload to YouTube" },
        { "at": 5.0, "tap": [476, 733], "comment": "its Close" },
        { "at": 6.0, "tap": [384, 538], "comment": "Upload to Facebook" },
        { "at": 8.0, "tap": [270, 276], "comment": "the login page's e-mail field" },
        { "at": 8.2, "text": "ann@social.example" },
        { "at": 8.5, "tap": [270, 321], "comment": "its password field" },
        { "at": 8.7, "text": "ann's pass\n" },
        { "at": 10.5, "tap": [270, 275], "comment": "Allow on the permission page" },
        { "at": 12.5, "tap": [286, 657], "comment": "Upload to Facebook on the form" },
        { "at": 14.5, "key": "escape" } ] })"},
};

TEST(SharingFormsRun, TheFormsShowAndARefusalsLongReasonShowsWholeUntilEscapeAnswersIt) {
    for (const Device& device : kDevices) {
        SCOPED_TRACE(device.name);
        const std::string dir = testenv::makeScratchDir(std::string("forms-") + device.name);
        const std::string frames = dir + "/frames";
        testsocial::SocialNetworkPeer social{kSocialKey, kSocialSecret};
        social.setAccount("ann@social.example", "ann's pass", {42, "session-key-42", "session-secret-42"});
        std::string reason;
        for (int i = 0; i < 6; ++i)
            reason +=
                "The video is longer than this account may upload, and the size is over the limit too. ";
        social.answer("facebook.video.getUploadLimits", [reason](const testsocial::Params& params) {
            return testsocial::SocialNetworkPeer::errorXML(1, reason, params);
        });
        // The video site's form opens only once its settings are there; nothing is uploaded.
        writeText(dir + "/settings.json",
                  R"({"net": {"ca_file": ")" + testnet::certificateAuthorityFile() +
                      R"("}, "facebook": {"api_key": ")" + kSocialKey + R"(", "api_secret": ")" +
                      kSocialSecret + R"(", "api_host": ")" + social.apiHost() + R"(", "video_host": ")" +
                      social.videoHost() + R"(", "login_host": ")" + social.loginHost() +
                      R"(", "page_id": "123456789012345"}, "youtube": {"login_host": "127.0.0.1:9", )"
                      R"("upload_host": "127.0.0.1:9", "developer_key": ")" +
                      std::string(98, 'k') + R"("}})");
        writeText(dir + "/script.json", device.script);
        const std::string phrase = makePhrase(dir, 0.2, 1.0);
        std::vector<std::string> args{
            "--headless", "--documents",        dir + "/Documents", "--mic", phrase,    "--frames", frames,
            "--script",   dir + "/script.json", "--seed",           "7",     "--until", "15.5"};
        if (device.tablet) args.push_back("--tablet");
        const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
        const Finished run = wait(spawn(programPath(), args, out, err,
                                        {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config",
                                         "LC_ALL=en_US.UTF-8", "JIBBERLOO_CREDENTIAL_STORE=memory"}),
                                  out, err);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string prefix = device.name;
        keepShots(frames, {{4.5, prefix + "-videosite-form"},
                           {12.0, prefix + "-social-form"},
                           {14.0, prefix + "-long-alert"},
                           {15.0, prefix + "-after-escape"}});

        const auto alert = frameAt(frames, 14.0), after = frameAt(frames, 15.0);
        ASSERT_TRUE(alert && after);
        const int width = alert->width(), height = alert->height();
        const Patch box = colourPatch(*alert, 0, 0, width, height, alertBlue);
        EXPECT_GT(box.count, 200 * 150) << "the alert's box";
        EXPECT_GT(box.top, 0);
        EXPECT_LT(box.bottom, height - 1) << "the box fits the screen";
        EXPECT_EQ(colourPatch(*after, 0, 0, width, height, alertBlue).count, 0) << "Escape answered it";
        ASSERT_FALSE(social.calls().empty());
        EXPECT_EQ(social.calls().back().params.at("method"), "facebook.video.getUploadLimits");
    }
}

constexpr double kLoginTap = 3.0;     // "Upload to Facebook" on the share sheet
constexpr double kPageTimeout = 60.0; // the login page's request
constexpr double kRunEnd = 130.0;     // past a second login's time-out too

// The colour a listing's line gives ("color=#6d83b3"), as 0 to 255 a channel.
std::optional<plat::Rgba> listedColour(const ListedView& view) {
    const size_t at = view.line.find(" color=#");
    if (at == std::string::npos) return std::nullopt;
    const unsigned long value = std::stoul(view.line.substr(at + 8, 6), nullptr, 16);
    return plat::Rgba{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value), 255};
}

// Whether `inner` lies within `outer`.
bool inside(const plat::Rect& inner, const plat::Rect& outer) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

// The headless program until `until` seconds: a take recorded, then "Upload to Facebook"
// with the social network's login server `silent`, which takes the connection and never
// answers (its other servers `social`); the screen listed in `dir`/views.txt, `more`
// arguments added.
Finished runLoginToASilentServer(const std::string& dir, const testnet::SilentPort& silent,
                                 const testsocial::SocialNetworkPeer& social, double until,
                                 const std::vector<std::string>& more = {}) {
    writeText(dir + "/settings.json",
              R"({"net": {"ca_file": ")" + testnet::certificateAuthorityFile() +
                  R"("}, "facebook": {"api_key": ")" + kSocialKey + R"(", "api_secret": ")" + kSocialSecret +
                  R"(", "api_host": ")" + social.apiHost() + R"(", "video_host": ")" + social.videoHost() +
                  R"(", "login_host": ")" + silent.host() + R"(", "page_id": "123456789012345"}})");
    writeText(dir + "/script.json",
              scriptJson({tap(0.5, {30, 30}, "", "record"), tap(2.5, {30, 30}, "", "stop"),
                          tap(kLoginTap, {160, 334}, "", "Upload to Facebook")}));
    EXPECT_TRUE(silentMic(dir + "/mic.wav", 10));
    std::vector<std::string> args{"--headless",
                                  "--documents",
                                  dir + "/Documents",
                                  "--mic",
                                  dir + "/mic.wav",
                                  "--views",
                                  dir + "/views.txt",
                                  "--script",
                                  dir + "/script.json",
                                  "--seed",
                                  "7",
                                  "--until",
                                  number(until)};
    args.insert(args.end(), more.begin(), more.end());
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    return wait(
        spawn(programPath(), args, out, err,
              {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "JIBBERLOO_CREDENTIAL_STORE=memory"}),
        out, err);
}

TEST(SocialLoginRun, AServerThatNeverAnswersShowsTheSpinnerThenOneAlert) {
    const std::string dir = testenv::makeScratchDir("social-login");
    testnet::SilentPort silent;
    testsocial::SocialNetworkPeer social{kSocialKey, kSocialSecret};
    const Finished run = runLoginToASilentServer(dir, silent, social, kRunEnd);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    const ViewsFile listings(dir + "/views.txt");

    // While the page loads, the spinner turns in the middle of the dialog's page, in a
    // colour that shows on the page's white.
    const Listing loading = within(listings.at(kLoginTap + 10), "FBLoginDialog");
    ASSERT_FALSE(loading.empty()) << "no login dialog on show while its page loads";
    const ListedView* page = nullptr;
    const ListedView* spinner = nullptr;
    for (const ListedView& view : loading) {
        if (view.kind == "WebView") page = &view;
        if (view.kind == "ActivityIndicatorView") spinner = &view;
    }
    ASSERT_TRUE(page && spinner) << "the dialog has no page or no spinner on show";
    EXPECT_TRUE(spinner->shows(" spinning")) << spinner->line;
    EXPECT_TRUE(inside(spinner->frame, page->frame)) << spinner->line << " outside " << page->line;
    const std::optional<plat::Rgba> ink = listedColour(*spinner);
    ASSERT_TRUE(ink) << spinner->line;
    EXPECT_FALSE(closeTo(*ink, plat::Rgba{255, 255, 255, 255}, 60))
        << "white on the white page: " << spinner->line;

    // One alert over the whole run: the choice, naming the server, from the page's
    // time-out on the run's clock to the end; the login is not shown again behind it.
    const std::vector<std::string> choice{"Error", "Error -1001: " + testnet::timedOutText(silent.host()),
                                          "Cancel", "Retry"};
    std::optional<double> alertFrom;
    for (const auto& [index, listing] : listings.all()) {
        const double at = index / 10.0;
        const Listing alert = within(listing, "AlertView");
        if (!alert.empty()) {
            EXPECT_EQ(textsOf(alert), choice) << "at " << at << " s";
            if (!alertFrom) alertFrom = at;
        } else {
            EXPECT_FALSE(alertFrom) << "the alert went away by itself at " << at << " s";
        }
        // (The failed dialog fades out under the alert first.)
        if (alertFrom && at > *alertFrom + 0.5) {
            EXPECT_TRUE(within(listing, "FBLoginDialog").empty()) << "a login shown again at " << at << " s";
        }
    }
    ASSERT_TRUE(alertFrom) << "no alert";
    EXPECT_NEAR(*alertFrom, kLoginTap + kPageTimeout, 1.0) << "the alert did not come at the page's time-out";
    EXPECT_TRUE(social.calls().empty());
}

// The frames of a headless run show the login dialog's spinner turning while its page
// loads: a step every twelfth of a second, so every frame (0.1 s apart) moves it on.
TEST(SocialLoginRun, TheSpinnerTurnsFromFrameToFrameWhileThePageLoads) {
    const std::string dir = testenv::makeScratchDir("social-spinner"), frames = dir + "/frames";
    testnet::SilentPort silent;
    testsocial::SocialNetworkPeer social{kSocialKey, kSocialSecret};
    constexpr double kFrom = kLoginTap + 5.0, kUntil = kFrom + 1.0;
    const Finished run = runLoginToASilentServer(dir, silent, social, kUntil, {"--frames", frames});
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    const ViewsFile listings(dir + "/views.txt");
    const ListedView* spinner = nullptr;
    const Listing loading = within(listings.at(kFrom), "FBLoginDialog");
    for (const ListedView& view : loading)
        if (view.kind == "ActivityIndicatorView" && view.shows(" spinning")) spinner = &view;
    ASSERT_TRUE(spinner) << "no spinner on show " << kFrom << " s into the run";
    EXPECT_LE(listings.all().rbegin()->first, int(kFrom * 10))
        << "the views changed no more: only the spinner moves";

    const plat::Rect& wheel = spinner->frame;
    for (double at = kFrom; at < kUntil - 0.05; at += 0.1) {
        SCOPED_TRACE(at);
        const auto before = frameAt(frames, at), after = frameAt(frames, at + 0.1);
        ASSERT_TRUE(before && after);
        int changed = 0;
        for (int y = int(wheel.minY()); y < int(wheel.maxY()); ++y)
            for (int x = int(wheel.minX()); x < int(wheel.maxX()); ++x)
                changed += before->pixel(x, y) != after->pixel(x, y);
        EXPECT_GT(changed, 10) << "the spinner stood still";
    }
}

} // namespace
