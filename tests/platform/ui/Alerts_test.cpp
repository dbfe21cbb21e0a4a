/*
 * Tests AlertView and ActionSheet on a uitest Screen: the delegate calls and their order when a
 * button is tapped, alerts staying above views added later, action-sheet indexes and taps outside
 * on phone and tablet, and the front-to-back order when alerts and sheets are shown together. The
 * delegates are small logs that record each call as a string or an index, which the tests compare
 * with expected sequences.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace plat;
using uitest::Screen;

namespace {

// Only the click entry carries the tag, so a test can see which alert was answered.
struct AlertLog : AlertViewDelegate {
    std::vector<std::string> calls;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        calls.push_back("clicked tag " + std::to_string(alert.tag()) + " index " + std::to_string(index));
    }
    void alertViewWillDismissWithButtonIndex(AlertView&, int index) override {
        calls.push_back("will dismiss " + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
        calls.push_back("did dismiss " + std::to_string(index));
    }
};

TEST(Alerts, TappedButtonReachesTheDelegateWithTagAndIndex) {
    Screen screen;
    AlertLog log;
    // The cancel title takes index 0 and the other titles follow, so "Later" is index 2.
    auto alert = AlertView::create("No internet connection", "Please retry.", &log, "OK", {"Retry", "Later"});
    alert->setTag(33);
    alert->show();
    EXPECT_EQ(alert->window(), screen.window.get());
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Later");

    // A tap beside the box is swallowed; the alert stays.
    screen.tap({5, 5});
    EXPECT_TRUE(log.calls.empty());
    ASSERT_NE(alert->buttonAtIndex(1), nullptr);
    screen.tap(Screen::centreOf(*alert->buttonAtIndex(1)));
    // The same index 1 ("Retry") goes to all three calls, in the order clicked, will dismiss, did
    // dismiss.
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"clicked tag 33 index 1", "will dismiss 1", "did dismiss 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_TRUE(screen.window->subviews().empty());
}

TEST(Alerts, StaysInFrontOfViewsAddedAfterIt) {
    Screen screen;
    AlertLog log;
    // With no cancel title, "OK" is index 0, and the tag has not been set, so it reads 0.
    auto alert = AlertView::create("", "Plug in your microphone...", &log, std::nullopt, {"OK"});
    alert->show();
    auto late = std::make_shared<View>(screen.window->bounds());
    screen.window->addContentView(late);
    EXPECT_EQ(screen.window->subviews().back().get(), alert.get());
    screen.tap(Screen::centreOf(*alert->buttonAtIndex(0)));
    EXPECT_EQ(log.calls.front(), "clicked tag 0 index 0");
}

struct SheetLog : ActionSheetDelegate {
    std::vector<int> clicked;
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { clicked.push_back(index); }
};

TEST(ActionSheets, IndexesAndTapsOutside) {
    const std::vector<std::string> choices = {"Play", "Upload to YouTube", "Upload to Facebook",
                                              "Send via E-Mail"};
    struct Case {
        const char* name;
        bool tablet;
        std::optional<std::string> cancel;
        std::optional<int> tapButton; // none: tap outside the sheet
        std::vector<int> expected;
        bool stillShown;
    };
    // On a phone the cancel button comes after the four choices (index 4), and a tap outside is
    // ignored. On a tablet a tap outside dismisses the sheet and reports the cancel index, or -1
    // without one.
    const Case cases[] = {
        {"phone: cancel is last", false, "Close", 4, {4}, false},
        {"phone: a choice", false, "Close", 1, {1}, false},
        {"phone: outside does nothing", false, "Close", std::nullopt, {}, true},
        {"tablet: outside without cancel gives -1", true, std::nullopt, std::nullopt, {-1}, false},
        {"tablet: outside with cancel gives its index", true, "Close", std::nullopt, {4}, false},
        {"tablet: a choice", true, std::nullopt, 3, {3}, false},
    };
    for (const Case& c : cases) {
        Screen screen(c.tablet);
        SheetLog log;
        auto sheet = ActionSheet::create("", &log, c.cancel, std::nullopt, choices);
        sheet->showInView(screen.window.get());
        if (c.tablet) {
            // On a tablet there is no button view at the cancel index, with or without a cancel
            // title.
            EXPECT_EQ(sheet->buttonAtIndex(sheet->cancelButtonIndex()), nullptr) << c.name;
        }
        if (c.tapButton) {
            ASSERT_NE(sheet->buttonAtIndex(*c.tapButton), nullptr) << c.name;
            screen.tap(Screen::centreOf(*sheet->buttonAtIndex(*c.tapButton)));
        } else {
            screen.tap({4, 4}); // the top corner: outside the panel on both devices
        }
        EXPECT_EQ(log.clicked, c.expected) << c.name;
        EXPECT_EQ(sheet->isVisible(), c.stillShown) << c.name;
        EXPECT_EQ(sheet->window() != nullptr, c.stillShown) << c.name;
    }
}

// A sheet shown while an alert is up goes in behind it, as on the phone, where alerts have
// a window of their own above everything: the alert stays in front and takes the taps,
// and once it is answered the sheet is there to use. Alerts among themselves and sheets
// among themselves keep the later one in front.
TEST(ActionSheets, ShownWhileAnAlertIsUpTheyGoInBehindIt) {
    Screen screen;
    AlertLog alertLog;
    SheetLog sheetLog;
    auto alert = AlertView::create("Info", "Video size exceeds your upload limit.", &alertLog, "OK");
    alert->show();
    auto sheet = ActionSheet::create("", &sheetLog, "Close", std::nullopt, {"Play", "Send via E-Mail"});
    sheet->showInView(screen.window.get());
    auto later = AlertView::create("Error", "A second alert", &alertLog, "OK");
    later->show();
    auto& views = screen.window->subviews();
    // The sheet is at index 0 even though it was shown after the first alert; the two alerts keep
    // the order in which they were shown.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].get(), sheet.get());
    EXPECT_EQ(views[1].get(), alert.get());
    EXPECT_EQ(views[2].get(), later.get()) << "a later alert goes in front of an earlier one";

    // A tap on the sheet's choice reaches the alert in front, not the sheet.
    const Point choice = Screen::centreOf(*sheet->buttonAtIndex(1));
    // The point lies under the alerts, which take the tap, so the sheet's delegate gets nothing.
    screen.tap(choice);
    EXPECT_TRUE(sheetLog.clicked.empty());
    EXPECT_TRUE(sheet->isVisible());
    screen.tap(Screen::centreOf(*later->buttonAtIndex(0)));
    screen.tap(Screen::centreOf(*alert->buttonAtIndex(0)));
    // Three calls for each alert: clicked, will dismiss and did dismiss.
    EXPECT_EQ(alertLog.calls.size(), 6u);
    ASSERT_EQ(screen.window->subviews().size(), 1u);
    screen.tap(choice);
    // With the alerts gone, the same point reaches the sheet's choice at index 1, "Send via
    // E-Mail", since on a phone "Close" comes last.
    EXPECT_EQ(sheetLog.clicked, std::vector<int>{1});

    // A sheet shown after another sheet goes in front of it.
    auto first = ActionSheet::create("", &sheetLog, "Close", std::nullopt, {"A"});
    first->showInView(screen.window.get());
    auto second = ActionSheet::create("", &sheetLog, "Close", std::nullopt, {"B"});
    second->showInView(screen.window.get());
    EXPECT_EQ(screen.window->subviews().back().get(), second.get());
}

} // namespace
