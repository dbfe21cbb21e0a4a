// The about page in a window on a bundle of the test's own: its close button's place and
// touch-down, links handed to the desktop while the page stays, and a missing page.
#include "online/AboutView/AboutViewControllerIpad.h"
#include "online/AboutView/QuorvelAboutViewController.h"
#include "online/AboutView/UITextViewWithLinks.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/services/URLOpener.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "tests/platform/ui/ScreenFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/web/PageWorkerEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Counts each close separately for the two delegate interfaces, so a test can read the count right
// after a touch phase and tell a close on touch-down from one on touch-up.
struct Closer : QuorvelAboutViewControllerDelegate, AboutViewControllerIpadDelegate {
    int quorvelCloses = 0, aboutCloses = 0;
    void closeQuorvelAbout() override { ++quorvelCloses; }
    void closeAbout() override { ++aboutCloses; }
};

// Writes a solid one-colour PNG of the given size into the bundle. The close-button images are 30
// and 44 points square, matching the close-button frames the first test expects on a phone and on
// a tablet.
void writePicture(const std::string& path, int width, int height) {
    plat::Image image(width, height);
    plat::fillRect(image, image.bounds(), plat::premultipliedPixel(1, 1, 1, 1));
    plat::writePngFile(image, path);
}

// Parameterised on the device: false runs every test as a phone and true as a tablet, as the suite
// names at the bottom show.
class AboutPageTest : public ::testing::TestWithParam<bool> {
  protected:
    // Builds a fresh screen and scratch bundle and points the bundle directory at it. It installs
    // the page engine and the recording opener before the controller exists, so the controller's
    // load and any tapped link go through them. Running the loop for half a second then lets the
    // page load before the test looks.
    void open(bool tablet, bool withPage = true) {
        screen = std::make_unique<uitest::Screen>(tablet);
        bundle = testenv::makeScratchDir("about-bundle");
        plat::Paths::setBundleDirectory(bundle);
        writePicture(bundle + "/X.png", 30, 30);
        writePicture(bundle + "/XIpad.png", 44, 44);
        writePicture(bundle + "/aboutBack.png", 320, 480);
        // Both links are 60 points tall blocks on a body with no margin, so page y 0–60 is the
        // first link and 60–120 the second. Leaving the page out gives the missing-page case.
        if (withPage)
            std::ofstream(bundle + "/about.html")
                << "<html><head><title>About us</title></head><body style=\"margin:0\">"
                   "<a href=\"https://maker.example/apps?x=1\" style=\"display:block;height:60px\">Our "
                   "apps</a>"
                   "<a href=\"more.html\" style=\"display:block;height:60px\">More</a></body></html>";
        plat::installWebPageEngine(engine.get());
        plat::installURLOpenerBackend(&opener);
        about = std::make_shared<QuorvelAboutViewController>();
        about->setDelegate(&closer);
        screen->window->addContentView(about->view());
        screen->loop.runFor(0.5);
    }
    // Drops the controller first, then uninstalls the backends and clears the bundle directory, so
    // no later test sees this test's engine, opener or bundle.
    void TearDown() override {
        about.reset();
        plat::installURLOpenerBackend(nullptr);
        plat::installWebPageEngine(nullptr);
        plat::Paths::setBundleDirectory("");
    }
    // Where a point of the web view is in the window.
    plat::Point inPage(double x, double y) const {
        return about->webView()->convertPointTo(plat::Point{x, y}, nullptr);
    }

    std::unique_ptr<uitest::Screen> screen;
    std::string bundle;
    std::unique_ptr<plat::WebPageEngine> engine =
        testweb::makePageWorkerEngine(plat::sdl_ttf::makeTextRasterizer());
    plat::url_opener_backends::RecordingURLOpener opener;
    Closer closer;
    // Declared last, so it is destroyed before the closer, opener and engine it was handed.
    std::shared_ptr<QuorvelAboutViewController> about;
};

