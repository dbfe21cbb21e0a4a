// Sharing the take on the social network from the sharing screen, against the social
// network played on loopback HTTPS: the login, the permission check, the form, the upload
// limit, the upload with its progress and cancel, the fan question, the failures' alerts,
// and the logout of every sharing site.
#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"
#include "sharing/FacebookBeforeUploadView.h"
#include "sharing/ShareMainView.h"
#include "sharing/VideoSite/UserCredentials.h"

#include "online/grid/AppsGridNews.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLConnection.h"
#include "platform/security/CredentialStore.h"
#include "platform/services/Analytics.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/IdleTimer.h"
#include "platform/ui/WebPage.h"
#include "platform/ui/Window.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "recording/AnimRecording.h"
#include "sharing/Facebook/FBLoginDialog.h"
#include "sharing/Facebook/FBPermissionDialog.h"
#include "sharing/Facebook/FBStreamDialog.h"
#include "tests/sharing/Facebook/PageInput.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WindowAlerts.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/social/SocialNetworkPeer.h"
#include "tests/support/web/PageWorkerEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kAppKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kAppSecret[] = "fedcba9876543210fedcba9876543210";
constexpr char kPageId[] = "123456789012345";
constexpr char kFixedTitle[] = "Jibberloo Pim, Pim & Pim";
constexpr char kLikeLink[] = "https://social.example/pages/%@/like";

const testsocial::PeerSession kSession{42, "session-key-42", "session-secret-42"};
// The account the login page logs in to kSession.
constexpr char kEmail[] = "pim@example.test";
constexpr char kPassword[] = "three voices";

std::string xmlAnswer(const std::string& element, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + element + ">" + inner + "</" + element + ">\n";
}

// Pseudo-random bytes of every value, so a byte lost or changed in the upload shows.
std::string videoBytes(size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    std::generate(bytes.begin(), bytes.end(), [&random] { return static_cast<char>(random()); });
    return bytes;
}

// The main screen's side: what the sharing screen asked of it.
struct SocialSheetDelegate : ShareMainViewDelegate {
    std::vector<std::string> calls;
    void showActionSheet() override { calls.push_back("sheet"); }
    void showActionSheetIpadOnMainThread() override { calls.push_back("sheetOnTablet"); }
    void shareMainViewDidClose() override { calls.push_back("closed"); }
};

// The screen with the rate question noted down and the video-site form left out.
class SocialTestScreen : public ShareMainView {
  public:
    explicit SocialTestScreen(bool tablet) : ShareMainView(ShareMainView::interfaceFileName(tablet)) {}
    std::vector<std::string> rateQuestions;
    size_t logins = 0;
    void facebookLogin() override {
        ++logins;
        ShareMainView::facebookLogin();
    }
    bool hasUserRatedApplication() override { return false; }
    void showUserApplicationRateDialog() override { rateQuestions.push_back("rate"); }
    void showYouTubeUpload() override {}
};

class FacebookShareTest : public ::testing::Test {
  public:
    static constexpr size_t kVideoSize = 300 * 1024;

  protected:
    FacebookShareTest() {
        plat::Device::setTablet(false);
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        plat::CredentialStore::installShared(keyring.get());
        plat::installURLOpenerBackend(&opener);
        plat::installWebPageEngine(engine.get());
        plat::Application::sharedApplication().setIdleTimerBackend(&idleTimer);
        usePeerSettings();
        window->makeKeyAndVisible();

        video = videoBytes(kVideoSize);
        const std::string path = AnimRecording::sharedRecording().videoRecordingPath();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << video;

        window->setRootViewController(host);
    }

    // The screen over the main screen, as the share sheet opens it; the take's video is
    // made already, so its flow starts right after the conversion panel.
    void present(int32_t type = ShareMainView::kShareToFacebook, bool tablet = false) {
        plat::Device::setTablet(tablet);
        AnimRecording::sharedRecording().isVideoProcessed = true;
        screen = std::make_shared<SocialTestScreen>(tablet);
        screen->setShareType(type);
        screen->setDelegate(&delegate);
        host->presentModalViewController(screen, false);
    }
    ~FacebookShareTest() override {
        plat::Application::sharedApplication().setIdleTimerBackend(nullptr);
        plat::installWebPageEngine(nullptr);
        plat::installURLOpenerBackend(nullptr);
        plat::CredentialStore::installShared(nullptr);
    }

    void setSetting(const char* key, std::optional<std::string> value) {
        envNames.push_back(plat::Settings::environmentName(key));
        env.emplace_back(envNames.back().c_str(), std::move(value));
    }
    // Every setting of the social network, set for the peer.
    void usePeerSettings() {
        setSetting(kFBSettingAPIKey, kAppKey);
        setSetting(kFBSettingAPISecret, kAppSecret);
        setSetting(kFBSettingAPIHost, peer.apiHost());
        setSetting(kFBSettingVideoHost, peer.videoHost());
        setSetting(kFBSettingLoginHost, peer.loginHost());
        setSetting(kFBSettingPageId, kPageId);
    }

    // A login saved by an earlier run, which the screen's session resumes.
    void saveLogin() {
        peer.addSession(kSession);
        FBSession::init()->begin(kSession.uid, kSession.key, kSession.secret, std::nullopt);
    }

    // The like link of the grid's feed.
    static void setLikeLink(const std::string& link) {
        AppsGridNews::sharedAppsGridNews().processJSON(R"({"fbl": ")" + link + R"("})");
    }

