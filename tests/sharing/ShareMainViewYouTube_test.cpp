// The sharing screen's video-site upload against the loopback video site: the form, a
// whole upload with its progress and result panel, refusals shown as alerts with the
// form again, the stop button, the checks of the typed fields, and the keyboard slide.
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URLConnection.h"
#include "platform/security/CredentialStore.h"
#include "platform/services/Analytics.h"
#include "platform/services/BackgroundWork.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "recording/AnimRecording.h"
#include "sharing/ShareMainView.h"
#include "tests/support/ProgramState.h"
#include "tests/support/WindowAlerts.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/videosite/VideoSitePeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

const std::string kDeveloperKey = std::string(92, 'K') + "-_9zQ8";

struct SheetDelegate : ShareMainViewDelegate {
    std::vector<std::string> heard;
    void showActionSheet() override { heard.push_back("showActionSheet"); }
    void showActionSheetIpadOnMainThread() override { heard.push_back("showActionSheetIpadOnMainThread"); }
    void shareMainViewDidClose() override { heard.push_back("shareMainViewDidClose"); }
};

class YouTubeFlowTest : public ::testing::Test {
  protected:
    testenv::ProgramState state;
    testnet::NetTestScope scope;
    testvideosite::VideoSitePeer peer;
    std::unique_ptr<plat::CredentialStore> store = plat::CredentialStore::makeMemory();
    std::shared_ptr<plat::Window> window;
    std::shared_ptr<plat::ViewController> host;
    std::shared_ptr<ShareMainView> screen;
    SheetDelegate delegate;
    std::string video;

    void SetUp() override {
        plat::CredentialStore::installShared(store.get());
        peer.setDeveloperKey(kDeveloperKey);
        peer.addAccount("pim.user", "  pass word ", "TOKEN-7");
        useSiteSettings();
        // Bytes a text reader would stumble on: NULs, line ends, a part boundary.
        static const char head[] = "\0\0\0\x18"
                                   "ftypmp42\r\n--END_OF_PART_0--\r\n";
        video.assign(head, sizeof head - 1);
        for (int i = 0; i < 200000; ++i)
            video += char(i * 31 % 253);
        open(false);
    }

    void TearDown() override {
        screen.reset();
        host.reset();
        window.reset();
        plat::CredentialStore::installShared(nullptr);
    }

