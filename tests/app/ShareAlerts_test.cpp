// The sharing screen's alerts in the whole application, headless on the virtual clock, with
// the social network played on loopback: what the user sees after each step of a social-
// network share that ends in an alert. An alert stays in front of the share sheet that
// comes back under it and takes the taps until it is answered; one failure gives one
// alert; a missing setting gives one "OK" alert and no new login; and nothing the closed
// sharing screen left behind shows up later over the main screen.
#include "platform/foundation/Settings.h"
#include "platform/net/reachability/backends/scripted/ScriptedReachability.h"
#include "platform/security/CredentialStore.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "sharing/Facebook/FBDialog.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"
#include "sharing/FacebookBeforeUploadView.h"
#include "sharing/ShareMainView.h"
#include "tests/app/HeadlessToy.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/net/TestServers.h"
#include "tests/support/social/SocialNetworkPeer.h"
#include "tests/support/web/PageWorkerEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace toytest;

namespace {

constexpr char kShareAlertsAppKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kShareAlertsAppSecret[] = "fedcba9876543210fedcba9876543210";
const testsocial::PeerSession kShareAlertsSession{42, "session-key-42", "session-secret-42"};

std::string socialAnswer(const std::string& element, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + element + ">" + inner + "</" + element + ">\n";
}

// The application with a recorded take, a network that is up, the loopback social network
// and the settings that name it (those in `unset` left out).
class SocialShareApp {
  public:
    explicit SocialShareApp(const std::vector<const char*>& unset = {})
        : network_(std::make_shared<plat::reachability_backends::ScriptedReachabilityBackend>()) {
        network_->setState(network_->oneLink(true, true));
        toy_.emplace(
            HeadlessToy::Options{.microphone = silence(), .network = network_, .beforeLaunch = [this] {
                                     plat::CredentialStore::installShared(keyring_.get());
                                 }});
        scope_.emplace();
        plat::installWebPageEngine(engine_.get());
        const std::pair<const char*, std::string> settings[] = {
            {kFBSettingAPIKey, kShareAlertsAppKey},   {kFBSettingAPISecret, kShareAlertsAppSecret},
            {kFBSettingAPIHost, peer_.apiHost()},     {kFBSettingVideoHost, peer_.videoHost()},
            {kFBSettingLoginHost, peer_.loginHost()}, {"facebook.page_id", "123456789012345"},
        };
        for (const auto& [key, value] : settings) {
            const bool left = std::find(unset.begin(), unset.end(), std::string_view(key)) != unset.end();
            setSetting(key, left ? std::nullopt : std::optional<std::string>(value));
        }
    }
    ~SocialShareApp() {
        scope_.reset(); // exchanges still running end before the loop goes
        toy_.reset();
        plat::CredentialStore::installShared(nullptr);
    }

    HeadlessToy& toy() { return *toy_; }
    MumbletViewController& screen() { return toy_->screen(); }
    plat::Window& window() { return toy_->window(); }
    testsocial::SocialNetworkPeer& peer() { return peer_; }

    void setSetting(const char* key, std::optional<std::string> value) {
        names_.push_back(plat::Settings::environmentName(key));
        env_.emplace_back(names_.back().c_str(), std::move(value));
    }
    // A login an earlier run saved, which the sharing screen's session resumes.
    void saveLogin() {
        peer_.addSession(kShareAlertsSession);
        FBSession::init()->begin(kShareAlertsSession.uid, kShareAlertsSession.key, kShareAlertsSession.secret,
                                 std::nullopt);
    }
    // Records a take; its end brings the share sheet.
    void recordTake() {
        ASSERT_TRUE(plat::Paths::ensureDocumentsDirectory());
        toy_->runUntil(0.5);
        HeadlessToy::press(*screen().recordVideoButton());
        toy_->runUntil(2.0);
        HeadlessToy::press(*screen().recordVideoButton());
        ASSERT_TRUE(visibleSheet(screen()));
    }
    // "Upload to Facebook" on the sheet, then the flow until `seconds` later.
    void shareOnTheSocialNetwork(double seconds = 10.0) {
        pressTitle(*visibleSheet(screen()), "Upload to Facebook");
        ASSERT_TRUE(sharing()) << "no sharing screen";
        runFor(seconds);
    }
    ShareMainView* sharing() { return dynamic_cast<ShareMainView*>(screen().modalViewController()); }
    void runFor(double seconds) { toy_->runUntil(toy_->now() + seconds); }

