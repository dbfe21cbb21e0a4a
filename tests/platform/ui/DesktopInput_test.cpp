// What a desktop's keyboard and mouse add to the touch screen: the wheel scrolls the
// scrolling view under the pointer, Return and Escape answer alerts and whoever else takes
// them, and Return otherwise is the return key typed into the text being edited.
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace plat;
using uitest::Screen;

namespace {

class WheelRows : public TableViewDataSource {
  public:
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 30; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override {
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
    }
};

// The wheel moves the innermost view under the pointer that can still scroll, 40 points a
// notch, towards the end for notches towards the user; views with nothing to scroll pass it
// on to the scrolling view around them.
TEST(Wheel, ScrollsTheScrollingViewUnderThePointer) {
    Screen screen;
    WheelRows rows;
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 240)); // 30 rows of 44
    table->setDataSource(&rows);
    auto text = std::make_shared<TextView>(Rect(0, 240, 320, 240));
    text->setEditable(false);
    std::string lines;
    for (int i = 0; i < 80; ++i)
        lines += "line\n";
    text->setText(lines);
    screen.window->addSubview(table);
    screen.window->addSubview(text);
    Screen::app().layoutIfNeeded();

    Screen::app().sendWheel({160, 100}, 3);
    EXPECT_EQ(table->contentOffset().y, 120);
    Screen::app().sendWheel({160, 100}, -1);
    EXPECT_EQ(table->contentOffset().y, 80);
    Screen::app().sendWheel({160, 100}, -5);
    EXPECT_EQ(table->contentOffset().y, 0) << "no further than the top";
    // Over a cell's subview (the label does not take touches; the cell does).
    Screen::app().sendWheel({20, 20}, 1.5);
    EXPECT_EQ(table->contentOffset().y, 60) << "a fraction of a notch from a fine wheel";

    ASSERT_TRUE(text->canScrollContent());
    Screen::app().sendWheel({160, 300}, 2);
    EXPECT_EQ(text->contentOffset().y, 80);
    EXPECT_EQ(table->contentOffset().y, 60);
    Screen::app().sendWheel({160, 300}, 1000);
    EXPECT_EQ(text->contentOffset().y, text->contentSize().height - 240) << "no further than the end";
}

struct KeyedAlertLog : AlertViewDelegate {
    std::vector<int> clicked;
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { clicked.push_back(index); }
};

// A controller whose page closes on Escape, as the about page does.
class ClosingPage : public ViewController {
  public:
    int closed = 0;
    bool keyPressed(Key key) override {
        if (key != Key::Escape) return false;
        ++closed;
        return true;
    }
};

// Return presses an alert's default button (the first other button; the cancel button when
// there is no other) and Escape its cancel button (or its only one); an alert in front takes
// every key, also from a text field being edited behind it. Without an alert, Escape goes
// to the front-most view or controller that answers it and Return is the return key.
TEST(Keys, ReturnAndEscapeAnswerAlertsAndReturnOtherwiseTypesANewLine) {
    struct Case {
        const char* name;
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        Key key;
        int pressed; // -1: none, the alert stays
    };
    const Case cases[] = {
        {"return: the other button", std::string("Cancel"), {"Upload"}, Key::Return, 1},
        {"escape: the cancel button", std::string("Cancel"), {"Upload"}, Key::Escape, 0},
        {"return: the only cancel button", std::string("OK"), {}, Key::Return, 0},
        {"escape: the only button", std::nullopt, {"OK"}, Key::Escape, 0},
        {"escape: no cancel among two", std::nullopt, {"Yes", "No"}, Key::Escape, -1},
        {"return: the first of the others", std::nullopt, {"Yes", "No"}, Key::Return, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        auto field = std::make_shared<TextView>(Rect(20, 100, 280, 100));
        screen.window->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        KeyedAlertLog log;
        auto alert = AlertView::create("Title", "Message", &log, c.cancel, c.others);
        alert->show();
        Screen::app().pressKey(c.key);
        if (c.pressed < 0) {
            EXPECT_TRUE(log.clicked.empty());
            EXPECT_TRUE(alert->isVisible());
        } else {
            EXPECT_EQ(log.clicked, std::vector<int>{c.pressed});
            EXPECT_FALSE(alert->isVisible());
        }
        EXPECT_EQ(field->text(), "") << "the alert took the key";
        alert->dismissWithClickedButtonIndex(0, false);
    }

    Screen screen;
    auto page = std::make_shared<ClosingPage>();
    screen.window->addContentView(page->view());
    auto field = std::make_shared<TextView>(Rect(20, 100, 280, 100));
    page->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Screen::app().insertText("Hi");
    Screen::app().pressKey(Key::Return);
    EXPECT_EQ(field->text(), "Hi\n") << "the return key";
    EXPECT_EQ(page->closed, 0);
    Screen::app().pressKey(Key::Escape);
    EXPECT_EQ(page->closed, 1);
    page->view()->setHidden(true);
    Screen::app().pressKey(Key::Escape);
    EXPECT_EQ(page->closed, 1) << "a hidden page does not answer";
}

} // namespace