    // The permission check answers these in turn, then the last one again.
    void answerPermission(std::vector<std::string> answers) {
        peer.answer("Users.hasAppPermission", [answers, n = size_t(0)](const testsocial::Params&) mutable {
            const std::string& a = answers[std::min(n++, answers.size() - 1)];
            return xmlAnswer("users_hasAppPermission_response", a);
        });
    }
    void answerLimit(int64_t size) {
        peer.answer("facebook.video.getUploadLimits",
                    xmlAnswer("video_getUploadLimits_response",
                              "<length>1200</length><size>" + std::to_string(size) + "</size>"));
    }
    void answerUpload() {
        peer.answer("facebook.video.upload",
                    xmlAnswer("video_upload_response", "<vid>77</vid><link>https://video.example/v/77</link>"
                                                       "<src_big>https://video.example/t/77.jpg</src_big>"));
    }
    void answerFan(const std::string& answer) {
        peer.answer("pages.isFan", xmlAnswer("pages_isFan_response", answer));
    }
    // Everything a whole share answers after the login: the permission check these in
    // turn, the fan check `fan`.
    void answerShare(std::vector<std::string> permission, const std::string& fan) {
        answerPermission(std::move(permission));
        answerLimit(kVideoSize);
        answerUpload();
        answerFan(fan);
    }
    // Everything a whole share answers, the login saved.
    void answerAll(const std::string& fan = "0") {
        saveLogin();
        answerShare({"1"}, fan);
    }

    FacebookUpload& progressPanel() const { return *screen->facebookBackground(); }
    FacebookBeforeUploadView& form() const { return *screen->facebookBeforeUploadView(); }
    bool showing(const std::shared_ptr<plat::View>& panel) const {
        return panel && panel->superview() == screen->view().get();
    }
    std::vector<plat::AlertView*> alerts() const { return testenv::alertsIn(*window); }
    // Shows the screen and, where its step comes after the form, shares from the form: the
    // one alert that stands then (none when the form did not show or alerts piled up).
    plat::AlertView* theAlertAfterSharing(bool throughTheForm) {
        present();
        state.runFor(10.0);
        if (throughTheForm) {
            if (!showing(screen->facebookBeforeUploadView())) return nullptr;
            tap(*form().shareButton);
            state.runFor(30.0);
        }
        const auto shown = alerts();
        return shown.size() == 1 ? shown[0] : nullptr;
    }
    std::vector<std::string> methodsCalled() const {
        std::vector<std::string> methods;
        for (const testsocial::PeerCall& call : peer.calls())
            methods.push_back(call.params.count("method") ? call.params.at("method") : "");
        return methods;
    }
    static void tap(plat::Button& button) { button.sendActions(plat::ControlEvent::TouchUpInside); }

    // From the start to the form on show.
    void runToForm() {
        present();
        state.runFor(10.0);
        ASSERT_TRUE(showing(screen->facebookBeforeUploadView())) << "the form is not on show";
    }

    // The dialog of that kind and tag on show, or nullptr.
    template <class Dialog> std::shared_ptr<Dialog> dialogOnShow(int tag) const {
        auto dialog = std::dynamic_pointer_cast<Dialog>(screen->facebookDialog());
        return dialog && dialog->tag() == tag && dialog->isDescendantOf(window.get()) ? dialog : nullptr;
    }
    // The user fills in the login page on show and sends it.
    void logInThroughThePage() {
        const auto login = dialogOnShow<FBLoginDialog>(1);
        ASSERT_NE(login, nullptr) << "no login dialog on show";
        EXPECT_EQ(login->title(), "Log in");
        fbtest::logIn(state, *login, kEmail, kPassword);
    }
    // The logins the flow started, by itself or after a Retry.
    size_t loginAttempts() const { return screen ? screen->logins : 0u; }
    // The login form as the page received it, each time it was sent.
    size_t loginPosts() const {
        const std::vector<testnet::Received> requests = peer.pageRequests();
        return static_cast<size_t>(
            std::count_if(requests.begin(), requests.end(), [](const testnet::Received& r) {
                return r.path == FBLoginDialog::kLoginURL && r.method == "POST";
            }));
    }
    std::vector<std::string> methodsCalledSince(size_t first) const {
        const std::vector<std::string> methods = methodsCalled();
        return {methods.begin() + std::min(first, methods.size()), methods.end()};
    }

    // The choice after a login that failed again: alert 6 with Retry and Cancel, and no
    // dialog left on show.
    void expectTheLoginChoice(const plat::AlertView& alert) const {
        EXPECT_EQ(alert.tag(), 6);
        EXPECT_EQ(alert.title(), "Error");
        EXPECT_TRUE(alert.message().starts_with("Error ")) << alert.message();
        EXPECT_EQ(alert.buttonTitleAtIndex(0), "Cancel");
        EXPECT_EQ(alert.buttonTitleAtIndex(1), "Retry");
        const auto dialog = screen->facebookDialog();
        EXPECT_TRUE(!dialog || !dialog->isDescendantOf(window.get())) << "a dialog is left on show";
    }

