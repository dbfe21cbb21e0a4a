// Modal presentation as the about page and the sharing screen use it: a form sheet that
// closes itself from its own button's action, and the dismissal's completion.
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <gtest/gtest.h>

namespace {

// Runs the same sequence for a form sheet and for full-screen presentation.
TEST(ModalPresentation, SheetDismissedFromItsOwnButtonLivesToTheEndOfTheEventAndRunsTheCompletion) {
    for (const auto style :
         {plat::ModalPresentationStyle::FormSheet, plat::ModalPresentationStyle::FullScreen}) {
        uitest::Screen screen(true);
        auto main = std::make_shared<plat::ViewController>();
        screen.window->setRootViewController(main);
        auto sheet = std::make_shared<plat::ViewController>();
        sheet->setModalPresentationStyle(style);
        sheet->setModalTransitionStyle(plat::ModalTransitionStyle::FlipHorizontal);
        auto close = std::make_shared<plat::Button>(plat::ButtonType::Custom, plat::Rect(0, 0, 44, 44));
        sheet->view()->addSubview(close);
        main->presentModalViewController(sheet, true);
        EXPECT_EQ(main->modalViewController(), sheet.get());

        std::vector<std::string> log;
        // Captures a raw pointer rather than a shared_ptr, so the action itself does not keep the
        // sheet alive, and the weak_ptr can show its real lifetime.
        close->addAction(plat::ControlEvent::TouchDown, [&, raw = sheet.get()] {
            // The log order shows the completion runs before this call returns, even with
            // animation on.
            raw->dismissModalViewController(true, [&] {
                log.push_back(std::string("completion, sheet in window: ") +
                              (raw->viewIfLoaded()->window() ? "yes" : "no") +
                              ", main in window: " + (main->view()->window() ? "yes" : "no"));
            });
            log.push_back("action ends");
        });
        const std::weak_ptr<plat::ViewController> weak = sheet;
        const plat::Point at = uitest::Screen::centreOf(*close);
        // Drops the test's own references, so only the presentation and the touch in progress can
        // keep the sheet alive.
        sheet.reset();
        close.reset();
        screen.touch(1, plat::TouchPhase::Began, at);
        EXPECT_EQ(log, (std::vector<std::string>{"completion, sheet in window: no, main in window: yes",
                                                 "action ends"}));
        EXPECT_EQ(main->modalViewController(), nullptr);
        // The sheet is already dismissed, yet it survives while the touch that closed it is still
        // in progress.
        EXPECT_FALSE(weak.expired()) << "still handling the touch that closed it";
        screen.touch(1, plat::TouchPhase::Ended, at);
        // Once the touch ends and the loop runs, nothing holds the sheet any more, so it is freed.
        screen.loop.runFor(0.1);
        EXPECT_TRUE(weak.expired());
    }
}

} // namespace
