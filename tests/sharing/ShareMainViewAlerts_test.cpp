// The sharing screen presented over a main screen stand-in: the one alert handler for every
// tag and button, the failed-request alert with the expired session's precedence, the two
// ways out on phone and tablet, and the conversion's failure.
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "recording/AnimRecording.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/ShareMainView.h"
#include "tests/support/ProgramState.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowAlerts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The main screen's side: what the sharing screen asked of it, in order.
struct NotingDelegate : ShareMainViewDelegate {
    std::vector<std::string> calls;
    void showActionSheet() override { calls.push_back("showActionSheet"); }
    void showActionSheetIpadOnMainThread() override { calls.push_back("showActionSheetIpadOnMainThread"); }
    void shareMainViewDidClose() override { calls.push_back("shareMainViewDidClose"); }
};

// The screen with the flows' steps noted down instead of run.
class NotingScreen : public ShareMainView {
  public:
    using ShareMainView::ShareMainView;
    std::vector<std::string> steps;
    bool rated = false;
    void showYouTubeUpload() override { steps.push_back("showYouTubeUpload"); }
    void showFacebookUpload() override { steps.push_back("showFacebookUpload"); }
    void facebookLogin() override { steps.push_back("facebookLogin"); }
    void showDidFinishedUpload() override { steps.push_back("showDidFinishedUpload"); }
    void openFacebookLikeLink() override { steps.push_back("openFacebookLikeLink"); }
    void saveToPhotos() override { steps.push_back("saveToPhotos"); }
    void showSendMailWithAttachment() override { steps.push_back("showSendMailWithAttachment"); }
    void showUserApplicationRateDialog() override { steps.push_back("showUserApplicationRateDialog"); }
    bool hasUserRatedApplication() override { return rated; }
    void userWasAskedToRateApplication(bool yes) override {
        steps.push_back(std::string("userWasAskedToRateApplication ") + (yes ? "YES" : "NO"));
    }
    bool openApplicationReviewPage() override {
        steps.push_back("openApplicationReviewPage");
        return true;
    }
};

using Steps = std::vector<std::string>;

class ShareScreenAlerts : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        plat::Paths::ensureDocumentsDirectory(); // as the program does at its start
        window->makeKeyAndVisible();
        window->setRootViewController(host);
    }

    // The screen of `type` over the host, its conversion done (`videoReady`: the take was
    // exported already, so the video is reused) and the flow of its type started.
    std::shared_ptr<NotingScreen> present(int32_t type, bool tablet = false, bool videoReady = true) {
        plat::Device::setTablet(tablet);
        AnimRecording& take = AnimRecording::sharedRecording();
        if (videoReady) {
            std::filesystem::create_directories(AnimRecording::documentsPathAR());
            std::ofstream(take.videoRecordingPath()) << "video";
            take.isVideoProcessed = true;
        }
        auto screen = std::make_shared<NotingScreen>(ShareMainView::interfaceFileName(tablet));
        screen->setShareType(type);
        screen->setDelegate(&delegate);
        host->presentModalViewController(screen, false);
        state.runFor(0.5);
        EXPECT_FALSE(screen->isConverting());
        return screen;
    }

    // The alert over the window: that of `tag`, raised with the screen as delegate, then
    // dismissed with `button`.
    static void answer(ShareMainView& screen, int32_t tag, int button) {
        auto alert = plat::AlertView::create("", "", &screen, "Cancel", {"Retry"});
        alert->setTag(tag);
        alert->show();
        alert->dismissWithClickedButtonIndex(button, false);
    }

    std::vector<plat::AlertView*> alerts() const { return testenv::alertsIn(*window); }

    std::vector<std::string> loggedEvents() const {
        std::vector<std::string> lines;
        std::ifstream in(eventsFile);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    testenv::ProgramState state;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>();
    std::shared_ptr<plat::ViewController> host = std::make_shared<plat::ViewController>();
    NotingDelegate delegate;
    std::string eventsFile = testenv::makeScratchDir("share-alerts") + "/events.jsonl";
};

constexpr int kCancel = 0, kOther = 1;
const std::string kSheet = "showActionSheet";

