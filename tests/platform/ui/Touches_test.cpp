#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace plat;
using uitest::Screen;

namespace {

const char* phaseName(TouchPhase phase) {
    switch (phase) {
    case TouchPhase::Began:
        return "began";
    case TouchPhase::Moved:
        return "moved";
    case TouchPhase::Stationary:
        return "stationary";
    case TouchPhase::Ended:
        return "ended";
    case TouchPhase::Cancelled:
        return "cancelled";
    }
    return "?";
}

// Writes down every touch a responder is handed: who got it, which phase, which touch
// (numbered by first appearance in this log, so #1 is the same Touch object throughout),
// where in the receiver's coordinates, and whether it began in another view.
struct Log {
    std::vector<std::string> lines;
    std::vector<const Touch*> seen;
    void clear() {
        lines.clear();
        seen.clear();
    }
    void write(const std::string& who, const TouchSet& touches, const View* own) {
        for (const Touch* t : touches) {
            auto it = std::find(seen.begin(), seen.end(), t);
            if (it == seen.end()) it = seen.insert(seen.end(), t);
            const Point p = t->locationInView(own);
            char line[160];
            std::snprintf(line, sizeof line, "%s %s #%d (%g,%g)%s", who.c_str(), phaseName(t->phase()),
                          static_cast<int>(it - seen.begin()) + 1, p.x, p.y,
                          t->view() == own ? "" : " from elsewhere");
            lines.emplace_back(line);
        }
    }
};

class RecordingView : public View {
  public:
    RecordingView(std::string name, const Rect& frame, Log& log)
        : View(frame), name_(std::move(name)), log_(log) {}
    void touchesBegan(const TouchSet& t, const Event&) override { log_.write(name_, t, this); }
    void touchesMoved(const TouchSet& t, const Event&) override { log_.write(name_, t, this); }
    void touchesEnded(const TouchSet& t, const Event&) override { log_.write(name_, t, this); }
    void touchesCancelled(const TouchSet& t, const Event&) override { log_.write(name_, t, this); }

  private:
    std::string name_;
    Log& log_;
};

// The chain's last stop: touches nobody handled reach the screen's controller.
class RecordingController : public ViewController {
  public:
    explicit RecordingController(Log& log) : log_(log) {}
    void touchesBegan(const TouchSet& t, const Event&) override {
        log_.write("controller", t, viewIfLoaded());
    }
    void touchesEnded(const TouchSet& t, const Event&) override {
        log_.write("controller", t, viewIfLoaded());
    }

  private:
    Log& log_;
};

// Window 320x480 holding the controller's view, and in it:
//   panel (20,40 200x200) > target (10,10 100x100), hidden cover over target,
//   non-interactive label over target; back (200,300 100x100) partly under front (250,350 100x100);
//   plain (0,400 50 50), a view without handlers whose touches go up the chain.
struct TouchScene : Screen {
    Log log;
    std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>(log);
    std::shared_ptr<RecordingView> target;
    std::shared_ptr<RecordingView> front;