    // The video site's settings, with `more` (members of the settings object) after them.
    void useSiteSettings(const std::string& more = "") {
        useSettings(R"({"youtube": {"login_host": ")" + peer.host() + R"(", "upload_host": ")" + peer.host() +
                    R"(", "developer_key": ")" + kDeveloperKey + R"("})" + (more.empty() ? "" : ", " + more) +
                    "}");
    }

    static void useSettings(const std::string& json) {
        std::ofstream(plat::Settings::shared().path(), std::ios::trunc) << json;
        plat::Settings::shared().reload();
    }

    std::string writeVideo(const std::string& name, const std::string& bytes) {
        const std::string path = plat::Paths::appendPathComponent(scope.folder(), name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The screen of the video-site share presented over a host screen; the take's video is
    // made already, so the short conversion leads straight to the form.
    void open(bool tablet, const std::string& videoName = "AR_Video.mp4", bool expectForm = true) {
        if (screen) host->dismissModalViewController(false);
        state.runFor(0.5);
        screen.reset();
        plat::Device::setTablet(tablet);
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        window = std::make_shared<plat::Window>();
        window->makeKeyAndVisible();
        host = std::make_shared<plat::ViewController>();
        window->setRootViewController(host);
        AnimRecording::sharedRecording().isVideoProcessed = true;
        screen = std::make_shared<ShareMainView>(ShareMainView::interfaceFileName(tablet),
                                                 writeVideo(videoName, video));
        screen->setShareType(ShareMainView::kShareToYouTube);
        screen->setDelegate(&delegate);
        host->presentModalViewController(screen, false);
        // The conversion reuses the video; its thread may end a little after the loop's turn.
        for (int turn = 0; turn < 200 && (screen->isConverting() || (!onShow(form()) && alerts().empty()));
             ++turn) {
            state.runFor(0.5);
            if (screen->isConverting()) std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(screen->isConverting());
        ASSERT_EQ(onShow(form()), expectForm);
    }

    YouTubeUpload& form() { return *screen->youtubeupload(); }
    bool onShow(const plat::View& panel) const { return panel.superview() == screen->view().get(); }

    void fill(const std::string& username, const std::string& password, const std::string& title,
              const std::string& description = "A take\nwith <two> lines & more") {
        form().usernameView->setText(username);
        form().passwordView->setText(password);
        form().titleView->setText(title);
        form().descriptionView->setText(description);
    }

    // Presses the form's upload button and lets the upload run to its end.
    void upload() {
        form().shareButton->sendActions(plat::ControlEvent::TouchUpInside);
        settle();
    }

    // Runs the loop until the exchanges and the work on workers have ended and reported.
    void settle() {
        state.runFor(2.0);
        plat::waitForBackgroundWork();
        state.runFor(1.0);
    }

    std::vector<plat::AlertView*> alerts() const { return testenv::alertsIn(*window); }
    void dismissAlerts() {
        for (plat::AlertView* alert : alerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }

    static bool keepsScreenOn() { return plat::Application::sharedApplication().isIdleTimerDisabled(); }
};

TEST_F(YouTubeFlowTest, AnUploadFromTheFormSendsEverythingAndShowsTheLinksOfTheNewVideo) {
    // The form as shown.
    ASSERT_TRUE(onShow(form()));
    EXPECT_EQ(form().labelUsername->text(), "Username:");
    EXPECT_EQ(form().labelPassword->text(), "Password:");
    EXPECT_EQ(form().labelTitle->text(), "Title:");
    EXPECT_EQ(form().labelDescription->text(), "Description:");
    EXPECT_EQ(form().usernameView->placeholder(), "YouTube username");
    EXPECT_EQ(form().passwordView->placeholder(), "YouTube password");
    EXPECT_TRUE(form().passwordView->isSecureTextEntry());
    EXPECT_EQ(form().shareButton->titleForState(plat::ControlState::Normal).value_or(""),
              "Upload to YouTube");
    EXPECT_EQ(form().closeButton->titleForState(plat::ControlState::Normal).value_or(""), "Close");
    EXPECT_EQ(form().titleView->text(), "Jibberloo Pim, Pim & Pim");
    EXPECT_EQ(form().usernameView->text(), "");

    // The maker's server that registers the new video's link.
    testnet::TestServer registry(testnet::TestServer::Scheme::Https);
    registry.answer("/rest/v1/yabblers-web/Jibberpim/", testnet::Answer::text("ok"));
    useSiteSettings(R"("videolink": {"host": "127.0.0.1:)" + std::to_string(registry.port()) +
                    R"(", "credential": "SmliYmVyOnBpbTEy"})");

    fill("pim.user", "  pass word ", "My \"take\" <1> & 'more'");
    form().shareButton->sendActions(plat::ControlEvent::TouchUpInside);
    // At once: the form gives way to the progress panel and the screen stays on.
    EXPECT_FALSE(onShow(form()));
    const auto& progress = *screen->youTubeUploadProgress();
    ASSERT_TRUE(onShow(progress));
    EXPECT_EQ(progress.labelUpload->text(), "Uploading video...");
    EXPECT_EQ(progress.buttonStopUploading->titleForState(plat::ControlState::Normal).value_or(""),
              "Cancel upload");
    EXPECT_FALSE(progress.progressView->isHidden());
    EXPECT_TRUE(keepsScreenOn());
    // The login is kept as typed for the next time.
    const UserCredentials stored = UserCredentials::load();
    EXPECT_EQ(stored.username, "pim.user");
    EXPECT_EQ(stored.password, "  pass word ");

    settle();
    // No alert but the rate question, which follows the result panel while the application
    // is not rated.
    const std::vector<plat::AlertView*> shown = alerts();
    ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? std::string() : shown[0]->message());
    EXPECT_EQ(shown[0]->tag(), ShareMainView::kAlertRateApplication) << shown[0]->message();

    // What the site received.
    ASSERT_EQ(peer.logins().size(), 1u);
    EXPECT_EQ(peer.logins()[0].form["Email"], "pim.user");
    EXPECT_EQ(peer.logins()[0].form["Passwd"], "  pass word ");
    ASSERT_EQ(peer.uploads().size(), 1u);
    const testvideosite::Upload got = peer.uploads()[0];
    EXPECT_EQ(got.path, "/feeds/api/users/default/uploads");
    EXPECT_EQ(got.header("X-GData-Key"), "key=" + kDeveloperKey);
    EXPECT_EQ(got.header("Authorization"), "GoogleLogin auth=TOKEN-7");
    EXPECT_EQ(got.header("Slug"), "AR_Video.mp4");
    ASSERT_EQ(got.parts.size(), 2u);
    ASSERT_TRUE(got.metadata.readable);
    EXPECT_EQ(got.metadata.title, "My \"take\" <1> & 'more'");
    EXPECT_EQ(got.metadata.titleType, "plain");
    EXPECT_EQ(got.metadata.description, "A take\nwith <two> lines & more");
    EXPECT_EQ(got.metadata.descriptionType, "plain");
    EXPECT_EQ(got.metadata.category, "Film");
    EXPECT_EQ(got.metadata.categoryScheme, plat::kYouTubeCategoryScheme);
    EXPECT_EQ(got.metadata.keywords, "Jibberloo Pim, Pim & Pim, jibberpim, jibberloo pim, jibberloo, "
                                     "funny animation, funny cartoon, Quorvel, QuorvelJibberloo");
    EXPECT_FALSE(got.metadata.isPrivate);
    EXPECT_EQ(got.parts[1].header("Content-Type"), "video/mp4");
    EXPECT_TRUE(got.parts[1].content == video) << "the video's bytes arrive unchanged";

    // The links read back: the first link, and from the fetched entry the thumbnail and
    // the player.
    EXPECT_EQ(peer.entryFetches(), std::vector<std::string>{"/feeds/api/users/default/uploads/video1"});
    EXPECT_EQ(screen->youtubeVideoUrl(), "https://video.example/watch?v=video1");
    EXPECT_EQ(screen->youtubeVideoThumbUrl(), testvideosite::VideoSitePeer::thumbnailURL("video1"));
    EXPECT_EQ(screen->youtubeVideoSwfUrl(),
              testvideosite::VideoSitePeer::playerURL("video1") + "&autoplay=1");
    // The first link registered with the maker's server.
    const auto registered = registry.received();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].method, "PUT");
    EXPECT_EQ(
        registered[0].query.rfind("videoUrl=https%3A%2F%2Fvideo.example%2Fwatch%3Fv%3Dvideo1&deviceId=", 0),
        0u)
        << registered[0].query;

    // The progress reached its end; then the result panel replaced the progress panel.
    EXPECT_EQ(progress.progressView->progress(), 1.0f);
    EXPECT_TRUE(progress.progressView->isHidden());
    EXPECT_FALSE(onShow(progress));
    const auto& result = *screen->uploadYouTubeFinished();
    ASSERT_TRUE(onShow(result));
    EXPECT_EQ(screen->view()->subviews().back().get(), &result);
    EXPECT_EQ(result.labelUploadFinished->text(), "Your video was uploaded to YouTube.");
    EXPECT_EQ(result.buttonPostToFacebook->titleForState(plat::ControlState::Normal).value_or(""),
              "Post to Facebook");
    EXPECT_EQ(result.buttonSendViaEmail->titleForState(plat::ControlState::Normal).value_or(""),
              "Send via email");
    EXPECT_EQ(result.buttonClose->titleForState(plat::ControlState::Normal).value_or(""), "Close");
    EXPECT_FALSE(keepsScreenOn());
    // "No Thanks" is kept and leaves the result panel on show.
    shown[0]->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(screen->hasUserRatedApplication());
    EXPECT_TRUE(onShow(result));

    // Close: the event, the panel gone, the screen closed for good.
    const std::string events = scope.folder() + "/events.jsonl";
    ASSERT_EQ(plat::Analytics::shared().startSession("account", "00112233445566778899aabbccddeeff", events),
              plat::Analytics::Backend::JsonLinesFile);
    result.buttonClose->sendActions(plat::ControlEvent::TouchUpInside);
    plat::Analytics::shared().endSession();
    std::stringstream sent;
    sent << std::ifstream(events).rdbuf();
    EXPECT_NE(sent.str().find("\"ShareVideoToYoutube\""), std::string::npos) << sent.str();
    EXPECT_FALSE(onShow(result));
    EXPECT_EQ(delegate.heard, std::vector<std::string>{"shareMainViewDidClose"});
    EXPECT_EQ(host->modalViewController(), nullptr);
}