struct AlertCase {
    int32_t tag;
    int button;
    int32_t shareType;
    bool rated;
    Steps steps;                // the flow steps taken at once
    bool sheet;                 // back to the share sheet
    bool panelRemoved;          // the social-network progress panel taken away
    Steps stepsAfterRetryDelay; // taken 0.2 s later
    std::vector<std::string> events;
};

TEST_F(ShareScreenAlerts, EachTagAndButtonTakesTheNextStepOfItsFlow) {
    const std::string kLogin = "facebookLogin";
    const std::string likeYes = R"("event":"FBLike")", rateEvent = R"("event":"RateApp")";
    const AlertCase cases[] = {
        // The social network's failures: Retry logs in again 0.2 s later, Cancel goes back.
        {1, kOther, 2, false, {}, false, true, {kLogin}, {}},
        {1, kCancel, 2, false, {}, true, true, {}, {}},
        {2, kOther, 2, false, {}, false, true, {kLogin}, {}},
        {2, kCancel, 2, false, {}, true, true, {}, {}},
        {3, kOther, 2, false, {}, false, true, {kLogin}, {}},
        {3, kCancel, 1, false, {}, true, true, {}, {}},
        {6, kOther, 1, false, {}, false, true, {kLogin}, {}},
        {6, kCancel, 2, false, {}, true, true, {}, {}},
        {5, kOther, 2, false, {}, false, true, {kLogin}, {}},
        {5, kCancel, 2, false, {}, true, true, {}, {}},
        {13, kOther, 2, false, {}, false, true, {kLogin}, {}},
        {13, kCancel, 2, false, {"showDidFinishedUpload"}, true, true, {}, {}},
        // The fan question: the like link on YES only, nothing further either way.
        {7,
         kOther,
         2,
         false,
         {"openFacebookLikeLink"},
         false,
         false,
         {},
         {likeYes + R"(,"args":{"like":"yes"})"}},
        {7, kCancel, 2, false, {}, false, false, {}, {likeYes + R"(,"args":{"like":"no"})"}},
        // Mail and photos: the rate question when not yet rated.
        {8, kCancel, 3, false, {}, true, false, {}, {}},
        {9, kCancel, 3, false, {"showUserApplicationRateDialog"}, false, false, {}, {}},
        {9, kCancel, 3, true, {}, true, false, {}, {}},
        {9, kCancel, 1, true, {}, false, false, {}, {}},
        {10, kCancel, 3, false, {"showUserApplicationRateDialog"}, false, false, {}, {}},
        {10, kCancel, 2, true, {}, false, false, {}, {}},
        // A failed mail's alert: its composer stays, to send again, save or cancel.
        {11, kCancel, 1, false, {}, false, false, {}, {}},
        {14, kCancel, 4, false, {}, true, false, {}, {}},
        {15, kCancel, 4, false, {"showUserApplicationRateDialog"}, false, false, {}, {}},
        {15, kCancel, 4, true, {}, true, false, {}, {}},
        {16, kCancel, 3, false, {}, true, false, {}, {}},
        // The rate question: the answer recorded; back to the sheet for mail and photos only.
        {12,
         kOther,
         4,
         false,
         {"openApplicationReviewPage", "userWasAskedToRateApplication YES"},
         true,
         false,
         {},
         {rateEvent + R"(,"args":{"rate":"yes"})"}},
        {12,
         kCancel,
         3,
         false,
         {"userWasAskedToRateApplication NO"},
         true,
         false,
         {},
         {rateEvent + R"(,"args":{"rate":"no"})"}},
        {12, kCancel, 1, false, {"userWasAskedToRateApplication NO"}, false, false, {}, {rateEvent}},
        // No alert of the screen has these tags: nothing at all.
        {0, kCancel, 2, false, {}, false, false, {}, {}},
        {0, kOther, 3, false, {}, false, false, {}, {}},
        {4, kOther, 2, false, {}, false, false, {}, {}},
        {4, kCancel, 4, false, {}, false, false, {}, {}},
        {18, kOther, 2, false, {}, false, false, {}, {}},
    };
    for (const AlertCase& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tag) + ", button " + std::to_string(c.button) + ", type " +
                     std::to_string(c.shareType) + (c.rated ? ", rated" : ""));
        auto screen = present(c.shareType);
        screen->rated = c.rated;
        screen->steps.clear();
        delegate.calls.clear();
        screen->showPanel(screen->facebookBackground());
        std::filesystem::remove(eventsFile);
        ASSERT_EQ(plat::Analytics::shared().startSession("account", std::string(32, 'a'), eventsFile),
                  plat::Analytics::Backend::JsonLinesFile);

        answer(*screen, c.tag, c.button);
        EXPECT_EQ(screen->steps, c.steps);
        EXPECT_EQ(delegate.calls, c.sheet ? Steps{kSheet} : Steps{});
        EXPECT_EQ(host->modalViewController() == nullptr, c.sheet) << "the way back dismisses the screen";
        EXPECT_EQ(screen->facebookBackground()->superview() == nullptr, c.panelRemoved);
        state.runFor(ShareMainView::kRetryLoginDelay - 0.01);
        EXPECT_EQ(screen->steps, c.steps) << "nothing more before the retry's delay";
        state.runFor(0.02);
        Steps all = c.steps;
        all.insert(all.end(), c.stepsAfterRetryDelay.begin(), c.stepsAfterRetryDelay.end());
        EXPECT_EQ(screen->steps, all);

        plat::Analytics::shared().endSession();
        const auto events = loggedEvents();
        ASSERT_EQ(events.size(), c.events.size());
        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_NE(events[i].find(c.events[i]), std::string::npos) << events[i];
        if (host->modalViewController()) screen->cancelModalDialog();
    }
}