    // From the form on show with the comment in it: the upload button, the limit check,
    // the upload with the video whole and the comment, the progress bar at 1, then the
    // result panel with the fan question over it and no rate question.
    void uploadAndExpectTheFanQuestion(const std::string& comment) {
        const size_t callsBefore = peer.calls().size();
        tap(*form().shareButton);
        EXPECT_FALSE(showing(screen->facebookBeforeUploadView()));
        EXPECT_EQ(progressPanel().facebookProgressLabel->text(), "Checking user upload limit...");
        EXPECT_FALSE(progressPanel().facebookCancelUploadButton->isHidden());
        EXPECT_TRUE(idleTimer.isScreenKeptOn());
        state.runFor(30.0);

        ASSERT_EQ(methodsCalledSince(callsBefore),
                  (std::vector<std::string>{"facebook.video.getUploadLimits", "facebook.video.upload",
                                            "pages.isFan"}));
        const testsocial::PeerCall upload = peer.calls()[callsBefore + 1];
        EXPECT_EQ(upload.server, "video");
        EXPECT_EQ(upload.params.at("title"), kFixedTitle);
        EXPECT_EQ(upload.params.at("description"), comment);
        ASSERT_EQ(upload.files.size(), 1u);
        EXPECT_TRUE(upload.files[0].content == video) << "the video arrived changed";
        EXPECT_EQ(peer.calls()[callsBefore + 2].params.at("page_id"), kPageId);
        EXPECT_EQ(progressPanel().progressViewFacebookUpload->progress(), 1.0f);
        EXPECT_EQ(screen->facebookVideoUrl(), "https://video.example/v/77");
        EXPECT_EQ(screen->facebookVideoThumbUrl(), "https://video.example/t/77.jpg");
        EXPECT_FALSE(idleTimer.isScreenKeptOn());

        // The result panel, and the fan question over it instead of the rate question.
        EXPECT_FALSE(showing(screen->facebookBackground()));
        ASSERT_TRUE(showing(screen->facebookUploadFinished()));
        EXPECT_EQ(screen->facebookUploadFinished()->labelTitle->text(),
                  "Your video was uploaded to Facebook.");
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->tag(), 7);
        EXPECT_EQ(shown[0]->title(), kFixedTitle);
        EXPECT_EQ(shown[0]->message(), "Become a fan on Facebook?");
        EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "NO");
        EXPECT_EQ(shown[0]->buttonTitleAtIndex(1), "YES");
        EXPECT_TRUE(screen->rateQuestions.empty());
    }

    testenv::ProgramState state;
    testnet::NetTestScope scope;
    std::unique_ptr<plat::CredentialStore> keyring = plat::CredentialStore::makeMemory();
    plat::url_opener_backends::RecordingURLOpener opener;
    std::unique_ptr<plat::WebPageEngine> engine =
        testweb::makePageWorkerEngine(plat::sdl_ttf::makeTextRasterizer());
    plat::IdleTimerRecord idleTimer;
    testsocial::SocialNetworkPeer peer{kAppKey, kAppSecret};
    std::list<std::string> envNames; // ScopedEnv keeps a pointer to its name
    std::list<testenv::ScopedEnv> env;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>();
    std::shared_ptr<plat::ViewController> host = std::make_shared<plat::ViewController>();
    SocialSheetDelegate delegate;
    std::string video;
    std::shared_ptr<SocialTestScreen> screen;
};

TEST_F(FacebookShareTest, SavedLoginUploadsTheVideoWithTheCommentAndAsksTheFanQuestion) {
    answerAll("0");
    setLikeLink(kLikeLink);
    present();
    state.runFor(0.4);
    // After the conversion panel, the waiting look: no bar, no button.
    EXPECT_TRUE(showing(screen->facebookBackground()));
    EXPECT_EQ(progressPanel().facebookProgressLabel->text(), "Working...");
    EXPECT_TRUE(progressPanel().progressViewFacebookUpload->isHidden());
    EXPECT_TRUE(progressPanel().facebookCancelUploadButton->isHidden());
    state.runFor(10.0);

    // The saved login goes straight on to the permission check, then the form.
    ASSERT_TRUE(showing(screen->facebookBeforeUploadView()));
    EXPECT_FALSE(showing(screen->facebookBackground()));
    EXPECT_EQ(screen->facebookDialog(), nullptr);
    EXPECT_EQ(form().labelDescription->text(), "Add your comment:");
    EXPECT_EQ(form().shareButton->titleForState(plat::ControlState::Normal).value_or(""),
              "Upload to Facebook");

    form().descriptionView->setText("Our bacteria sing");
    EXPECT_EQ(methodsCalled(), std::vector<std::string>{"Users.hasAppPermission"});
    uploadAndExpectTheFanQuestion("Our bacteria sing");
}

// After the upload the fan check runs only where the social network can be opened: a like
// link beginning with "http" says it can, "0" that it cannot, and without one the desktop
// cannot open the "fb:" address. Then the result panel, and either the fan question or
// the rate question.
struct FanCase {
    const char* name;
    std::optional<std::string> likeLink;
    std::string fan; // the fan check's answer
    bool fanCheck;
    bool fanQuestion;
};

class FacebookFanTest : public FacebookShareTest, public ::testing::WithParamInterface<FanCase> {};

TEST_P(FacebookFanTest, FanCheckFollowsTheLikeLink) {
    const FanCase& c = GetParam();
    answerAll(c.fan);
    if (c.likeLink) setLikeLink(*c.likeLink);
    runToForm();
    tap(*form().shareButton);
    state.runFor(30.0);
    const std::vector<std::string> methods = methodsCalled();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "pages.isFan"), c.fanCheck ? 1 : 0);
    EXPECT_TRUE(showing(screen->facebookUploadFinished()));
    const auto shown = alerts();
    EXPECT_EQ(shown.size(), c.fanQuestion ? 1u : 0u);
    if (c.fanQuestion && !shown.empty()) {
        EXPECT_EQ(shown[0]->tag(), 7);
    }
    EXPECT_EQ(screen->rateQuestions,
              c.fanQuestion ? std::vector<std::string>{} : std::vector<std::string>{"rate"});
}

