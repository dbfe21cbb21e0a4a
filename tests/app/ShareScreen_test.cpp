// The sharing screen in the whole application, headless on the virtual clock: a recorded
// take, a choice of the share sheet, the conversion with its progress panel (the model and
// the drawn frames), the flow of the type, and the way back to the sheet on phone and
// tablet; a second share action of the same take reuses its video.
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/CredentialStore.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "recording/AnimRecording.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/ShareMainView.h"
#include "sharing/VideoSite/UserCredentials.h"
#include "tests/app/HeadlessToy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace toytest;

namespace {

constexpr double kTakeStart = 0.5, kTakeStop = 4.5;

ShareMainView* presented(const MumbletViewController& screen) {
    return dynamic_cast<ShareMainView*>(screen.modalViewController());
}

// The filled share of the conversion panel's bar as drawn in `frame`.
double drawnProgress(const plat::Image& frame, const ShareMainView& share) {
    const auto& bar = share.convertingVideoView()->progressViewConvert;
    const plat::Rect r = bar->convertRectTo(bar->bounds(), nullptr);
    const int y = int(r.midY());
    int filled = 0;
    for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
        const plat::Rgba p = frame.rgba(x, y);
        filled += p.b > 200 && p.r < 40;
    }
    return double(filled) / r.width();
}

// What the conversion showed: the panel's progress after each change, and the frame drawn
// then, written as PNG and read back.
struct Watched {
    std::vector<float> progress;
    std::vector<double> drawn;
};

// Watches the conversion running on its thread: on the virtual clock the loop stands
// still while it runs, so this looks after every report the export hands to the loop.
void watchConversion(HeadlessToy& toy, Watched& seen) {
    plat::RunLoop& loop = plat::RunLoop::main();
    auto renderer = std::make_shared<plat::SoftwareRenderer>(plat::sdl_ttf::makeTextRasterizer());
    auto look = std::make_shared<std::function<void()>>();
    *look = [&toy, &seen, &loop, renderer, look] {
        ShareMainView* share = presented(toy.screen());
        if (share) {
            const float now = share->convertingVideoView()->progressViewConvert->progress();
            if (seen.progress.empty() || seen.progress.back() != now) {
                seen.progress.push_back(now);
                char name[64];
                std::snprintf(name, sizeof name, "/conversion-%03zu.png", seen.progress.size());
                const std::string file = toy.dir() + name;
                plat::writePngFile(renderer->renderImage(toy.window()), file);
                const auto frame = plat::decodeImageFile(file);
                seen.drawn.push_back(frame ? drawnProgress(*frame, *share) : -1);
            }
        }
        if (loop.externalWork() > 0)
            loop.post(*look);
        else
            *look = nullptr; // the export ended
    };
    loop.post(*look);
}

// A take of the characters listening, with the documents folder made as the program's
// start-up makes it (`documents` true) or missing, so that no video can be made.
void recordTake(HeadlessToy& toy, bool documents = true) {
    if (documents) {
        ASSERT_TRUE(plat::Paths::ensureDocumentsDirectory());
    }
    toy.runUntil(kTakeStart);
    HeadlessToy::press(*toy.screen().recordVideoButton());
    toy.runUntil(kTakeStop);
    HeadlessToy::press(*toy.screen().recordVideoButton());
}

