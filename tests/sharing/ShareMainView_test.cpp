// The sharing screen's interface files: every panel loaded with its outlets and wiring on
// phone and tablet, the set-up's background, and panels shown and hidden on the screen.
#include "animation/SoundAnimation.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/Window.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "sharing/ShareMainView.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The screen with its button actions noted down.
class NotingShareMainView : public ShareMainView {
  public:
    using ShareMainView::ShareMainView;
    // Names of the overridden actions in the order they ran; tests clear it before each tap so
    // that one tap's names stand alone.
    std::vector<std::string> actions;
    // None of these overrides calls the screen's own version, so a tap only records a name and
    // leaves the screen as it was.
    void hideShareToYouTubeAndCloseModalView() override { actions.push_back("hideShareToYouTube"); }
    void stopUploadClicked() override { actions.push_back("stopUpload"); }
    void closeUploadYouTubeFinished() override { actions.push_back("closeUploadYouTubeFinished"); }
    void shareToFacebook() override { actions.push_back("shareToFacebook"); }
    void showSendMail() override { actions.push_back("showSendMail"); }
    void cancelFacebookUpload() override { actions.push_back("cancelFacebookUpload"); }
    void closeFacebookUploadFinish() override { actions.push_back("closeFacebookUploadFinish"); }
};

// Returns whatever picture was set; left empty, it acts as a delegate that has no picture to give.
struct PictureDelegate : ShareMainViewDelegate {
    plat::ImageRef picture;
    plat::ImageRef getAnimationImage() const override { return picture; }
};

// Builds screens on phone or tablet with their actions recorded; the program state member keeps
// each test's program-wide state apart from the next test's.
class ShareScreenTest : public ::testing::Test {
  protected:
    // The device kind and the bundle folder are set before the screen is built, so the interface
    // file matches the device. Calling view() last loads that file, so the panels and outlets
    // exist before any test reads them.
    std::shared_ptr<NotingShareMainView> open(bool tablet, ShareMainViewDelegate* delegate = nullptr) {
        plat::Device::setTablet(tablet);
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        auto screen = std::make_shared<NotingShareMainView>(ShareMainView::interfaceFileName(tablet));
        screen->setShareType(ShareMainView::kSaveToPhotos);
        screen->setDelegate(delegate);
        screen->view();
        return screen;
    }
    // A path inside the test bundle folder, where the interface files and images live.
    static std::string bundleFile(const std::string& name) {
        return plat::Paths::appendPathComponent(JIB_TEST_BUNDLE_DIR, name);
    }
    // TouchUpInside is the event the button actions are wired to, so this stands for a finger tap.
    static void tap(plat::Button& button) { button.sendActions(plat::ControlEvent::TouchUpInside); }

    // Declared last, so it is destroyed first of the fixture's members, after each test's own
    // screens have gone.
    testenv::ProgramState state;
};