INSTANTIATE_TEST_SUITE_P(LikeLinks, FacebookFanTest,
                         ::testing::Values(FanCase{"WebLinkNotAFan", kLikeLink, "0", true, true},
                                           FanCase{"WebLinkAFan", kLikeLink, "1", true, false},
                                           FanCase{"ZeroSkipsTheCheck", "0", "0", false, false},
                                           FanCase{"NoLinkAndNoFbHandler", std::nullopt, "0", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit equal to the video's size allows the upload; one byte less refuses it before
// any video byte goes out.
class FacebookUploadLimitTest : public FacebookShareTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(FacebookUploadLimitTest, LimitBelowTheVideoSizeRefusesBeforeAnyVideoByte) {
    const bool uploads = GetParam() >= int64_t(kVideoSize);
    answerAll("1");
    answerLimit(GetParam());
    runToForm();
    tap(*form().shareButton);
    state.runFor(30.0);
    const std::vector<std::string> methods = methodsCalled();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "facebook.video.upload"), uploads ? 1 : 0);
    EXPECT_FALSE(idleTimer.isScreenKeptOn());
    EXPECT_FALSE(showing(screen->facebookBackground()));
    const auto shown = alerts();
    if (uploads) {
        EXPECT_TRUE(showing(screen->facebookUploadFinished()));
        EXPECT_TRUE(shown.empty());
        return;
    }
    EXPECT_FALSE(showing(screen->facebookUploadFinished()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "Info");
    EXPECT_EQ(shown[0]->message(),
              "Can not upload to Facebook. Video size exceeds your Facebook upload limit. To increase "
              "video upload limits, you can verify your account with Facebook");
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"sheet"});
}

INSTANTIATE_TEST_SUITE_P(EqualAndOneByteLess, FacebookUploadLimitTest,
                         ::testing::Values(int64_t(FacebookShareTest::kVideoSize),
                                           int64_t(FacebookShareTest::kVideoSize) - 1));

// The cancel button stops the flow wherever it is pressed: neither a running limit check
// nor a running upload goes on, and the flow starts again from the login.
class FacebookCancelTest : public FacebookShareTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(FacebookCancelTest, CancelStopsTheRunningCallAndStartsOverAtTheLogin) {
    const std::string method = GetParam();
    answerAll();
    // The cancel button is pressed while the peer holds the call's answer back.
    const std::string answer =
        method == "facebook.video.upload"
            ? xmlAnswer("video_upload_response", "<link>https://video.example/v/1</link>")
            : xmlAnswer("video_getUploadLimits_response", "<size>" + std::to_string(kVideoSize) + "</size>");
    peer.answer(method, [this, answer](const testsocial::Params&) {
        plat::RunLoop::main().post([this] { tap(*progressPanel().facebookCancelUploadButton); });
        return answer;
    });
    runToForm();
    tap(*form().shareButton);
    state.runFor(0.1);
    // "Working..." again, then the login, the permission check and the form.
    EXPECT_EQ(progressPanel().facebookProgressLabel->text(), "Working...");
    EXPECT_TRUE(progressPanel().facebookCancelUploadButton->isHidden());
    EXPECT_FALSE(idleTimer.isScreenKeptOn());
    state.runFor(10.0);
    EXPECT_TRUE(showing(screen->facebookBeforeUploadView()));
    const std::vector<std::string> methods = methodsCalled();
    EXPECT_EQ(methods.back(), "Users.hasAppPermission");
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "facebook.video.upload"),
              method == "facebook.video.upload" ? 1 : 0);
    EXPECT_FALSE(showing(screen->facebookUploadFinished()));
    EXPECT_TRUE(alerts().empty());
}

INSTANTIATE_TEST_SUITE_P(LimitCheckAndUpload, FacebookCancelTest,
                         ::testing::Values("facebook.video.getUploadLimits", "facebook.video.upload"),
                         [](const auto& info) {
                             return info.index == 0 ? std::string("LimitCheck") : "Upload";
                         });

// A server error or an answer that is not the call's own response is a failed request,
// whatever its body: the request's alert with Cancel and Retry, saying what went wrong
// (never a bare code, also when the server said nothing), and never the next step (the
// form after the permission check, the upload after the limit check, the result panel and
// the share event after the upload).
struct BadAnswerCase {
    const char* name;
    const char* method;
    int status;
    const char* body;
    int32_t tag;
};