TEST(ShareScreen, AShareChoiceConvertsTheTakeWithRisingProgressRunsItsFlowAndComesBackToTheSheet) {
    HeadlessToy toy({.microphone = silence()});
    MumbletViewController& screen = toy.screen();
    recordTake(toy);
    auto sheet = visibleSheet(screen);
    ASSERT_TRUE(sheet);

    Watched seen;
    pressTitle(*sheet, "Send via E-Mail");
    ShareMainView* share = presented(screen);
    ASSERT_TRUE(share) << "the sharing screen is presented";
    EXPECT_EQ(share->shareType(), MumbletViewController::kShareMail);
    EXPECT_EQ(share->delegate(), &screen);
    EXPECT_EQ(share->nibName(), "ShareMainView");
    EXPECT_EQ(share->modalPresentationStyle(), plat::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(share->convertingVideoView()->superview(), share->view().get());
    EXPECT_EQ(share->convertingVideoView()->labelConvertingVideo->text(), "Converting video...");
    EXPECT_TRUE(share->isConverting());
    EXPECT_TRUE(HeadlessToy::app().isIdleTimerDisabled()) << "the screen stays on while the video is made";
    EXPECT_TRUE(screen.animationsPaused());
    watchConversion(toy, seen);
    const double chosen = toy.now();

    // The progress rises to 1 in the panel's model and in what is drawn.
    toy.runUntil(chosen + 0.29);
    ASSERT_GE(seen.progress.size(), 4u);
    EXPECT_EQ(seen.progress.front(), 0.0f);
    EXPECT_EQ(seen.progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()));
    for (size_t i = 0; i < seen.progress.size(); ++i)
        EXPECT_NEAR(seen.drawn[i], seen.progress[i], 0.03) << "frame " << i + 1;
    EXPECT_TRUE(std::filesystem::exists(share->videoPath()));
    EXPECT_EQ(presented(screen), share) << "the finished conversion stays on show for a moment";
    EXPECT_TRUE(share->isConverting());

    // Then the flow of the type: with no outgoing mail server set up, the mail share says
    // so, and the alert's OK leads back to the sheet.
    toy.runUntil(chosen + 0.31);
    EXPECT_FALSE(HeadlessToy::app().isIdleTimerDisabled());
    EXPECT_FALSE(share->isConverting());
    EXPECT_EQ(share->convertingVideoView()->superview(), nullptr) << "the panel gave way to the flow";
    const auto alerts = alertsIn(toy.window());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->tag(), ShareMainView::kAlertCannotSendMail);
    EXPECT_EQ(presented(screen), share) << "the screen waits for the alert";
    EXPECT_FALSE(visibleSheet(screen));
    HeadlessToy::press(*alerts[0]->buttonAtIndex(0));
    EXPECT_EQ(presented(screen), nullptr);
    EXPECT_TRUE(visibleSheet(screen));
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_TRUE(alertsIn(toy.window()).empty());
    EXPECT_TRUE(std::filesystem::exists(AnimRecording::sharedRecording().videoRecordingPath()))
        << "the video stays for the next share action";
}

// Presses the button of that index on the one alert on show, which must have that tag.
void answerAlert(HeadlessToy& toy, int32_t tag, int buttonIndex) {
    const auto alerts = alertsIn(toy.window());
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_EQ(alerts[0]->tag(), tag);
    HeadlessToy::press(*alerts[0]->buttonAtIndex(buttonIndex));
}

// The way back to the sheet: a tablet's sheet comes back on the loop's next turn, a
// phone's at once.
void expectSheetBack(HeadlessToy& toy, bool tablet) {
    EXPECT_EQ(presented(toy.screen()), nullptr);
    EXPECT_EQ(bool(visibleSheet(toy.screen())), !tablet);
    toy.runUntil(toy.now() + 0.01);
    EXPECT_TRUE(visibleSheet(toy.screen()));
}

TEST(ShareScreen, ASecondShareOfTheTakeReusesItsVideoAndTheWayBackSuitsPhoneOrTablet) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        HeadlessToy toy({.microphone = silence(), .tablet = tablet});
        plat::setVideosDirectory(toy.dir() + "/Videos");
        MumbletViewController& screen = toy.screen();
        recordTake(toy);
        pressTitle(*visibleSheet(screen), "Save to Photos");
        ShareMainView* first = presented(screen);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->nibName(), tablet ? "ShareMainViewIpad" : "ShareMainView");
        EXPECT_EQ(first->modalPresentationStyle(), tablet ? plat::ModalPresentationStyle::FormSheet
                                                          : plat::ModalPresentationStyle::FullScreen);
        toy.runUntil(toy.now() + 0.31);
        // The save's alert, then the rate question; its answer leads back to the sheet.
        answerAlert(toy, ShareMainView::kAlertSavedToPhotos, 0);
        answerAlert(toy, ShareMainView::kAlertRateApplication, 0);
        expectSheetBack(toy, tablet);
        const auto videoFile = AnimRecording::sharedRecording().videoRecordingPath();
        const auto made = std::filesystem::last_write_time(videoFile);
        ASSERT_TRUE(visibleSheet(screen));

        // The same take again: no new export, the panel for 0.3 s, then the flow.
        pressTitle(*visibleSheet(screen), "Send via E-Mail");
        const double chosen = toy.now();
        ShareMainView* second = presented(screen);
        ASSERT_TRUE(second);
        Watched seen;
        watchConversion(toy, seen);
        toy.runUntil(chosen + 0.29);
        EXPECT_EQ(presented(screen), second);
        EXPECT_EQ(second->convertingVideoView()->superview(), second->view().get());
        EXPECT_EQ(seen.progress, std::vector<float>{0.0f}) << "no export ran";
        toy.runUntil(chosen + 0.31);
        EXPECT_EQ(presented(screen), second);
        answerAlert(toy, ShareMainView::kAlertCannotSendMail, 0);
        expectSheetBack(toy, tablet);
        EXPECT_EQ(std::filesystem::last_write_time(videoFile), made);
    }
}