    TouchScene() {
        window->setRootViewController(controller);
        View& root = *controller->view();
        auto panel = std::make_shared<RecordingView>("panel", Rect(20, 40, 200, 200), log);
        target = std::make_shared<RecordingView>("target", Rect(10, 10, 100, 100), log);
        panel->addSubview(target);
        auto hidden = std::make_shared<RecordingView>("hidden", Rect(0, 0, 200, 200), log);
        hidden->setHidden(true);
        panel->addSubview(hidden);
        auto label = std::make_shared<Label>(Rect(10, 10, 100, 30));
        panel->addSubview(label);
        auto transparent = std::make_shared<RecordingView>("transparent", Rect(0, 0, 200, 200), log);
        transparent->setAlpha(0.0);
        panel->addSubview(transparent);
        root.addSubview(panel);
        root.addSubview(std::make_shared<RecordingView>("back", Rect(200, 300, 100, 100), log));
        front = std::make_shared<RecordingView>("front", Rect(250, 350, 100, 100), log);
        root.addSubview(front);
        root.addSubview(std::make_shared<View>(Rect(0, 400, 50, 50)));
    }
};

TEST(Touches, TapReachesTheFrontMostVisibleViewThatTakesTouches) {
    struct Case {
        Point at;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Under the hidden cover, the non-interactive label and the transparent view: target.
        {{40, 60}, {"target began #1 (10,10)", "target ended #1 (10,10)"}},
        // Inside the panel but outside the target: the panel.
        {{200, 200}, {"panel began #1 (180,160)", "panel ended #1 (180,160)"}},
        // Where front overlaps back: front, the later sibling.
        {{270, 370}, {"front began #1 (20,20)", "front ended #1 (20,20)"}},
        {{210, 310}, {"back began #1 (10,10)", "back ended #1 (10,10)"}},
        // A view that handles nothing: up the chain to the controller (its view's coordinates).
        {{10, 410},
         {"controller began #1 (10,410) from elsewhere", "controller ended #1 (10,410) from elsewhere"}},
    };
    TouchScene scene;
    for (const Case& c : cases) {
        scene.log.clear();
        scene.tap(c.at);
        EXPECT_EQ(scene.log.lines, c.expected) << "tap at " << c.at.x << "," << c.at.y;
    }
}

TEST(Touches, DragStaysWithTheViewItBeganInWithOneIdentity) {
    TouchScene scene;
    scene.drag({{40, 60}, {45, 62}, {150, 170}, {300, 450}});
    const std::vector<std::string> expected = {
        "target began #1 (10,10)",   "target moved #1 (15,12)",
        "target moved #1 (120,120)", // outside the target: still the target's touch
        "target moved #1 (270,400)", "target ended #1 (270,400)",
    };
    EXPECT_EQ(scene.log.lines, expected);
    EXPECT_EQ(Screen::app().activeTouchCount(), 0u);
}

TEST(Touches, SecondFingerNeedsMultipleTouch) {
    TouchScene scene;
    scene.touch(1, TouchPhase::Began, {40, 60});
    scene.touch(2, TouchPhase::Began, {60, 80}); // ignored: target takes one finger
    scene.touch(2, TouchPhase::Ended, {60, 80});
    scene.touch(1, TouchPhase::Ended, {40, 60});
    EXPECT_EQ(scene.log.lines,
              (std::vector<std::string>{"target began #1 (10,10)", "target ended #1 (10,10)"}));

    scene.log.clear();
    scene.target->setMultipleTouchEnabled(true);
    scene.touch(1, TouchPhase::Began, {40, 60});
    Screen::app().sendTouches({{2, TouchPhase::Began, {60, 80}}, {1, TouchPhase::Moved, {41, 61}}});
    Screen::app().sendTouches({{1, TouchPhase::Ended, {41, 61}}, {2, TouchPhase::Ended, {60, 80}}});
    EXPECT_EQ(scene.log.lines, (std::vector<std::string>{
                                   "target began #1 (10,10)",
                                   "target began #2 (30,30)",
                                   "target moved #1 (11,11)",
                                   "target ended #1 (11,11)",
                                   "target ended #2 (30,30)",
                               }));
}

TEST(Touches, ResigningActiveCancelsTouchesInProgress) {
    TouchScene scene;
    Screen::app().finishLaunching();
    scene.touch(1, TouchPhase::Began, {40, 60});
    Screen::app().resignActive();
    scene.touch(1, TouchPhase::Ended, {40, 60}); // the front end's late lift-off is dropped
    EXPECT_EQ(scene.log.lines,
              (std::vector<std::string>{"target began #1 (10,10)", "target cancelled #1 (10,10)"}));
}

TEST(Touches, ButtonSendsTouchUpInsideOnlyWhenLiftedInside) {
    Screen screen;
    auto button = std::make_shared<Button>(ButtonType::Custom, Rect(100, 100, 80, 40));
    std::vector<std::string> events;
    button->addAction(ControlEvent::TouchDown, [&] { events.push_back("down"); });
    button->addAction(ControlEvent::TouchUpInside, [&] { events.push_back("up inside"); });
    button->addAction(ControlEvent::TouchUpOutside, [&] { events.push_back("up outside"); });
    screen.window->addSubview(button);

    screen.tap({120, 110});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up inside"}));
    events.clear();
    screen.drag({{120, 110}, {300, 300}});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up outside"}));
    EXPECT_FALSE(button->isHighlighted());
    events.clear();
    button->setEnabled(false);
    screen.tap({120, 110});
    EXPECT_TRUE(events.empty());
}

} // namespace