TEST_F(YouTubeFlowTest, ARefusedUploadShowsItsAlertAndTheFormAgainWithTheAttemptsValues) {
    struct Case {
        const char* label;
        std::string loginAnswer; // every login answered so; "" for the scripted accounts
        std::string settings;    // "" keeps the fixture's
        std::string message;     // the alert's message, or a part of it
        bool exact = true;
    };
    const std::string host = peer.host();
    // A login server that takes the connection and never answers: its 60 s cut short.
    testnet::SilentPort silent;
    plat::URLConnection::setLongestTimeout(1.0);
    const Case cases[] = {
        {"the usual word", "Error=BadAuthentication\n", "", "Wrong username or password"},
        {"upper case", "Error=BADAUTHENTICATION\n", "", "Wrong username or password"},
        {"mixed case", "Url=x\r\nError=badAuthentication\r\n", "", "Wrong username or password"},
        {"captcha", "Error=CaptchaRequired\nCaptchaToken=t\nCaptchaUrl=Captcha?ctoken=t\n", "",
         "Cannot upload at the moment. Try again in 10 sec."},
        {"unknown word", "Error=ServiceDisabled\n", "", "Error while uploading to YouTube"},
        {"no word", "Info=nothing\n", "", "(status 403)", false},
        {"a login server that never answers", "",
         R"({"youtube": {"login_host": ")" + silent.host() + R"(", "upload_host": ")" + host +
             R"(", "developer_key": ")" + kDeveloperKey + R"("}})",
         testnet::timedOutText(silent.host())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.settings.empty()) useSettings(c.settings);
        peer.failLogins(c.loginAnswer);
        fill("pim.user", " other pass ", "Changed title", "Typed\tdescription");
        upload();
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->title(), "Error");
        if (c.exact)
            EXPECT_EQ(shown[0]->message(), c.message);
        else
            EXPECT_NE(shown[0]->message().find(c.message), std::string::npos) << shown[0]->message();
        EXPECT_EQ(shown[0]->numberOfButtons(), 1);
        EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "OK");
        EXPECT_EQ(shown[0]->delegate(), nullptr);
        dismissAlerts();
        // The form again: this attempt's login, the fixed title, the description as typed.
        EXPECT_FALSE(onShow(*screen->youTubeUploadProgress()));
        ASSERT_TRUE(onShow(form()));
        EXPECT_EQ(form().usernameView->text(), "pim.user");
        EXPECT_EQ(form().passwordView->text(), " other pass ");
        EXPECT_EQ(form().titleView->text(), "Jibberloo Pim, Pim & Pim");
        EXPECT_EQ(form().descriptionView->text(), "Typed\tdescription");
        EXPECT_FALSE(keepsScreenOn());
        EXPECT_TRUE(delegate.heard.empty());
    }
    EXPECT_TRUE(peer.uploads().empty());
}

