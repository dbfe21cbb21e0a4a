/*
 * Exercises text entry, view animation, accelerometer delivery, orientation and the idle timer,
 * each test on a fresh Screen fixture whose run loop is the only clock. Keyboard and orientation
 * changes are observed through the default NotificationCenter; the observer tokens are held in
 * locals while the test runs. FieldLog and Tilt turn every delegate call into a string, so each
 * expectation compares a whole sequence in order. The times, sample timestamps and completion
 * checks all follow from the durations passed to screen.loop.runFor.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/IdleTimer.h"
#include "platform/ui/Notifications.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/platform/ui/ScreenFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plat;
using uitest::Screen;

namespace {

// Records each delegate call as a string and refuses any edit that would leave the field over its
// byte limit.
struct FieldLog : TextFieldDelegate {
    std::vector<std::string> calls;
    // Counted in bytes of the UTF-8 text, not characters, so an é costs two.
    size_t limit = 8; // bytes
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("begin"); }
    void textFieldDidEndEditing(TextField& f) override { calls.push_back("end " + f.text()); }
    bool textFieldShouldChangeCharactersInRange(TextField& f, size_t, size_t length,
                                                const std::string& replacement) override {
        // Size after the edit is current size minus the replaced length plus the replacement.
        // Example: "Caf\xC3\xA9" is 5 bytes, and inserting "!!!!" over length 0 gives 9, which is
        // more than 8, so the edit is refused. The arithmetic is unsigned and relies on length
        // never exceeding the current size.
        return f.text().size() - length + replacement.size() <= limit;
    }
    // Logs the text as it stands when return is pressed; returning true lets the return go ahead.
    bool textFieldShouldReturn(TextField& f) override {
        calls.push_back("return " + f.text());
        return true;
    }
};

TEST(Keyboard, TextFieldTakesKeyboardTextWhileEditing) {
    Screen screen;
    std::vector<std::string> keyboard;
    // The tokens are kept for the whole test so that both observers stay registered until the
    // keyboard hides.
    auto shown = NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillShowNotification, [&](const Notification& n) {
            // Records the keyboard frame's top edge that the notification carries; the test
            // expects 264.
            keyboard.push_back("show at " +
                               std::to_string(static_cast<int>(std::any_cast<Rect>(n.object).origin.y)));
        });
    auto hidden = NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillHideNotification, [&](const Notification&) { keyboard.push_back("hide"); });

    FieldLog log;
    auto field = std::make_shared<TextField>(Rect(20, 100, 280, 31));
    field->setDelegate(&log);
    screen.window->addSubview(field);

    Screen::app().insertText("lost"); // nobody is editing yet
    // The point (100, 110) lies inside the field's frame, which spans x 20 to 300 and y 100 to
    // 131, so the tap starts editing and the keyboard shows.
    screen.tap({100, 110});
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(keyboard, (std::vector<std::string>{"show at 264"}));

    Screen::app().insertText("Caf");
    Screen::app().insertText("\xC3\xA9"); // é, two bytes
    Screen::app().insertText("!!!!");     // 9 bytes: over the delegate's limit, refused whole
    // "lost" never arrived because no field was editing, and the refused "!!!!" left the text
    // unchanged.
    EXPECT_EQ(field->text(), "Caf\xC3\xA9");
    Screen::app().deleteBackward(); // the whole é
    EXPECT_EQ(field->text(), "Caf");
    // The log at the end holds a single "return" entry, so a newline that arrives together with
    // other text neither asks the delegate nor ends editing; it becomes a space.
    Screen::app().insertText("e\n"); // a newline inside text stays on the one line
    EXPECT_EQ(field->text(), "Cafe ");

    // The empty handler matters only because it exists: the lone "\n" below ends editing only
    // while an action is registered for this event.
    field->addAction(ControlEvent::EditingDidEndOnExit, [] {});
    Screen::app().insertText("\n"); // the return key ends editing when someone listens for it
    EXPECT_FALSE(field->isEditing());
    // The delegate is asked about return before editing ends, and it sees the same text both
    // times.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "return Cafe ", "end Cafe "}));
    EXPECT_EQ(keyboard, (std::vector<std::string>{"show at 264", "hide"}));
}

TEST(ViewAnimations, ModelChangesAtOnceAndTheCompletionFollowsTheDuration) {
    Screen screen;
    auto view = std::make_shared<View>(Rect(0, 0, 100, 100));
    screen.window->addSubview(view);
    bool done = false;
    // Taken before the block, so the presentation times below are measured from when the animation
    // starts.
    const double start = screen.loop.now();
    ViewAnimation::beginAnimations();
    ViewAnimation::setAnimationDuration(0.1);
    ViewAnimation::setAnimationCurve(AnimationCurve::Linear);
    ViewAnimation::setAnimationDidStop([&](const std::string&, bool finished) { done = finished; });
    view->setFrame(Rect(100, 0, 100, 100));
    view->setAlpha(0.0);
    ViewAnimation::commitAnimations();

    // Inside the block, setters change the model value immediately; only the presentation values
    // move over time.
    EXPECT_EQ(view->frame(), Rect(100, 0, 100, 100)); // hit testing and readers see the end state
    EXPECT_EQ(view->alpha(), 0.0);
    EXPECT_EQ(view->presentationFrame(start), Rect(0, 0, 100, 100));
    // Linear curve, halfway through 0.1 s: x goes from 0 to 100, giving 50, and alpha goes from 1
    // to 0, giving 0.5.
    EXPECT_DOUBLE_EQ(view->presentationFrame(start + 0.05).origin.x, 50.0);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(start + 0.05), 0.5);
    EXPECT_EQ(view->presentationFrame(start + 1.0), view->frame());

    // 0.09 s is short of the 0.1 s duration, so no stop yet; after another 0.02 s, 0.11 s have
    // passed and the callback reports finished.
    screen.loop.runFor(0.09);
    EXPECT_FALSE(done);
    screen.loop.runFor(0.02);
    EXPECT_TRUE(done);

    // With no open block, the presentation frame jumps straight to the new frame.
    view->setFrame(Rect(5, 5, 10, 10)); // outside a block: no movement
    EXPECT_EQ(view->presentationFrame(screen.loop.now()), Rect(5, 5, 10, 10));
}

// Formats each sample to one decimal place so that floating-point noise cannot break the
// comparison.
struct Tilt : AccelerometerDelegate {
    std::vector<std::string> samples;
    void accelerometer(Accelerometer&, const Acceleration& a) override {
        char line[64];
        std::snprintf(line, sizeof line, "%.1f: %.1f %.1f %.1f", a.timestamp, a.x, a.y, a.z);
        samples.emplace_back(line);
    }
};

TEST(Accelerometer, DelegateHearsTheInjectedTiltEveryInterval) {
    Screen screen;
    Tilt tilt;
    Accelerometer& accelerometer = Accelerometer::sharedAccelerometer();
    accelerometer.setDelegate(&tilt);
    accelerometer.setUpdateInterval(0.1);
    // With a 0.1 s interval, 0.15 s delivers one sample at 0.1, which carries the resting reading
    // (0, 0, -1) because nothing has been injected yet.
    screen.loop.runFor(0.15);
    Screen::app().sendAcceleration(0.3, -0.5, -0.8); // the arrow keys on the desktop
    // The injected reading is reported on the ticks at 0.2 and 0.3, before the run stops at 0.35.
    screen.loop.runFor(0.2);
    accelerometer.setDelegate(nullptr);
    // With the delegate cleared, these 0.5 s add nothing, so the expected list ends at 0.3.
    screen.loop.runFor(0.5);
    EXPECT_EQ(tilt.samples,
              (std::vector<std::string>{"0.1: 0.0 0.0 -1.0", "0.2: 0.3 -0.5 -0.8", "0.3: 0.3 -0.5 -0.8"}));
}

// The axis pulled hardest wins, but a held side only gives way when another axis pulls at least
// 0.15 g harder. From FaceUp, (0.8, 0, -0.66) beats z by 0.14 and stays FaceUp, while (0.82, 0,
// -0.66) beats it by 0.16 and turns LandscapeRight. From Unknown nothing is held, so (0, 0.7,
// -0.714) goes to the stronger z. A pull that is too weak returns the previous value, even
// Unknown.
TEST(DeviceOrientation, FollowsTheSideGravityPullsOnMostWithHysteresis) {
    using O = DeviceOrientation;
    const struct {
        double x, y, z;
        O before, after;
    } cases[] = {
        // Held still on each of its six sides.
        {0, -1, 0, O::Unknown, O::Portrait},
        {0, 1, 0, O::Unknown, O::PortraitUpsideDown},
        {-1, 0, 0, O::Unknown, O::LandscapeLeft},
        {1, 0, 0, O::Unknown, O::LandscapeRight},
        {0, 0, -1, O::Unknown, O::FaceUp},
        {0, 0, 1, O::Unknown, O::FaceDown},
        // Lying on a table, tipped by 30 degrees: still face up.
        {0.5, 0, -0.866, O::FaceUp, O::FaceUp},
        {0, -0.5, -0.866, O::Portrait, O::FaceUp},
        // Near the diagonal the side it was on holds until another pulls 0.15 g harder.
        {0.72, 0, -0.69, O::FaceUp, O::FaceUp},
        {0.69, 0, -0.72, O::LandscapeRight, O::LandscapeRight},
        {0.8, 0, -0.66, O::FaceUp, O::FaceUp},
        {0.82, 0, -0.66, O::FaceUp, O::LandscapeRight},
        {0.6, -0.74, 0.3, O::LandscapeRight, O::LandscapeRight},
        {0.6, -0.76, 0.3, O::LandscapeRight, O::Portrait},
        {0, 0.7, -0.714, O::PortraitUpsideDown, O::PortraitUpsideDown},
        {0, 0.7, -0.714, O::Unknown, O::FaceUp},
        // Falling or shaken: too weak a pull to tell, nothing changes.
        {0.1, -0.2, 0.3, O::Portrait, O::Portrait},
        {0.1, -0.2, 0.3, O::Unknown, O::Unknown},
    };
    for (const auto& c : cases) {
        // Tags any failure with the input vector that produced it.
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z));
        EXPECT_EQ(deviceOrientationFor(c.x, c.y, c.z, c.before), c.after)
            << "before " << static_cast<int>(c.before);
    }
}

TEST(DeviceOrientation, TheAccelerometerPostsEachChangeAndTheInterfaceStaysUpright) {
    Screen screen;
    std::vector<DeviceOrientation> posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kDeviceOrientationDidChangeNotification,
        [&](const Notification& n) { posted.push_back(std::any_cast<DeviceOrientation>(n.object)); });
    EXPECT_EQ(currentDeviceOrientation(), DeviceOrientation::FaceUp) << "flat on the table at first";
    // Only three of these readings change the orientation. 0.866 keeps FaceUp; 0.9 against 0.44
    // turns to LandscapeRight; 0.69 against 0.72 is within 0.15 and holds it. (0, -1, 0) becomes
    // Portrait, 0.98 holds it, and (0, 0, 1) becomes FaceDown.
    const double tilts[][3] = {{0.5, 0, -0.866}, {0.9, 0, -0.44}, {0.69, 0, -0.72},
                               {0, -1, 0},       {0, -0.98, 0.1}, {0, 0, 1}};
    for (const auto& t : tilts)
        Screen::app().sendAcceleration(t[0], t[1], t[2]);
    EXPECT_EQ(posted,
              (std::vector<DeviceOrientation>{DeviceOrientation::LandscapeRight, DeviceOrientation::Portrait,
                                              DeviceOrientation::FaceDown}));
    EXPECT_EQ(currentDeviceOrientation(), DeviceOrientation::FaceDown);
    // The device turned, but the status bar stays upright, so the interface does not rotate with
    // it.
    EXPECT_EQ(Screen::app().statusBarOrientation(), InterfaceOrientation::Portrait);
    // Reset puts the shared accelerometer back to lying face up, ready for the next test.
    Accelerometer::sharedAccelerometer().reset();
    EXPECT_EQ(currentDeviceOrientation(), DeviceOrientation::FaceUp);
}

} // namespace

namespace {

TEST(IdleTimer, EveryChangeOfTheSwitchReachesTheBackendWithItsTime) {
    Screen screen;
    Application& app = Screen::app();
    // With no backend installed yet, the value is stored and reported later.
    app.setIdleTimerDisabled(true); // before any backend: remembered
    IdleTimerRecord record;
    // Installing the backend reports the current state at once, which is the first of the four
    // changes.
    app.setIdleTimerBackend(&record);
    screen.loop.runFor(1.5);
    // Setting the same value again records nothing. That is why the four calls below give exactly
    // install/true, false, true, false.
    app.setIdleTimerDisabled(true); // no change
    app.setIdleTimerDisabled(false);
    app.setIdleTimerDisabled(true); // the main screen's reset of the timer: off and on
    app.setIdleTimerDisabled(false);
    ASSERT_EQ(record.changes().size(), 4u);
    EXPECT_TRUE(record.changes()[0].disabled) << "told the state when installed";
    // Change times come from the run loop, so the gap equals the 1.5 s that ran in between.
    EXPECT_DOUBLE_EQ(record.changes()[1].time - record.changes()[0].time, 1.5);
    EXPECT_FALSE(record.changes()[1].disabled);
    EXPECT_TRUE(record.changes()[2].disabled);
    EXPECT_FALSE(record.isScreenKeptOn());

    // After reset the record is no longer installed, so the next switch does not reach it.
    app.reset(); // the run is over: the backend is forgotten with the switch
    app.setIdleTimerDisabled(true);
    EXPECT_EQ(record.changes().size(), 4u);
}

} // namespace
