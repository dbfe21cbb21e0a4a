#pragma once
// The application object: the one entry point through which a front end feeds the screen
// layer (touches, accelerometer samples, keyboard text, application events) and the home
// of the program-wide switches (idle timer, status bar, network activity indicator).
//
// Gives: touch events in the key window's coordinates, one Touch per finger from
// touch-down to lift-off, delivered to the view the touch began in (hit testing to the
// front-most visible view that takes touches; a second finger on a view without multiple
// touch is ignored, as on the phone), grouped per view and phase; tap counts; all touches
// cancelled when the application resigns active; a touch that began on a subview of a
// scrolling view (a table's button) and moves on, taken over by that view to scroll it
// (the subview hears it cancelled); the mouse wheel; the Return and Escape keys.
// Application events call the delegate and then post their notifications
// (Notifications.h). The interface is always portrait, however the device is held
// (Orientation.h).
// Leaves out: background execution, URL opening (platform/services), remote
// notifications, shake and remote-control events. Main thread only.
#include "platform/foundation/Geometry.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Touch.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Application;
class IdleTimerBackend;
class Window;

// Informal delegate: the methods default to doing nothing.
class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunching(Application&) { return true; }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
};

enum class ApplicationState { Active, Inactive };

// One finger's change in one touch event, in window coordinates. `finger` is any number
// the front end keeps stable for that finger while it is down.
struct TouchInput {
    uint64_t finger = 0;
    TouchPhase phase = TouchPhase::Began;
    Point location;
};

class Application {
  public:
    static Application& sharedApplication();

    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    Window* keyWindow() const { return keyWindow_; }
    // Every window made and not yet gone, in the order they were made.
    const std::vector<Window*>& windows() const { return windows_; }

    // ---- Front-end entry points ----
    // Launch: the delegate's applicationDidFinishLaunching, its notification, then active.
    void finishLaunching();
    // One touch event: every finger that changed. Fingers not mentioned stay stationary.
    void sendTouches(const std::vector<TouchInput>& changes);
    // A sample of the device's acceleration in g (x right, y up, z out of the screen).
    void sendAcceleration(double x, double y, double z);
    void resignActive();
    void becomeActive();
    void terminate();
    void receiveMemoryWarning();
    // Keyboard text for the first responder ("\n" is the return key).
    void insertText(const std::string& text);
    void deleteBackward();
    // A desktop key that answers the screen: offered to the key window's views front to
    // back (an alert or action sheet in front takes every key for itself), each view before
    // its controller; the first that answers takes it. A Return that nothing answers is
    // the return key typed into the first responder.
    void pressKey(Key key);
    // The mouse wheel turned by `notches` towards the user (negative: away) over
    // `location` (window coordinates): the innermost scrolling view under the pointer that
    // can still move scrolls its content that many times kPointsPerWheelNotch towards its end.
    void sendWheel(Point location, double notches);
    static constexpr double kPointsPerWheelNotch = 40.0;
    // Lays out the key window's tree; front ends call it before drawing.
    void layoutIfNeeded();

    ApplicationState applicationState() const { return state_; }
    size_t activeTouchCount() const { return touches_.size(); }

    // ---- Switches ----
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    // Every change reaches the installed backend (IdleTimer.h).
    void setIdleTimerDisabled(bool disabled);
    // Not owned; told the switch's state at once. nullptr: the switch is only remembered.
    void setIdleTimerBackend(IdleTimerBackend* backend);
    // Whether text is typed on a keyboard drawn over the screen (the phone's, the default)
    // rather than on one beside it (a desktop's), which covers nothing.
    bool hasOnScreenKeyboard() const { return onScreenKeyboard_; }
    void setOnScreenKeyboard(bool shown) { onScreenKeyboard_ = shown; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    InterfaceOrientation statusBarOrientation() const { return InterfaceOrientation::Portrait; }
    // The network activity indicator may be switched from any thread (the news thread);
    // renderers draw it in the key window.
    bool isNetworkActivityIndicatorVisible() const { return networkActivityVisible_.load(); }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivityVisible_.store(visible); }

    // Cancels every touch and forgets windows, delegate, state, switches and the idle-timer
    // backend (tests, and the end of a front end's run).
    void reset();

  private:
    friend class Window;
    Application() = default;
    void setKeyWindow(Window* window);
    void addWindow(Window* window);
    void forgetWindow(Window* window);
    void cancelAllTouches();
    void deliver(TouchPhase phase, const std::vector<Touch*>& touches, const Event& event);
    std::vector<Touch*> scrollTakenTouches(const std::vector<Touch*>& moved, const Event& event);
    int tapCountFor(Point location, double now) const;

    ApplicationDelegate* delegate_ = nullptr;
    Window* keyWindow_ = nullptr;
    std::vector<Window*> windows_;
    ApplicationState state_ = ApplicationState::Inactive;
    std::map<uint64_t, std::unique_ptr<Touch>> touches_; // by finger
    std::vector<Touch*> touchOrder_;                     // in the order the fingers came down
    uint64_t nextTouchId_ = 1;
    Point lastTapLocation_;
    double lastTapTime_ = -1e9;
    int lastTapCount_ = 0;
    bool idleTimerDisabled_ = false;
    IdleTimerBackend* idleTimerBackend_ = nullptr;
    bool statusBarHidden_ = false;
    bool onScreenKeyboard_ = true;
    std::atomic<bool> networkActivityVisible_{false};
};

} // namespace plat