void PrintTo(const BadAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class FacebookBadAnswerTest : public FacebookShareTest,
                              public ::testing::WithParamInterface<BadAnswerCase> {};

TEST_P(FacebookBadAnswerTest, ABadAnswerIsTheRequestsFailureNeverItsSuccess) {
    const BadAnswerCase& c = GetParam();
    const std::string events = testenv::makeScratchDir("events") + "/events.jsonl";
    plat::Analytics::shared().startSession("account", "00112233445566778899aabbccddeeff", events);
    answerAll("1");
    setLikeLink("0");
    testnet::Answer bad = testnet::Answer::text(c.body, c.status);
    bad.contentType = "text/html";
    peer.answer(c.method, bad);
    plat::AlertView* const alert = theAlertAfterSharing(std::string(c.method) != "Users.hasAppPermission");
    ASSERT_NE(alert, nullptr) << alerts().size() << " alerts";
    EXPECT_EQ(alert->tag(), c.tag);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Retry");
    EXPECT_TRUE(alert->message().starts_with("Error ")) << alert->message();
    EXPECT_FALSE(alert->message().ends_with(": ")) << "no words after the code";
    EXPECT_FALSE(showing(screen->facebookBeforeUploadView()));
    EXPECT_FALSE(showing(screen->facebookUploadFinished()));
    EXPECT_EQ(screen->facebookVideoUrl(), "");
    const std::vector<std::string> methods = methodsCalled();
    EXPECT_EQ(methods.back(), c.method) << "a call after the failed one";
    EXPECT_EQ(std::ifstream(events).peek(), std::ifstream::traits_type::eof()) << "an event was sent";
    EXPECT_FALSE(idleTimer.isScreenKeptOn());
}

INSTANTIATE_TEST_SUITE_P(
    ErrorPagesAndOtherAnswers, FacebookBadAnswerTest,
    ::testing::Values(
        BadAnswerCase{"UploadServerError", "facebook.video.upload", 500,
                      "<html><head><title>500</title></head><body>Internal Server Error</body></html>", 1},
        BadAnswerCase{"UploadNotFound", "facebook.video.upload", 404, "", 1},
        BadAnswerCase{"UploadAnsweredWithAPage", "facebook.video.upload", 200,
                      "<html><body><p>Thanks</p></body></html>", 1},
        BadAnswerCase{"PermissionServerError", "Users.hasAppPermission", 500,
                      "<html><body>Service unavailable</body></html>", 3},
        BadAnswerCase{"PermissionAnsweredWithAPage", "Users.hasAppPermission", 200,
                      "<html><body>1</body></html>", 3},
        BadAnswerCase{"LimitServerError", "facebook.video.getUploadLimits", 503,
                      "<html><body>Try later</body></html>", 2},
        BadAnswerCase{"PermissionRefusedWithoutAWord", "Users.hasAppPermission", 200, "<error_response/>",
                      3}),
    [](const auto& info) { return std::string(info.param.name); });

// The comment goes out whenever the form was used, also when it was left empty.
TEST_F(FacebookShareTest, AnEmptyCommentIsSentAsAnEmptyDescription) {
    answerAll("1");
    setLikeLink("0");
    runToForm();
    form().descriptionView->setText("");
    tap(*form().shareButton);
    state.runFor(30.0);
    ASSERT_EQ(methodsCalled().back(), "facebook.video.upload");
    const testsocial::PeerCall upload = peer.calls().back();
    ASSERT_EQ(upload.params.count("description"), 1u) << "no description sent";
    EXPECT_EQ(upload.params.at("description"), "");
    EXPECT_TRUE(showing(screen->facebookUploadFinished()));
}

TEST_F(FacebookShareTest, LogoutFromAllSitesForgetsTheVideoSiteLoginTheSessionAndTheCookies) {
    // A video-site login in the store and in the older file, a saved social-network
    // session, and the login page's cookie.
    UserCredentials credentials;
    credentials.username = "pim";
    credentials.password = "secret";
    ASSERT_TRUE(credentials.store());
    std::ofstream(UserCredentials::archivePath()) << "old";
    saveLogin();
    const auto page = plat::URLConnection::sendSynchronousRequest(plat::URLRequest(peer.loginPageURL()));
    ASSERT_TRUE(page.response && page.response->statusCode == 200);
    ASSERT_FALSE(plat::HTTPCookieStorage::shared().cookies().empty());

    EXPECT_TRUE(ShareMainView::logoutFromAllSites());
    EXPECT_EQ(UserCredentials::load().username, "");
    EXPECT_FALSE(std::filesystem::exists(UserCredentials::archivePath()));
    EXPECT_FALSE(FBSession::init()->resume());
    for (const plat::HTTPCookie& cookie : plat::HTTPCookieStorage::shared().cookies())
        EXPECT_NE(cookie.domain, "127.0.0.1") << cookie.name;
}

// A request failing with an expired session raises alert 5 whatever the method; its Retry
// forgets the saved login and shows the login page.
TEST_F(FacebookShareTest, ExpiredSessionAsksToLogInAgainAndRetryShowsTheLoginPage) {
    answerAll();
    peer.expireSession(kSession.key);
    present();
    state.runFor(10.0);
    EXPECT_EQ(methodsCalled(), std::vector<std::string>{"Users.hasAppPermission"});
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->tag(), 5);
    EXPECT_EQ(shown[0]->title(), "Error");
    EXPECT_EQ(shown[0]->message(), "Your session has expired. Please login.");
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(1), "Retry");
    EXPECT_EQ(screen->facebookDialog(), nullptr);

    tap(*shown[0]->buttonAtIndex(1));
    state.runFor(1.0);
    EXPECT_FALSE(FBSession::init()->resume()) << "the expired login is still saved";
    const auto dialog = std::dynamic_pointer_cast<FBLoginDialog>(screen->facebookDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tag(), 1);
    EXPECT_TRUE(dialog->isDescendantOf(window.get()));
}

// A login page that cannot be reached, or whose server takes the connection and never
// answers, is not tried again by itself (it would meet the same server, and wait its whole
// time-out again): the one failure asks the user at once, naming the server that refused or
// kept silent by its host and port.
TEST_F(FacebookShareTest, ALoginPageThatCannotBeReachedAsksTheUserAtOnce) {
    testnet::RefusedPort refused;
    testnet::SilentPort silent;
    plat::URLConnection::setLongestTimeout(1.0); // the silent server's 60 s cut short
    const struct {
        const char* what;
        std::string host;
        std::string message;
    } cases[] = {
        {"refused", refused.host(), "Error -1004: " + testnet::unreachableText(refused.host())},
        {"silent", silent.host(), "Error -1001: " + testnet::timedOutText(silent.host())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.calls.clear();
        setSetting(kFBSettingLoginHost, c.host);
        present();
        state.runFor(10.0);
        EXPECT_EQ(loginAttempts(), 1u) << "the login was tried again by itself";
        EXPECT_EQ(peer.pageRequests().size(), 0u);
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        expectTheLoginChoice(*shown[0]);
        EXPECT_EQ(shown[0]->message(), c.message);

        // Cancel leads back to the share sheet.
        tap(*shown[0]->buttonAtIndex(0));
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"sheet"});
    }
}