  private:
    std::unique_ptr<plat::CredentialStore> keyring_ = plat::CredentialStore::makeMemory();
    std::unique_ptr<plat::WebPageEngine> engine_ =
        testweb::makePageWorkerEngine(plat::sdl_ttf::makeTextRasterizer());
    testsocial::SocialNetworkPeer peer_{kShareAlertsAppKey, kShareAlertsAppSecret};
    std::shared_ptr<plat::reachability_backends::ScriptedReachabilityBackend> network_;
    std::list<std::string> names_; // ScopedEnv keeps a pointer to its name
    std::list<testenv::ScopedEnv> env_;
    std::optional<HeadlessToy> toy_;
    std::optional<testnet::NetTestScope> scope_;
};

// The views in the window, back to front, as "alert <title>", "sheet", "dialog" or "screen".
std::vector<std::string> layers(plat::Window& window) {
    std::vector<std::string> seen;
    for (const auto& view : window.subviews()) {
        if (auto* alert = dynamic_cast<plat::AlertView*>(view.get()))
            seen.push_back("alert " + alert->title());
        else if (dynamic_cast<plat::ActionSheet*>(view.get()))
            seen.push_back("sheet");
        else if (dynamic_cast<FBDialog*>(view.get()))
            seen.push_back("dialog");
        else
            seen.push_back("screen");
    }
    return seen;
}

// The one alert on show, which must be in front of everything.
plat::AlertView* frontAlert(plat::Window& window) {
    const auto shown = alertsIn(window);
    EXPECT_EQ(shown.size(), 1u) << "alerts on show";
    if (shown.size() != 1) return nullptr;
    EXPECT_EQ(window.subviews().back().get(), shown[0]) << "the alert is covered";
    return shown[0];
}

// An alert that came with the way back to the sheet: the sheet is there behind it, a tap on
// one of the sheet's choices reaches the alert instead, and once the alert is answered the
// sheet is in front and its choices work; its "Close" leaves the main screen with nothing
// left over it, then or later.
void expectTheAlertInFrontOfTheSheet(SocialShareApp& app, const std::string& title,
                                     const std::string& message) {
    plat::Window& window = app.window();
    plat::AlertView* alert = frontAlert(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), title);
    EXPECT_NE(alert->message().find(message), std::string::npos) << alert->message();
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(app.sharing(), nullptr) << "the sharing screen stays";
    const auto sheet = visibleSheet(app.screen());
    ASSERT_TRUE(sheet) << "the sheet is not back";
    EXPECT_EQ(layers(window), (std::vector<std::string>{"screen", "sheet", "alert " + title}));

    // The user means the sheet's "Send via E-Mail": the alert takes the tap.
    const plat::Button* choice = nullptr;
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (sheet->buttonTitleAtIndex(i) == "Send via E-Mail") choice = sheet->buttonAtIndex(i);
    ASSERT_TRUE(choice);
    HeadlessToy::press(*choice);
    EXPECT_EQ(app.sharing(), nullptr) << "the tap went through the alert";
    EXPECT_TRUE(alert->isVisible());

    HeadlessToy::press(*alert->buttonAtIndex(0));
    EXPECT_TRUE(alertsIn(window).empty());
    EXPECT_EQ(layers(window), (std::vector<std::string>{"screen", "sheet"}));
    ASSERT_TRUE(visibleSheet(app.screen()));
    pressTitle(*visibleSheet(app.screen()), "Close");
    app.runFor(3.0);
    EXPECT_EQ(layers(window), std::vector<std::string>{"screen"}) << "something stayed over the main screen";
}