TEST_F(YouTubeFlowTest, StopDuringTheUploadClosesTheConnectionAndShowsTheFormWithoutAnAlert) {
    video.assign(16 << 20, 'v'); // more than the socket buffers hold while the site waits
    open(false);
    peer.holdUploads();
    fill("pim.user", "  pass word ", "Stopped");
    form().shareButton->sendActions(plat::ControlEvent::TouchUpInside);
    const auto& progress = *screen->youTubeUploadProgress();
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (progress.progressView->progress() == 0.0f && std::chrono::steady_clock::now() < giveUp) {
        state.loop().runDueEvents();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GT(progress.progressView->progress(), 0.0f);
    EXPECT_TRUE(keepsScreenOn());

    progress.buttonStopUploading->sendActions(plat::ControlEvent::TouchUpInside);
    EXPECT_FALSE(onShow(progress));
    EXPECT_TRUE(onShow(form()));
    EXPECT_FALSE(keepsScreenOn());
    peer.release();
    ASSERT_TRUE(peer.waitForUploads(1, 30s));
    EXPECT_FALSE(peer.uploads()[0].complete) << "the connection was closed";
    EXPECT_LT(peer.uploads()[0].receivedLength, peer.uploads()[0].declaredLength);
    settle();
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(onShow(form()));
    EXPECT_FALSE(onShow(*screen->uploadYouTubeFinished()));
    EXPECT_EQ(form().titleView->text(), "Jibberloo Pim, Pim & Pim");
}

TEST_F(YouTubeFlowTest, TheFormRefusesBlankFieldsAndStoresTheLoginAsTyped) {
    struct Case {
        std::string username, password, title;
        const char* warning; // nullptr: accepted
    };
    const Case cases[] = {
        {"", "pw", "t", "You have to enter your YouTube username"},
        {" \t ", "pw", "t", "You have to enter your YouTube username"},
        {"", "", "", "You have to enter your YouTube username"},
        {"u", "   ", "t", "You have to enter your YouTube password"},
        {"u", "\t", "", "You have to enter your YouTube password"},
        {"u", "pw", "", "Enter video title"},
        {"u", "pw", " \t", "Enter video title"},
        {" u ", "  pass word ", " t ", nullptr},
        {"\tpim.user", "pw\t", "t", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.username + "] [" + c.password + "] [" + c.title + "]");
        const size_t loginsBefore = peer.logins().size();
        fill(c.username, c.password, c.title);
        form().shareButton->sendActions(plat::ControlEvent::TouchUpInside);
        if (c.warning) {
            const auto shown = alerts();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0]->title(), "Warning");
            EXPECT_EQ(shown[0]->message(), c.warning);
            EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "OK");
            EXPECT_EQ(shown[0]->delegate(), &form());
            dismissAlerts();
            EXPECT_TRUE(onShow(form()));
            EXPECT_FALSE(onShow(*screen->youTubeUploadProgress()));
            state.runFor(1.0);
            EXPECT_EQ(peer.logins().size(), loginsBefore) << "nothing is sent";
            EXPECT_EQ(UserCredentials::load().username, "") << "nothing is stored";
            continue;
        }
        EXPECT_EQ(UserCredentials::load().username, c.username);
        EXPECT_EQ(UserCredentials::load().password, c.password);
        settle();
        ASSERT_EQ(peer.logins().size(), loginsBefore + 1);
        EXPECT_EQ(peer.logins().back().form["Email"], c.username);
        EXPECT_EQ(peer.logins().back().form["Passwd"], c.password);
        dismissAlerts(); // the site does not know the account
        ASSERT_TRUE(onShow(form()));
    }
}