// A call whose server takes the connection and never answers fails as its time-out: the
// failed call's alert (Cancel, Retry) names the server by its host and port, whichever of
// the API and video hosts it is.
TEST_F(FacebookShareTest, ACallToAServerThatNeverAnswersNamesItInItsAlert) {
    testnet::SilentPort silent;
    plat::URLConnection::setLongestTimeout(1.0); // the call's 60 s cut short
    const struct {
        const char* setting;
        bool throughTheForm; // the call is the upload, after the form
        int32_t tag;
    } cases[] = {
        {kFBSettingAPIHost, false, ShareMainView::kAlertPermissionCheckFailed},
        {kFBSettingVideoHost, true, ShareMainView::kAlertFacebookUploadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        delegate.calls.clear();
        answerAll("1");
        setLikeLink("0");
        setSetting(c.setting, silent.host());
        plat::AlertView* const alert = theAlertAfterSharing(c.throughTheForm);
        ASSERT_NE(alert, nullptr) << alerts().size() << " alerts";
        EXPECT_EQ(alert->tag(), c.tag);
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), "Error -1001: " + testnet::timedOutText(silent.host()));
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Retry");
        EXPECT_FALSE(idleTimer.isScreenKeptOn());
        tap(*alert->buttonAtIndex(0));
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"sheet"});
        usePeerSettings();
    }
}

// A missing or wrong setting of the social network stays so however often the login is
// tried: one "OK" alert that names it (every missing one at once, with where to set them),
// no login tried again, and back to the sheet (for the wall post of the video-site link,
// the screen closes as when its dialog is closed, which takes the take's video with it: that
// case comes last).
TEST_F(FacebookShareTest, AMissingOrInvalidSettingIsOneOKAlertWithoutANewLogin) {
    using Settings = std::vector<std::pair<const char*, std::optional<std::string>>>;
    const std::string inFile = " in the settings file \"" + plat::Settings::shared().path() + "\".";
    struct Case {
        const char* what;
        Settings settings;
        int32_t type;
        std::string named;
        const char* wayOut;
    } cases[] = {
        {"no application key",
         {{kFBSettingAPIKey, std::nullopt}},
         ShareMainView::kShareToFacebook,
         "the setting \"facebook.api_key\" is missing. Set it" + inFile,
         "sheet"},
        {"a login host with a scheme",
         {{kFBSettingLoginHost, "https://evil.example"}},
         ShareMainView::kShareToFacebook,
         "\"facebook.login_host\"",
         "sheet"},
        {"none set",
         {{kFBSettingLoginHost, std::nullopt},
          {kFBSettingAPIHost, std::nullopt},
          {kFBSettingVideoHost, std::nullopt},
          {kFBSettingAPIKey, std::nullopt},
          {kFBSettingAPISecret, std::nullopt},
          {kFBSettingPageId, std::nullopt}},
         ShareMainView::kShareToFacebook,
         "Error 1: The social network is not set up: the settings \"facebook.login_host\", "
         "\"facebook.api_host\", \"facebook.video_host\", \"facebook.api_key\", \"facebook.api_secret\" and "
         "\"facebook.page_id\" are missing. Set them" +
             inFile,
         "sheet"},
        {"the key and the page",
         {{kFBSettingAPIKey, std::nullopt}, {kFBSettingPageId, ""}},
         ShareMainView::kShareToFacebook,
         "the settings \"facebook.api_key\" and \"facebook.page_id\" are missing. Set them" + inFile,
         "sheet"},
        {"no login host, for the wall post",
         {{kFBSettingLoginHost, std::nullopt}},
         ShareMainView::kShareToYouTube,
         "\"facebook.login_host\"",
         "closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.calls.clear();
        for (const auto& [key, value] : c.settings)
            setSetting(key, value);
        present(c.type);
        if (c.type == ShareMainView::kShareToYouTube) {
            state.runFor(1.0);
            screen->showPanel(screen->uploadYouTubeFinished());
            tap(*screen->uploadYouTubeFinished()->buttonPostToFacebook);
        }
        state.runFor(10.0);
        EXPECT_EQ(loginAttempts(), 1u) << "the login was tried again";
        EXPECT_TRUE(peer.pageRequests().empty());
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->title(), "Error");
        EXPECT_TRUE(shown[0]->message().starts_with("Error ")) << shown[0]->message();
        EXPECT_NE(shown[0]->message().find(c.named), std::string::npos) << shown[0]->message();
        EXPECT_EQ(shown[0]->numberOfButtons(), 1);
        EXPECT_EQ(delegate.calls, std::vector<std::string>{c.wayOut});
        const auto dialog = screen->facebookDialog();
        EXPECT_TRUE(!dialog || !dialog->isDescendantOf(window.get())) << "a dialog is left on show";
        tap(*shown[0]->buttonAtIndex(0));
        EXPECT_TRUE(alerts().empty());
        usePeerSettings();
    }
}