// Runs the same checks twice, first on a phone and then on a tablet, and the trace names which one
// failed.
TEST_F(ShareScreenTest, EveryPanelLoadsWithItsOutletsTextsAndButtonsOnPhoneAndTablet) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        auto screen = open(tablet);
        EXPECT_EQ(screen->nibName(), tablet ? "ShareMainViewIpad" : "ShareMainView");
        // The phone file lays the screen out at 320 by 480 and the tablet file at 540 by 620.
        EXPECT_EQ(screen->view()->frame().size, tablet ? plat::Size({540, 620}) : plat::Size({320, 480}));

        const auto& converting = screen->convertingVideoView();
        const auto& ytProgress = screen->youTubeUploadProgress();
        const auto& ytFinished = screen->uploadYouTubeFinished();
        const auto& fbProgress = screen->facebookBackground();
        const auto& fbFinished = screen->facebookUploadFinished();
        // Asserts rather than expects, so the checks below never dereference a panel that failed
        // to load.
        ASSERT_TRUE(converting && ytProgress && ytFinished && fbProgress && fbFinished &&
                    screen->shareToYouTube());
        ASSERT_TRUE(converting->progressViewConvert && converting->labelConvertingVideo);
        ASSERT_TRUE(ytProgress->progressView && ytProgress->buttonStopUploading && ytProgress->labelUpload);
        ASSERT_TRUE(ytFinished->labelUploadFinished && ytFinished->buttonPostToFacebook &&
                    ytFinished->buttonSendViaEmail && ytFinished->buttonClose);
        ASSERT_TRUE(fbProgress->facebookProgressLabel && fbProgress->progressViewFacebookUpload &&
                    fbProgress->facebookCancelUploadButton);
        ASSERT_TRUE(fbFinished->labelTitle && fbFinished->buttonClose && fbFinished->buttonSendViaEmail);

        // The conversion starts with the screen, so its panel is on show; no other panel is
        // until the screen lays it over its view; each panel fits inside the screen.
        EXPECT_EQ(converting->superview(), screen->view().get());
        // Checks every panel, including the conversion panel, which is exempt only from the
        // not-on-screen check.
        for (const plat::View* panel : std::vector<const plat::View*>{
                 converting.get(), ytProgress.get(), ytFinished.get(), fbProgress.get(), fbFinished.get()}) {
            if (panel != converting.get()) {
                EXPECT_EQ(panel->superview(), nullptr);
            }
            // Every panel's frame must lie inside the screen's bounds on both devices.
            EXPECT_TRUE(screen->view()->bounds().contains(panel->frame()));
            EXPECT_FALSE(panel->isHidden());
        }
        EXPECT_EQ(converting->labelConvertingVideo->text(), "Converting video...");
        EXPECT_EQ(converting->progressViewConvert->progress(), 0.0f);
        EXPECT_EQ(ytFinished->labelUploadFinished->text(), "Your video was uploaded to YouTube.");
        EXPECT_EQ(fbFinished->labelTitle->text(), "Your video was uploaded to Facebook.");
        EXPECT_EQ(ytProgress->buttonStopUploading->titleForState(plat::ControlState::Normal).value_or(""),
                  "Cancel upload");
        // The social-network panel starts as its waiting look: no bar, no button.
        EXPECT_EQ(fbProgress->facebookProgressLabel->text(), "Working...");
        // Both the bar and the cancel button start hidden, so a fresh panel shows only its label.
        EXPECT_TRUE(fbProgress->progressViewFacebookUpload->isHidden());
        EXPECT_TRUE(fbProgress->facebookCancelUploadButton->isHidden());

        // Every button reaches the screen's action of its name.
        const std::vector<std::pair<plat::Button*, std::string>> wiring = {
            {ytProgress->buttonStopUploading.get(), "stopUpload"},
            {ytFinished->buttonPostToFacebook.get(), "shareToFacebook"},
            {ytFinished->buttonSendViaEmail.get(), "showSendMail"},
            {ytFinished->buttonClose.get(), "closeUploadYouTubeFinished"},
            {fbProgress->facebookCancelUploadButton.get(), "cancelFacebookUpload"},
            {fbFinished->buttonSendViaEmail.get(), "showSendMail"},
            {fbFinished->buttonClose.get(), "closeFacebookUploadFinish"},
        };
        // Actions are cleared before each tap, so each button must reach exactly one action, the
        // one named beside it.
        for (const auto& [button, action] : wiring) {
            screen->actions.clear();
            tap(*button);
            EXPECT_EQ(screen->actions, std::vector<std::string>{action});
        }
        screen->actions.clear();
        // Every button on the upload form is tapped. Exactly one name may appear, so any other
        // button there reaches no recorded action.
        for (const auto& subview : screen->shareToYouTube()->subviews())
            if (auto* close = dynamic_cast<plat::Button*>(subview.get())) tap(*close);
        EXPECT_EQ(screen->actions, std::vector<std::string>{"hideShareToYouTube"});

        // Portrait only on a phone; both portraits on a tablet.
        EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::Portrait));
        // Upside-down portrait is allowed only on the tablet; landscape is refused on both
        // devices.
        EXPECT_EQ(
            screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::PortraitUpsideDown),
            tablet);
        EXPECT_FALSE(
            screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeLeft));
    }
}

TEST_F(ShareScreenTest, APhoneShowsTheDelegatesPictureOrTheRestingPoseAndATabletIsBlack) {
    // The resting pose comes from this bundle image, and the cases below compare against it.
    SoundAnimation::setAnimationStartImagePath(bundleFile("RecButton1.png"));
    const plat::ImageRef resting = SoundAnimation::animationStartImage();
    ASSERT_TRUE(resting);
    PictureDelegate withPicture, withoutPicture;
    withPicture.picture = plat::decodeImageFile(bundleFile("X.png"));
    ASSERT_TRUE(withPicture.picture);

    struct Case {
        const char* label;
        ShareMainViewDelegate* delegate;
        plat::ImageRef shown;
    };
    // An empty picture and a missing delegate both fall back to the resting pose; only a real
    // picture replaces it.
    for (const Case& c :
         {Case{"the delegate's picture", &withPicture, withPicture.picture},
          Case{"a delegate without one", &withoutPicture, resting}, Case{"no delegate", nullptr, resting}}) {
        SCOPED_TRACE(c.label);
        auto screen = open(false, c.delegate);
        ASSERT_TRUE(screen->backgroundImage());
        EXPECT_EQ(screen->backgroundImage()->image(), c.shown);
    }
    // A tablet shows no background image even when the delegate has a picture; its view is opaque
    // black instead.
    auto tablet = open(true, &withPicture);
    EXPECT_FALSE(tablet->backgroundImage());
    EXPECT_TRUE(tablet->view()->isOpaque());
    EXPECT_EQ(tablet->view()->backgroundColor(), plat::Color::black());
}