TEST_F(YouTubeFlowTest, TheEntryIsFetchedOffTheMainThreadAndAFailedFetchLeavesOnlyThoseLinksOut) {
    // An entry that answers only when the test says so.
    testnet::TestServer slow(testnet::TestServer::Scheme::Https);
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    slow.answer("/entry/video1", [answered](const testnet::Received&) {
        answered.wait_for(10s);
        return testnet::Answer::text("<entry><media:thumbnail url='T1' height='9'/>"
                                     "<media:content url='P1' type='x'/></entry>");
    });
    peer.setEntryLinks(
        {{"alternate", "https://video.example/watch?v=slow"}, {"self", slow.url("/entry/video1")}});
    fill("pim.user", "  pass word ", "Slow");
    form().shareButton->sendActions(plat::ControlEvent::TouchUpInside);
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (slow.count("/entry/video1") == 0 && std::chrono::steady_clock::now() < giveUp) {
        state.loop().runDueEvents();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(slow.count("/entry/video1"), 1u);
    // The main loop goes on while the site has not answered: the upload is done, there is
    // nothing left to stop, and the result waits for the entry.
    const auto before = std::chrono::steady_clock::now();
    state.loop().runDueEvents();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    const auto& progress = *screen->youTubeUploadProgress();
    EXPECT_TRUE(onShow(progress));
    EXPECT_TRUE(progress.buttonStopUploading->isHidden());
    EXPECT_FALSE(onShow(*screen->uploadYouTubeFinished()));
    answer.set_value();
    settle();
    EXPECT_TRUE(onShow(*screen->uploadYouTubeFinished()));
    // The rate question over the result panel, answered so that it waits a while.
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->tag(), ShareMainView::kAlertRateApplication);
    dismissAlerts();
    EXPECT_EQ(screen->youtubeVideoThumbUrl(), "T1");
    EXPECT_EQ(screen->youtubeVideoSwfUrl(), "P1&autoplay=1");
    EXPECT_EQ(screen->youtubeVideoUrl(), "https://video.example/watch?v=slow");

    // A self link nobody answers: the thumbnail and player stay unknown, the rest goes on.
    testnet::RefusedPort refused;
    peer.setEntryLinks({{"alternate", "https://video.example/watch?v=2"}, {"self", refused.url("/entry")}});
    ShareMainView::hidePanel(*screen->uploadYouTubeFinished());
    screen->showYouTubeUpload();
    fill("pim.user", "  pass word ", "Again");
    upload();
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(onShow(*screen->uploadYouTubeFinished()));
    EXPECT_EQ(screen->youtubeVideoUrl(), "https://video.example/watch?v=2");
    EXPECT_EQ(screen->youtubeVideoThumbUrl(), "");
    EXPECT_EQ(screen->youtubeVideoSwfUrl(), "");
}