// A call that a missing or unusable setting keeps from going out: one "OK" alert naming
// the setting (and the form it must have), no Cancel and Retry. Without the video host the
// upload cannot start, and the flow goes back to the sheet; without the maker's page only
// the fan check is left out, and the uploaded video's result panel stays.
TEST_F(FacebookShareTest, ACallWithoutItsSettingIsOneOKAlert) {
    const std::string pageForm =
        "Error 2: The setting \"facebook.page_id\" must be the number of a page on the "
        "social network (digits 0-9 only).";
    struct Case {
        const char* what;
        const char* setting;
        std::optional<std::string> value; // nothing: unset
        std::string named;
        bool resultPanel;
    } cases[] = {
        {"no video host", kFBSettingVideoHost, std::nullopt, "\"facebook.video_host\"", false},
        {"no page", "facebook.page_id", std::nullopt, "\"facebook.page_id\"", true},
        {"a page named, not numbered", "facebook.page_id", "jibberloo-fans", pageForm, true},
        {"a page number with a space", "facebook.page_id", "123456789012345 ", pageForm, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.calls.clear();
        answerAll("1");
        setLikeLink(kLikeLink);
        setSetting(c.setting, c.value);
        runToForm();
        tap(*form().shareButton);
        state.runFor(30.0);
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->numberOfButtons(), 1);
        EXPECT_NE(shown[0]->message().find(c.named), std::string::npos) << shown[0]->message();
        EXPECT_EQ(showing(screen->facebookUploadFinished()), c.resultPanel);
        EXPECT_FALSE(showing(screen->facebookBackground()));
        EXPECT_EQ(delegate.calls,
                  c.resultPanel ? std::vector<std::string>{} : std::vector<std::string>{"sheet"});
        EXPECT_EQ(screen->logins, 1u);
        EXPECT_FALSE(idleTimer.isScreenKeptOn());
        tap(*shown[0]->buttonAtIndex(0));
        EXPECT_TRUE(alerts().empty());
        // The screen that stayed goes, leaving the take's video for the next case.
        if (c.resultPanel) host->dismissModalViewController(false);
        setSetting(kFBSettingVideoHost, peer.videoHost());
        setSetting("facebook.page_id", kPageId);
    }
}

// Without a saved login the user logs in through the login page and grants the publish
// permission on the permission page (the first check says it is missing, the second that
// it is granted); the share then goes on as with a saved login.
TEST_F(FacebookShareTest, WithoutASavedLoginTheUserLogsInAndGrantsThePermissionThenUploads) {
    peer.setAccount(kEmail, kPassword, kSession);
    answerShare({"0", "1"}, "0");
    setLikeLink(kLikeLink);
    present();
    state.runFor(1.0);

    ASSERT_NE(dialogOnShow<FBLoginDialog>(1), nullptr);
    EXPECT_TRUE(peer.calls().empty());
    logInThroughThePage();
    EXPECT_EQ(loginPosts(), 1u);
    // The page's token traded for the session, then the permission check.
    ASSERT_EQ(methodsCalled(),
              (std::vector<std::string>{"facebook.auth.getSession", "Users.hasAppPermission"}));
    EXPECT_EQ(peer.calls()[0].params.at("auth_token"), "token-1");
    EXPECT_EQ(peer.calls()[1].params.at("session_key"), kSession.key);
    EXPECT_EQ(peer.calls()[1].params.at("ext_perm"), "publish_stream");

    const auto permission = dialogOnShow<FBPermissionDialog>(2);
    ASSERT_NE(permission, nullptr) << "no permission dialog on show";
    EXPECT_EQ(permission->title(), "Permission");
    fbtest::tapInPage(state, *permission, {100, 20}); // "Allow"
    state.runFor(1.0);
    EXPECT_TRUE(peer.hasPermission(kSession.uid, "publish_stream"));
    EXPECT_EQ(methodsCalled(), (std::vector<std::string>{"facebook.auth.getSession", "Users.hasAppPermission",
                                                         "Users.hasAppPermission"}));
    ASSERT_TRUE(showing(screen->facebookBeforeUploadView())) << "the form is not on show";
    EXPECT_FALSE(permission->isDescendantOf(window.get()));
    EXPECT_TRUE(alerts().empty());

    // The user types the comment into the form; the video always goes out under the
    // program's title, so the form shows no title field.
    EXPECT_TRUE(form().titleView->isHidden());
    fbtest::touchCentreOf(*form().descriptionView);
    fbtest::app().insertText("Our bacteria sing\nin three voices");
    uploadAndExpectTheFanQuestion("Our bacteria sing\nin three voices");
}

// A login page that answers every login with success but no token: the flow shows it
// again by itself once, then asks the user; Retry shows it once more.
TEST_F(FacebookShareTest, ALoginWithoutATokenIsShownAgainOnceThenTheUserChooses) {
    peer.setAccount(kEmail, kPassword, kSession);
    peer.setLoginRedirect([](const std::string& next, const std::string&) { return next; });
    present();
    state.runFor(1.0);
    logInThroughThePage();
    EXPECT_TRUE(alerts().empty());
    logInThroughThePage();
    EXPECT_EQ(loginPosts(), 2u);
    EXPECT_TRUE(peer.calls().empty()) << "a token was traded";

    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    expectTheLoginChoice(*shown[0]);

    // Retry: the login page once more, and the same answer asks again at once.
    tap(*shown[0]->buttonAtIndex(1));
    state.runFor(1.0);
    logInThroughThePage();
    EXPECT_EQ(loginPosts(), 3u);
    EXPECT_TRUE(peer.calls().empty()) << "a token was traded";
    shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    expectTheLoginChoice(*shown[0]);
    tap(*shown[0]->buttonAtIndex(0));
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"sheet"});
}