TEST_P(AboutPageTest, CloseButtonSitsByTheTopRightCornerAndClosesOnTouchDown) {
    const bool tablet = GetParam();
    open(tablet);
    const plat::Rect view = about->view()->frame();
    // A phone's view fills 320×480. A tablet's view is 540×620, with the web view inset by 10
    // instead of 20.
    EXPECT_EQ(view, tablet ? plat::Rect(0, 0, 540, 620) : plat::Rect(0, 0, 320, 480));
    EXPECT_EQ(about->webView()->frame(),
              tablet ? plat::Rect(10, 10, 520, 600) : plat::Rect(20, 20, 280, 440));
    // On a phone the button sits 15 in from the top and right (x = 320 − 30 − 15 = 275). On a
    // tablet it sits flush with the corner (x = 540 − 44 = 496).
    EXPECT_EQ(about->closeButton()->frame(),
              tablet ? plat::Rect(540 - 44, 0, 44, 44) : plat::Rect(320 - 30 - 15, 15, 30, 30));
    // The button must be its parent's last subview, so it lies above the web view and gets the
    // touch.
    EXPECT_EQ(about->closeButton()->superview()->subviews().back().get(), about->closeButton());

    const plat::Point centre = uitest::Screen::centreOf(*about->closeButton());
    // The close fires on Began; Ended must not add a second call.
    screen->touch(1, plat::TouchPhase::Began, centre);
    EXPECT_EQ(closer.quorvelCloses, 1) << "on touch-down";
    screen->touch(1, plat::TouchPhase::Ended, centre);
    EXPECT_EQ(closer.quorvelCloses, 1);
}

TEST_P(AboutPageTest, TappedLinksOpenOutsideAndThePageStays) {
    open(GetParam());
    ASSERT_TRUE(about->webView()->hasPage());
    EXPECT_EQ(about->webView()->title(), "About us");
    EXPECT_TRUE(opener.opened().empty()) << "the page's own load stays inside";
    EXPECT_EQ(about->webView()->request().url, QuorvelAboutViewController::bundleBaseURL());

    // Page (20,30) falls in the first link and (20,90) in the second.
    screen->tap(inPage(20, 30));
    screen->tap(inPage(20, 90));
    screen->loop.runFor(0.5);
    // The second link leads into the bundle: the desktop refuses file URLs, so nothing opens.
    EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://maker.example/apps?x=1"});
    // Neither tap navigated the web view: the title and URL are still the bundle page's, and
    // nothing is loading.
    EXPECT_EQ(about->webView()->title(), "About us");
    EXPECT_EQ(about->webView()->request().url, QuorvelAboutViewController::bundleBaseURL());
    EXPECT_FALSE(about->webView()->isLoading());
}

TEST_P(AboutPageTest, MissingPageLeavesTheWebViewEmptyAndTheCloseButtonWorks) {
    // No about.html was written, so the web view has no page.
    open(GetParam(), false);
    EXPECT_FALSE(about->webView()->hasPage());
    EXPECT_FALSE(about->webView()->isLoading());
    screen->tap(uitest::Screen::centreOf(*about->closeButton()));
    EXPECT_EQ(closer.quorvelCloses, 1);
}

INSTANTIATE_TEST_SUITE_P(Devices, AboutPageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tablet" : "phone"; });

TEST(AboutViewControllerIpad, ShowsTheTextClosesWhenATouchEndsAndOpensTheMakersSite) {
    uitest::Screen screen(true);
    plat::url_opener_backends::RecordingURLOpener opener;
    plat::installURLOpenerBackend(&opener);
    Closer closer;
    auto about = std::make_shared<AboutViewControllerIpad>("About the toy");
    auto text = std::make_shared<UITextViewWithLinks>(plat::Rect(0, 0, 300, 200));
    about->setAboutText(text);
    about->setDelegate(&closer);
    // The text view must be in the controller's view before that view goes into the window, for
    // the touch at (50,50) to reach it.
    about->view()->addSubview(text);
    screen.window->addContentView(about->view());
    // The string given to the constructor is what setAboutText puts in the text view.
    EXPECT_EQ(text->text(), "About the toy");
    EXPECT_EQ(about->view()->backgroundColor(), plat::Color::black());

    // A touch on the text view goes on to the screen, which closes when it ends.
    screen.touch(1, plat::TouchPhase::Began, {50, 50});
    EXPECT_EQ(closer.aboutCloses, 0);
    screen.touch(1, plat::TouchPhase::Ended, {50, 50});
    EXPECT_EQ(closer.aboutCloses, 1);

    // Without the setting nothing opens; with it, the site opens in the browser.
    about->openAboutUrl();
    EXPECT_TRUE(opener.opened().empty());
    {
        testenv::ScopedEnv site("JIBBERLOO_MAKER_WEB_SITE", "https://maker.example/");
        // ScopedEnv sets the variable only for this block, so exactly one URL is recorded.
        about->openAboutUrl();
    }
    EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://maker.example/"});
    // Uninstalled before the local opener goes out of scope, so later tests don't record into it.
    plat::installURLOpenerBackend(nullptr);
}

} // namespace