TEST_F(YouTubeFlowTest, AnAviGoesWithItsOwnMediaTypeAndTheFormsCloseLeadsBackToTheSheet) {
    static const char avi[] = "RIFF\x10\0\0\0AVI LIST";
    video.assign(avi, sizeof avi - 1);
    open(false, "AR_Video.avi");
    fill("pim.user", "  pass word ", "Avi");
    upload();
    ASSERT_EQ(peer.uploads().size(), 1u);
    ASSERT_EQ(peer.uploads()[0].parts.size(), 2u);
    EXPECT_EQ(peer.uploads()[0].header("Slug"), "AR_Video.avi");
    EXPECT_EQ(peer.uploads()[0].parts[1].header("Content-Type"), "video/x-msvideo");

    // Shown again from the start, the form's close button goes back to the sheet.
    ShareMainView::hidePanel(*screen->uploadYouTubeFinished());
    screen->showYouTubeUpload();
    form().closeButton->sendActions(plat::ControlEvent::TouchUpInside);
    EXPECT_FALSE(onShow(form()));
    EXPECT_EQ(delegate.heard, std::vector<std::string>{"showActionSheet"});
    EXPECT_EQ(host->modalViewController(), nullptr);
}

// The settings the upload needs are checked before the form asks for a name and password:
// every one missing or malformed is named at once, with the settings file, and OK leads
// back to the sheet.
TEST_F(YouTubeFlowTest, MissingSettingsAreNamedAllAtOnceBeforeTheForm) {
    const std::string site = peer.host();
    const std::string file = plat::Settings::shared().path();
    const std::string setThem = " Set them in the settings file \"" + file + "\".";
    const std::string inFile = " in the settings file \"" + file + "\"";
    const std::string keyForm = " (98 characters: letters a-z and A-Z, digits, \"-\" and \"_\")";
    const std::string allThree =
        "The video site is not set up: set \"youtube.login_host\", \"youtube.upload_host\" "
        "and \"youtube.developer_key\"";
    // A trailing comma, reported at the closing brace after it.
    const std::string broken =
        R"({"youtube": {"login_host": ")" + site + R"(", "developer_key": ")" + kDeveloperKey + R"("},})";
    const struct {
        const char* label;
        std::string settings;
        std::string message;
        bool duringUpload; // taken away after the form was shown
    } cases[] = {
        {"none", "{}", allThree + inFile + ".", false},
        {"malformed ones",
         R"({"youtube": {"login_host": ")" + site +
             R"(", "upload_host": "https://site.example/", "developer_key": "s3cret"}})",
         "The video site is not set up: \"youtube.upload_host\" is no host name, and "
         "\"youtube.developer_key\" is no developer key" +
             keyForm + "." + setThem,
         false},
        // 98 bytes, but a letter outside a-z: the form says which letters.
        {"a key with an accented letter",
         R"({"youtube": {"login_host": ")" + site + R"(", "upload_host": ")" + site +
             R"(", "developer_key": ")" + std::string(96, 'K') + "\u00e9" + R"("}})",
         "The video site is not set up: \"youtube.developer_key\" is no developer key" + keyForm + "." +
             " Set it in the settings file \"" + file + "\".",
         false},
        {"one of each", R"({"youtube.login_host": "a b", "youtube.upload_host": ")" + site + R"("})",
         "The video site is not set up: \"youtube.login_host\" is no host name, and "
         "\"youtube.developer_key\" "
         "is missing." +
             setThem,
         false},
        {"a file that cannot be read", broken,
         allThree + inFile + " (it is not valid JSON at line 1, column " + std::to_string(broken.size()) +
             ", so none of its settings are used).",

         false},
        {"none, since the form was shown", "{}", allThree + inFile + ".", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        delegate.heard.clear();
        if (c.duringUpload) {
            open(false);
            useSettings(c.settings);
            fill("pim.user", "pass", "Title");
            upload();
        } else {
            useSettings(c.settings);
            open(false, "AR_Video.mp4", false);
        }
        EXPECT_FALSE(onShow(form())) << "no form to type into";
        EXPECT_FALSE(onShow(*screen->youTubeUploadProgress()));
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->title(), "Error");
        EXPECT_EQ(shown[0]->message(), c.message);
        EXPECT_EQ(shown[0]->message().find("s3cret"), std::string::npos);
        EXPECT_EQ(shown[0]->numberOfButtons(), 1);
        dismissAlerts();
        EXPECT_EQ(delegate.heard, std::vector<std::string>{"showActionSheet"});
        EXPECT_EQ(host->modalViewController(), nullptr);
        useSiteSettings();
    }
    EXPECT_TRUE(peer.uploads().empty());
}