TEST(ShareScreen, AConversionWithNowhereToWriteShowsAlert16AndItsOKLeadsBackToTheSheet) {
    HeadlessToy toy({.microphone = silence()});
    MumbletViewController& screen = toy.screen();
    recordTake(toy, false);
    pressTitle(*visibleSheet(screen), "Send via E-Mail");
    toy.runUntil(toy.now() + 0.31);
    const auto alerts = alertsIn(toy.window());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->tag(), ShareMainView::kAlertVideoConvertFailed);
    EXPECT_FALSE(HeadlessToy::app().isIdleTimerDisabled());
    EXPECT_TRUE(presented(screen)) << "the screen waits for the alert";
    EXPECT_FALSE(visibleSheet(screen));
    HeadlessToy::press(*alerts[0]->buttonAtIndex(0));
    EXPECT_EQ(presented(screen), nullptr);
    EXPECT_TRUE(visibleSheet(screen));
    EXPECT_TRUE(screen.animationsPaused());
}

} // namespace

namespace {

// The launch forgets every sharing login once when the settings asked for it.
TEST(ShareScreen, TheLaunchForgetsEverySharingLoginOnceWhenAskedAndOtherwiseTouchesNone) {
    struct Case {
        const char* label;
        std::optional<bool> clearLoginData; // nothing: the key is absent
        bool forgotten;
    };
    for (const Case& c : {Case{"asked", true, true}, Case{"asked not to", false, false},
                          Case{"never set", std::nullopt, false}}) {
        SCOPED_TRACE(c.label);
        auto store = plat::CredentialStore::makeMemory();
        const auto olderFile = [] { return UserCredentials::archivePath(); };
        HeadlessToy toy({.microphone = silence(), .beforeLaunch = [&] {
                             plat::CredentialStore::installShared(store.get());
                             ASSERT_TRUE(plat::Paths::ensureDocumentsDirectory());
                             ASSERT_TRUE((UserCredentials{"user", "secret"}.store()));
                             std::ofstream(olderFile()) << "an older login";
                             FBSession::init()->begin(4242, "session key", "session secret", std::nullopt);
                             if (c.clearLoginData)
                                 plat::UserDefaults::standard().setBool(*c.clearLoginData,
                                                                        "clear_login_data");
                         }});
        plat::UserDefaults& defaults = plat::UserDefaults::standard();
        EXPECT_EQ(UserCredentials::load().username.empty(), c.forgotten);
        EXPECT_EQ(std::filesystem::exists(olderFile()), !c.forgotten);
        EXPECT_EQ(defaults.objectForKey("FBUserId").has_value(), !c.forgotten);
        EXPECT_EQ(store->get(FBSession::kCredentialService, "FBSessionKey").has_value(), !c.forgotten);
        EXPECT_FALSE(defaults.boolForKey("clear_login_data")) << "acted on once";
        EXPECT_EQ(defaults.objectForKey("clear_login_data").has_value(), c.clearLoginData.has_value());
        plat::CredentialStore::installShared(nullptr);
    }
}

} // namespace