TEST(ShareAlerts, TheUploadLimitsInfoStaysInFrontOfTheSheetThatComesBack) {
    SocialShareApp app;
    app.saveLogin();
    app.peer().answer("Users.hasAppPermission", socialAnswer("users_hasAppPermission_response", "1"));
    app.peer().answer("facebook.video.getUploadLimits",
                      socialAnswer("video_getUploadLimits_response", "<length>1200</length><size>10</size>"));
    app.recordTake();
    app.shareOnTheSocialNetwork();
    ShareMainView* sharing = app.sharing();
    ASSERT_TRUE(sharing);
    ASSERT_EQ(sharing->facebookBeforeUploadView()->superview(), sharing->view().get()) << "no form";
    EXPECT_EQ(layers(app.window()), std::vector<std::string>{"screen"});
    HeadlessToy::press(*sharing->facebookBeforeUploadView()->shareButton);
    app.runFor(5.0);
    expectTheAlertInFrontOfTheSheet(app, "Info", "Video size exceeds your Facebook upload limit");
}

TEST(ShareAlerts, TheWarningAfterTheCancelledPermissionStaysInFrontOfTheSheet) {
    SocialShareApp app;
    app.saveLogin();
    app.recordTake();
    app.shareOnTheSocialNetwork();
    ShareMainView* sharing = app.sharing();
    ASSERT_TRUE(sharing);
    const auto dialog = sharing->facebookDialog();
    ASSERT_TRUE(dialog) << "no permission page";
    EXPECT_EQ(dialog->tag(), 2);
    EXPECT_EQ(layers(app.window()), (std::vector<std::string>{"screen", "dialog"}));
    HeadlessToy::press(*dialog->closeButton());
    app.runFor(1.0);
    expectTheAlertInFrontOfTheSheet(app, "Warning", "did not grant facebook special permissions");
}

// Without the social network's key the login cannot start: one "OK" alert naming the
// setting, no login tried again (which would fail the same way and say so once more).
TEST(ShareAlerts, AMissingSettingIsOneOKAlertAndNoNewLogin) {
    SocialShareApp app({kFBSettingAPIKey});
    app.recordTake();
    app.shareOnTheSocialNetwork(1.0);
    EXPECT_EQ(app.peer().pageRequests().size(), 0u);
    app.runFor(3.0);
    EXPECT_EQ(alertsIn(app.window()).size(), 1u) << "the failure was told more than once";
    expectTheAlertInFrontOfTheSheet(app, "Error", "\"facebook.api_key\"");
    EXPECT_EQ(app.peer().pageRequests().size(), 0u);
}

// A login page whose server breaks off its answer: one failure, one alert, the choice,
// and no login tried again behind it; after Cancel the sheet is in front and nothing is
// left behind it.
TEST(ShareAlerts, ALoginPageThatBreaksOffShowsOneAlertAndIsNotTriedAgain) {
    testnet::TestServer breaking(testnet::TestServer::Scheme::Https);
    breaking.answerOthers(
        [](const testnet::Received&) { return testnet::Answer::closeMidBody("<html>", 1000); });
    SocialShareApp app;
    app.setSetting(kFBSettingLoginHost, breaking.host());
    app.recordTake();
    pressTitle(*visibleSheet(app.screen()), "Upload to Facebook");
    // Each alert by its place and its buttons: one freed may leave its place to the next.
    std::set<std::pair<const plat::AlertView*, int>> alertsShown;
    for (int step = 0; step < 100; ++step) {
        app.runFor(0.1);
        for (const plat::AlertView* alert : alertsIn(app.window()))
            alertsShown.emplace(alert, alert->numberOfButtons());
    }
    EXPECT_EQ(breaking.received().size(), 1u) << "the login page was asked for again";
    EXPECT_EQ(alertsShown.size(), 1u) << "alerts over the run";
    plat::AlertView* choice = frontAlert(app.window());
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->tag(), ShareMainView::kAlertDialogNotConnected);
    EXPECT_EQ(choice->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(choice->buttonTitleAtIndex(1), "Retry");
    HeadlessToy::press(*choice->buttonAtIndex(0));
    EXPECT_EQ(app.sharing(), nullptr);
    EXPECT_EQ(layers(app.window()), (std::vector<std::string>{"screen", "sheet"}));
    ASSERT_TRUE(visibleSheet(app.screen()));
    pressTitle(*visibleSheet(app.screen()), "Close");
    app.runFor(3.0);
    EXPECT_EQ(layers(app.window()), std::vector<std::string>{"screen"})
        << "something stayed over the main screen";
}

} // namespace