TEST_F(ShareScreenTest, AShownPanelLiesOnTopClearAndDrawsItsProgressAndAgainShowsTheSameObject) {
    auto screen = open(false);
    auto window = std::make_shared<plat::Window>();
    window->addSubview(screen->view());
    const auto converting = screen->convertingVideoView();
    const auto finished = screen->facebookUploadFinished();
    converting->setBackgroundColor(plat::Color::red());
    // The panel was painted red just before; showPanel makes it clear, and the check below proves
    // that.
    screen->showPanel(converting);
    converting->progressViewConvert->setProgress(0.5f);
    // The last subview is the one drawn on top.
    EXPECT_EQ(screen->view()->subviews().back(), converting);
    EXPECT_EQ(converting->backgroundColor(), plat::Color::clear());

    // Drawn: the card over the screen, the bar filled to its middle, the label in white.
    plat::SoftwareRenderer renderer(plat::sdl_ttf::makeTextRasterizer());
    const plat::Image frame = renderer.renderImage(*screen->view());
    const plat::Rect bar = converting->progressViewConvert->convertRectTo(
        converting->progressViewConvert->bounds(), screen->view().get());
    // With progress at 0.5, the point a quarter along the bar lies in the filled part and the
    // point three quarters along lies in the track. For a bar 200 wide starting at x 60, the
    // samples are x 110 and x 210.
    const int y = int(bar.midY());
    const plat::Rgba filled = frame.rgba(int(bar.minX() + bar.width() * 0.25), y);
    const plat::Rgba track = frame.rgba(int(bar.minX() + bar.width() * 0.75), y);
    EXPECT_GT(filled.b, 200);
    EXPECT_LT(filled.r, 40);
    // The track is a grey near 153 in red and blue, within 3 either way.
    EXPECT_NEAR(track.r, 153, 3);
    EXPECT_NEAR(track.b, 153, 3);
    const plat::Rect label = converting->labelConvertingVideo->convertRectTo(
        converting->labelConvertingVideo->bounds(), screen->view().get());
    // Counts the near-white pixels inside the label's rectangle. More than 100 shows that text was
    // drawn there, not just a background.
    int white = 0;
    for (int x = int(label.minX()); x < int(label.maxX()); ++x)
        for (int yy = int(label.minY()); yy < int(label.maxY()); ++yy) {
            const plat::Rgba p = frame.rgba(x, yy);
            white += p.r > 220 && p.g > 220 && p.b > 220;
        }
    EXPECT_GT(white, 100) << "the label's text";
    // Samples a point 20 in from the panel's lower-left corner, clear of the bar and the label,
    // where the card's green should show.
    const plat::Rgba card =
        frame.rgba(int(converting->frame().minX() + 20), int(converting->frame().maxY() - 20));
    EXPECT_GT(card.g, card.r) << "the green card";

    // Hidden, then a result panel, then the conversion panel again: the same object, on top.
    ShareMainView::hidePanel(*converting);
    // hidePanel takes the panel off its superview rather than only hiding it.
    EXPECT_EQ(converting->superview(), nullptr);
    screen->showPanel(finished);
    // Showing the panel again after another one puts it back on top, above the result panel.
    screen->showPanel(converting);
    EXPECT_EQ(screen->view()->subviews().back(), converting);
    // The screen keeps the same panel object across hides and shows.
    EXPECT_EQ(screen->convertingVideoView(), converting);
    ShareMainView::hidePanel(*converting);
    ShareMainView::hidePanel(*finished);
    // With both panels hidden, only the background image view is left on the screen.
    EXPECT_EQ(screen->view()->subviews().size(), 1u) << "the background alone";
}

TEST_F(ShareScreenTest, OnlyTheImageTypesNameAnImageAsWhatIsShared) {
    // The view is never loaded and there is no delegate; the share type alone decides the word.
    auto screen = std::make_shared<ShareMainView>(ShareMainView::interfaceFileName(false));
    struct Case {
        int32_t type;
        const char* word;
    };
    // Only types 5 and 7 give "image"; the others tried, from 0 to 8, give "video".
    for (const Case& c : {Case{0, "video"}, Case{ShareMainView::kShareToYouTube, "video"},
                          Case{ShareMainView::kSaveToPhotos, "video"}, Case{5, "image"}, Case{7, "image"},
                          Case{8, "video"}}) {
        screen->setShareType(c.type);
        EXPECT_EQ(screen->getShareObjectTypeString(), c.word) << "share type " << c.type;
    }
}

} // namespace