// Out of the way of the on-screen keyboard; a desktop's keyboard covers nothing, so there
// the view stays.
TEST_F(YouTubeFlowTest, OnAPhoneTheViewSlidesUpForTheTitleAndTheDescriptionOnly) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        open(tablet);
        const plat::View& slid = *screen->view();
        const double rest = slid.frame().origin.y;
        ASSERT_EQ(rest, 0);
        struct Step {
            plat::Responder* field;
            double phoneY;
        };
        for (const Step& step :
             {Step{form().usernameView.get(), 0}, Step{form().passwordView.get(), 0},
              Step{form().titleView.get(), -50}, Step{form().descriptionView.get(), -190}}) {
            ASSERT_TRUE(step.field->becomeFirstResponder());
            EXPECT_EQ(slid.frame().origin.y, tablet ? 0 : step.phoneY);
            ASSERT_TRUE(step.field->resignFirstResponder());
            EXPECT_EQ(slid.frame().origin.y, 0);
        }
        // From the title straight to the description: the description's slide.
        ASSERT_TRUE(form().titleView->becomeFirstResponder());
        ASSERT_TRUE(form().descriptionView->becomeFirstResponder());
        EXPECT_EQ(slid.frame().origin.y, tablet ? 0 : -190);
        form().closeKeyboardVideo();
        EXPECT_EQ(slid.frame().origin.y, 0);
    }
    plat::Application::sharedApplication().setOnScreenKeyboard(false);
    open(false);
    for (plat::Responder* field :
         {(plat::Responder*)form().titleView.get(), (plat::Responder*)form().descriptionView.get()}) {
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_EQ(screen->view()->frame().origin.y, 0) << "a desktop's keyboard";
        ASSERT_TRUE(field->resignFirstResponder());
    }
}

// The run's client is program-wide state: what one test left in it (here a progress
// handler holding a token) goes with that test's state.
TEST(YouTubeClientState, TheClientOfOneTestIsLetGoWhenItsProgramStateEnds) {
    auto token = std::make_shared<int>(0);
    plat::YouTubeService* first = nullptr;
    {
        testenv::ProgramState state;
        first = &ShareMainView::youTubeServiceWithUser("pim.user", "secret word");
        first->setServiceUploadProgressHandler([token](plat::YouTubeServiceTicket&, uint64_t, uint64_t) {});
        EXPECT_EQ(&ShareMainView::youTubeServiceWithUser("", ""), first) << "one client for the run";
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1) << "the client and its handler outlived the test";
}

} // namespace