// A login that succeeds ends the run of failures: when a later login (after the session
// expired) again gets no token, it is shown again by itself, and the share goes on.
TEST_F(FacebookShareTest, ASuccessfulLoginLetsALaterLoginWithoutATokenBeShownAgainByItself) {
    peer.setAccount(kEmail, kPassword, kSession);
    // Every other login comes back without its token, beginning with the first.
    peer.setLoginRedirect([logins = 0](const std::string& next, const std::string& token) mutable {
        return logins++ % 2 == 0 ? next : next + "?auth_token=" + token;
    });
    answerShare({"1"}, "0");
    setLikeLink(kLikeLink);
    present();
    state.runFor(1.0);
    for (size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        logInThroughThePage();
        EXPECT_TRUE(alerts().empty());
        logInThroughThePage();
        EXPECT_EQ(loginPosts(), 2 * round);
        ASSERT_TRUE(showing(screen->facebookBeforeUploadView())) << "the form is not on show";
        EXPECT_TRUE(alerts().empty());
        if (round == 2) break;
        // The session expires before the upload: the limit check asks to log in again.
        peer.expireSession(kSession.key);
        tap(*form().shareButton);
        state.runFor(10.0);
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(shown[0]->tag(), 5);
        tap(*shown[0]->buttonAtIndex(1));
        state.runFor(1.0);
    }
    form().descriptionView->setText("Once more");
    uploadAndExpectTheFanQuestion("Once more");
}

// "Post to Facebook" on the video-site result panel logs in and opens the wall-post
// dialog with the video's link; the attachment's lists stop at their first missing value.
TEST_F(FacebookShareTest, PostToFacebookFromTheVideoSiteResultOpensTheWallPostWithTheVideosLink) {
    struct Case {
        const char* name;
        std::string thumb, swf;
        const char* media; // the attachment's "media", as JSON; "" for none
    };
    const Case cases[] = {
        {"both links", "https://video.example/t.jpg", "https://video.example/p.swf",
         R"([{"imgsrc":"https://video.example/t.jpg","swfsrc":"https://video.example/p.swf","type":"flash"}])"},
        {"player link only", "", "https://video.example/p.swf", R"([{"type":"flash"}])"},
        {"no links", "", "", ""},
    };
    saveLogin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        present(ShareMainView::kShareToYouTube);
        state.runFor(1.0);
        screen->setYtTitle("Pim sings");
        screen->setYtDescription("Three voices");
        screen->setYoutubeVideoUrl("https://video.example/watch?v=1");
        screen->setYoutubeVideoThumbUrl(c.thumb);
        screen->setYoutubeVideoSwfUrl(c.swf);
        screen->showPanel(screen->uploadYouTubeFinished());
        tap(*screen->uploadYouTubeFinished()->buttonPostToFacebook);
        EXPECT_FALSE(showing(screen->uploadYouTubeFinished()));
        EXPECT_EQ(progressPanel().facebookProgressLabel->text(), "Working...");

        const auto dialog = std::dynamic_pointer_cast<FBStreamDialog>(screen->facebookDialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->tag(), 3);
        EXPECT_EQ(dialog->userMessagePrompt(), "Add your comment:");
        const auto attachment = plat::parseJSON(dialog->attachment());
        ASSERT_TRUE(attachment && attachment->isDictionary());
        const auto text = [&](const char* key) {
            const plat::PropertyValue* v = attachment->find(key);
            return v && v->isString() ? v->asString() : std::string("(none)");
        };
        EXPECT_EQ(text("name"), "Pim sings");
        EXPECT_EQ(text("caption"), "https://video.example/watch?v=1");
        EXPECT_EQ(text("href"), "https://video.example/watch?v=1");
        EXPECT_EQ(text("description"), "Three voices");
        const plat::PropertyValue* media = attachment->find("media");
        EXPECT_EQ(media ? plat::jsonText(*media).value_or("") : "", c.media);

        // Closing the wall post closes the sharing screen for good.
        dialog->cancel();
        state.runFor(1.0);
        EXPECT_EQ(delegate.calls.back(), "closed");
    }
}

// On a phone the screen's view slides up while a field of the form is edited (30 points for
// the title, 170 for the comment) and back when editing ends; on a tablet it stays, and so
// it does on a desktop, whose keyboard is not on the screen.
TEST_F(FacebookShareTest, EditingAFieldOfTheFormSlidesTheScreenUpOnAPhoneOnly) {
    answerAll();
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        present(ShareMainView::kShareToFacebook, tablet);
        state.runFor(10.0);
        ASSERT_TRUE(showing(screen->facebookBeforeUploadView()));
        const struct {
            plat::Responder* field;
            double offset;
        } fields[] = {{form().titleView.get(), 30}, {form().descriptionView.get(), 170}};
        for (const auto& f : fields) {
            ASSERT_TRUE(f.field->becomeFirstResponder());
            EXPECT_EQ(screen->view()->frame().origin.y, tablet ? 0.0 : -f.offset);
            f.field->resignFirstResponder();
            EXPECT_EQ(screen->view()->frame().origin.y, 0.0);
        }
        tap(*form().closeButton);
        EXPECT_FALSE(showing(screen->facebookBeforeUploadView()));
        EXPECT_EQ(delegate.calls.back(), tablet ? "sheetOnTablet" : "sheet");
    }
    plat::Application::sharedApplication().setOnScreenKeyboard(false);
    present(ShareMainView::kShareToFacebook, false);
    state.runFor(10.0);
    ASSERT_TRUE(showing(screen->facebookBeforeUploadView()));
    for (plat::Responder* field :
         {(plat::Responder*)form().titleView.get(), (plat::Responder*)form().descriptionView.get()}) {
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_EQ(screen->view()->frame().origin.y, 0.0) << "a desktop's keyboard";
        field->resignFirstResponder();
    }
}

} // namespace