TEST_F(ShareScreenAlerts, AnExpiredSessionOutranksTheFailedMethodsTagAndItsRetryLogsOutFirst) {
    struct TagCase {
        const char* method;
        int code;
        int32_t tag;
    };
    const TagCase tags[] = {
        {"facebook.video.upload", 1, 1},     {"facebook.video.getUploadLimits", 1, 2},
        {"Users.hasAppPermission", 190, 3},  {"pages.isFan", 1, 13},
        {"facebook.video.upload", 102, 5},   {"facebook.video.getUploadLimits", 102, 5},
        {"Users.hasAppPermission", 102, 5},  {"pages.isFan", 102, 5},
        {"facebook.video.upload", -1009, 1},
    };
    for (const TagCase& c : tags)
        EXPECT_EQ(ShareMainView::failedRequestAlertTag(c.method, c.code), c.tag) << c.method << " " << c.code;

    auto screen = present(ShareMainView::kShareToFacebook);
    screen->showPanel(screen->facebookBackground());
    const auto failed = screen->showFailedRequestAlert("facebook.video.upload", 102, "Session key invalid");
    EXPECT_EQ(failed->tag(), ShareMainView::kAlertSessionExpired);
    EXPECT_EQ(failed->title(), "Error");
    EXPECT_EQ(failed->message(), "Your session has expired. Please login.");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(failed->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(failed->buttonTitleAtIndex(1), "Retry");
    EXPECT_EQ(screen->facebookBackground()->superview(), screen->view().get()) << "kept until dismissed";
    const auto other = screen->showFailedRequestAlert("pages.isFan", 17, "Some failure");
    EXPECT_EQ(other->tag(), ShareMainView::kAlertFanCheckFailed);
    EXPECT_EQ(other->message(), "Error 17: Some failure");
    // Out of the way unanswered: its Cancel would close the screen, and with it the alert
    // below, which the screen would no longer answer.
    other->setDelegate(nullptr);
    other->dismissWithClickedButtonIndex(0, false);
    screen->steps.clear();

    // A saved login is there; Retry forgets it before logging in again.
    plat::UserDefaults::standard().setInteger(4242, "FBUserId");
    screen->setSession(FBSession::init());
    failed->dismissWithClickedButtonIndex(1, false);
    EXPECT_FALSE(plat::UserDefaults::standard().objectForKey("FBUserId")) << "the saved session is gone";
    EXPECT_TRUE(screen->steps.empty());
    state.runFor(0.25);
    EXPECT_EQ(screen->steps, Steps{"facebookLogin"});
}

TEST_F(ShareScreenAlerts, TheWayBackToTheSheetKeepsTheVideoAndClosingDeletesTheExportFolder) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        auto screen = present(ShareMainView::kShareByEmail, tablet);
        EXPECT_EQ(screen->steps, Steps{"showSendMailWithAttachment"});
        EXPECT_EQ(screen->modalPresentationStyle(), plat::ModalPresentationStyle::FullScreen)
            << "the style is the presenter's choice";
        delegate.calls.clear();
        screen->closeShareMainViewWithActionSheetBackOn();
        EXPECT_EQ(delegate.calls, Steps{tablet ? "showActionSheetIpadOnMainThread" : "showActionSheet"});
        EXPECT_EQ(host->modalViewController(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(screen->videoPath())) << "kept for the next share action";

        // The next share action of the same take reuses the video: its flow starts.
        auto again = present(ShareMainView::kSaveToPhotos, tablet);
        EXPECT_EQ(again->steps, Steps{"saveToPhotos"});
        delegate.calls.clear();
        again->closeModalDialog();
        EXPECT_EQ(delegate.calls, Steps{"shareMainViewDidClose"});
        EXPECT_EQ(host->modalViewController(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(AnimRecording::documentsPathAR()))
            << "the export folder is gone";
    }
}

// Whichever way the screen leaves, what it still had queued goes with it: a delayed step
// does not run, and an alert it would answer is taken down unanswered. An alert without a
// delegate (what the flow tells the user as it leaves) stays.
TEST_F(ShareScreenAlerts, BothWaysOutDropWhatTheScreenStillHadQueued) {
    ASSERT_EQ(plat::Analytics::shared().startSession("account", std::string(32, 'a'), eventsFile),
              plat::Analytics::Backend::JsonLinesFile);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "back to the sheet");
        auto screen = present(ShareMainView::kShareToFacebook);
        screen->steps.clear();
        answer(*screen, ShareMainView::kAlertFacebookUploadFailed, kOther); // Retry: a login 0.2 s later
        auto question = plat::AlertView::create("Jibberloo Pim, Pim & Pim", "Become a fan on Facebook?",
                                                screen.get(), "NO", {"YES"});
        question->setTag(ShareMainView::kAlertBecomeFan);
        question->show();
        auto told = plat::AlertView::create("Info", "Can not upload to Facebook.", nullptr, "OK");
        told->show();
        if (close)
            screen->closeModalDialog();
        else
            screen->closeShareMainViewWithActionSheetBackOn();
        EXPECT_FALSE(question->isVisible());
        EXPECT_EQ(question->delegate(), nullptr);
        EXPECT_TRUE(told->isVisible());
        state.runFor(1.0);
        EXPECT_TRUE(screen->steps.empty()) << screen->steps.front();
        EXPECT_TRUE(loggedEvents().empty()) << "the fan question was answered";
        told->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(ShareScreenAlerts, AConversionThatLeavesNoVideoShowsAlert16ThenGoesBackToTheSheet) {
    // An empty take makes no video.
    auto screen = present(ShareMainView::kShareToYouTube, false, false);
    EXPECT_TRUE(screen->steps.empty()) << "no flow without a video";
    EXPECT_FALSE(plat::Application::sharedApplication().isIdleTimerDisabled());
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->tag(), ShareMainView::kAlertVideoConvertFailed);
    EXPECT_EQ(shown[0]->title(), "Video converting failed");
    EXPECT_EQ(shown[0]->message(),
              "Please ensure you have enough space left on the device to make a video (20MB+).");
    EXPECT_TRUE(delegate.calls.empty());
    shown[0]->buttonAtIndex(0)->sendActions(plat::ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate.calls, Steps{kSheet});
    EXPECT_EQ(host->modalViewController(), nullptr);
}

TEST_F(ShareScreenAlerts, AConversionThatCannotWriteItsFilesSaysWhyAndWhere) {
    std::filesystem::remove_all(plat::Paths::documentsDirectory());
    present(ShareMainView::kSaveToPhotos, false, false);
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "Video converting failed");
    EXPECT_EQ(shown[0]->message(),
              "Please ensure you have enough space left on the device to make a video (20MB+).\n\n"
              "Cannot create the folder " +
                  AnimRecording::documentsPathAR() + ": No such file or directory");
}

} // namespace
