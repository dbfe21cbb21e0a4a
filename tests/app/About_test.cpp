// The main screen's about button: the page over the screen on a phone, a flipping form
// sheet on a tablet, taken down by its close button; a grid the grid button asked for
// just before does not open.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "tests/app/HeadlessToy.h"
#include "tests/support/web/PageWorkerEngine.h"

#include <gtest/gtest.h>

using namespace toytest;

namespace {

TEST(About, AboutButtonShowsThePageAndItsCloseButtonTakesItDown) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        const auto engine = testweb::makePageWorkerEngine(plat::sdl_ttf::makeTextRasterizer());
        HeadlessToy toy({phrases().one, false, 0.1, tablet});
        plat::installWebPageEngine(engine.get());
        MumbletViewController& screen = toy.screen();
        toy.runUntil(0.5);
        const bool pausedBefore = screen.animationsPaused();

        // The about button's action, as a tap on it sends it.
        bool gridOpened = false;
        plat::RunLoop::main().performAfterDelay(&screen, "showAppsGrid", {}, 0.2, [&] { gridOpened = true; });
        screen.showAbout();
        toy.runUntil(1.0);
        EXPECT_FALSE(gridOpened) << "the grid asked for just before stays closed";

        const auto page = screen.quorvelAboutViewController();
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->webView());
        EXPECT_TRUE(page->webView()->hasPage()) << "the bundle's about.html";
        EXPECT_EQ(page->webView()->title(), "About Jibberloo");
        if (tablet) {
            EXPECT_EQ(screen.modalViewController(), page.get());
            EXPECT_EQ(page->modalPresentationStyle(), plat::ModalPresentationStyle::FormSheet);
            EXPECT_EQ(page->modalTransitionStyle(), plat::ModalTransitionStyle::FlipHorizontal);
            EXPECT_EQ(page->view()->frame().size, (plat::Size{540, 620}));
        } else {
            EXPECT_EQ(page->view()->superview(), screen.view().get());
        }
        EXPECT_EQ(screen.animationsPaused(), pausedBefore) << "the about page does not pause the screen";

        // The close button acts on touch-down; the page goes with that touch still on it.
        const plat::Rect button = page->closeButton()->convertRectTo(page->closeButton()->bounds(), nullptr);
        const plat::Point close{button.midX(), button.midY()};
        HeadlessToy::app().sendTouches({{1, plat::TouchPhase::Began, close}});
        EXPECT_FALSE(screen.quorvelAboutViewController());
        HeadlessToy::app().sendTouches({{1, plat::TouchPhase::Ended, close}});
        toy.runUntil(1.5);
        EXPECT_EQ(screen.modalViewController(), nullptr);
        EXPECT_EQ(page->view()->superview(), nullptr);
        EXPECT_EQ(page.use_count(), 1) << "the screen let the page go";
        plat::installWebPageEngine(nullptr);
    }
}

} // namespace
