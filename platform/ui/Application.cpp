/*
 * Runs the process-wide Application object. It turns the front end's per-finger inputs into Touch
 * objects and delivers them to views, routes keys, wheel turns, keyboard text and accelerometer
 * samples, and reports lifecycle changes. Each Touch lives in touches_, keyed by finger, and in
 * touchOrder_, by arrival, from its Began input until the end of the sendTouches call that ends or
 * cancels it. Delivery runs phase by phase, grouping touches by the view they began in, after
 * scrollTakenTouches has moved long drags on a scrolling view's subviews over to that view.
 * Windows register and unregister through the friend methods, and lifecycle events call the
 * delegate before posting the matching notification.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/IdleTimer.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Notifications.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// A finger that came down on a scrolling view's subview and moves further than this is
// the scrolling view's.
constexpr double kScrollTakeOverDistance = 10.0;
// Taps closer than this in time and space count as one multiple tap.
constexpr double kMultipleTapInterval = 0.35;
// tapCountFor compares squared distances, so this 25-point radius becomes 625.
constexpr double kMultipleTapDistance = 25.0;

void post(const char* name, const Application& app) {
    NotificationCenter::defaultCenter().post(name, &app);
}

} // namespace

// A function-local static, made on first use and shared by every caller.
Application& Application::sharedApplication() {
    static Application application;
    return application;
}

void Application::setKeyWindow(Window* window) {
    keyWindow_ = window;
}

void Application::addWindow(Window* window) {
    windows_.push_back(window);
}

// Called as a window goes away, so that neither the key window nor the list keeps its pointer.
void Application::forgetWindow(Window* window) {
    if (keyWindow_ == window) keyWindow_ = nullptr;
    std::erase(windows_, window);
}

void Application::layoutIfNeeded() {
    if (keyWindow_) keyWindow_->layoutIfNeeded();
}

// ---- touches ----

int Application::tapCountFor(Point location, double now) const {
    const double dx = location.x - lastTapLocation_.x;
    const double dy = location.y - lastTapLocation_.y;
    // A tap repeats when it lands within 0.35 s and 25 points of the last ended tap. With the last
    // tap at t=1.0, (100,100), count 1, a finger down at t=1.2, (110,105) gives 10² + 5² = 125 ≤
    // 625, so tap count 2.
    const bool repeat = now - lastTapTime_ <= kMultipleTapInterval &&
                        dx * dx + dy * dy <= kMultipleTapDistance * kMultipleTapDistance;
    return repeat ? lastTapCount_ + 1 : 1;
}

void Application::sendTouches(const std::vector<TouchInput>& changes) {
    const double now = plat::now();
    // Lays out first so that hit testing sees current frames.
    layoutIfNeeded();
    // Every live touch starts the event stationary; only the fingers named in changes get another
    // phase below.
    for (Touch* touch : touchOrder_)
        touch->phase_ = TouchPhase::Stationary;

    std::vector<Touch*> began, moved, ended, cancelled;
    // A replaced touch leaves touches_ at once, but must outlive its cancellation delivery and its
    // place in the event.
    std::vector<std::unique_ptr<Touch>> finished; // kept alive until delivered
    for (const TouchInput& change : changes) {
        auto it = touches_.find(change.finger);
        if (change.phase == TouchPhase::Began) {
            // A second Began for a finger still down cancels the old touch and starts a fresh one
            // with a new identifier.
            if (it != touches_.end()) { // the front end lost the lift-off: cancel the old touch
                it->second->phase_ = TouchPhase::Cancelled;
                cancelled.push_back(it->second.get());
                std::erase(touchOrder_, it->second.get());
                finished.push_back(std::move(it->second));
                touches_.erase(it);
            }
            auto touch = std::make_unique<Touch>();
            touch->identifier_ = nextTouchId_++;
            touch->phase_ = TouchPhase::Began;
            touch->timestamp_ = now;
            touch->tapCount_ = tapCountFor(change.location, now);
            touch->location_ = touch->previousLocation_ = touch->startLocation_ = change.location;
            View* hit = nullptr;
            if (keyWindow_) {
                touch->window_ = keyWindow_->weak_from_this();
                hit = keyWindow_->hitTest(change.location);
            }
            // A view without multiple touch takes one touch at a time. A second finger on it is
            // still tracked, but it is marked ignored and given no view, so deliver never sends it
            // anywhere.
            if (hit && !hit->isMultipleTouchEnabled()) {
                const bool busy = std::any_of(touchOrder_.begin(), touchOrder_.end(),
                                              [hit](Touch* t) { return !t->ignored_ && t->view() == hit; });
                touch->ignored_ = busy;
            }
            if (hit && !touch->ignored_) touch->view_ = hit->weak_from_this();
            began.push_back(touch.get());
            touchOrder_.push_back(touch.get());
            touches_.emplace(change.finger, std::move(touch));
            continue;
        }
        // Moves, ends and cancels for unknown fingers are dropped.
        if (it == touches_.end()) continue; // a finger we never saw come down
        Touch* touch = it->second.get();
        touch->timestamp_ = now;
        touch->previousLocation_ = touch->location_;
        touch->location_ = change.location;
        touch->phase_ = change.phase;
        switch (change.phase) {
        case TouchPhase::Moved:
            moved.push_back(touch);
            break;
        case TouchPhase::Ended:
            ended.push_back(touch);
            break;
        case TouchPhase::Cancelled:
            cancelled.push_back(touch);
            break;
        // A Stationary or Began phase here only updates location and time, and the touch joins no
        // list.
        default:
            break;
        }
    }

    Event event;
    event.timestamp_ = now;
    // The event lists every live, unignored touch, stationary ones included, plus the replaced
    // touches cancelled this round.
    for (Touch* touch : touchOrder_)
        if (!touch->ignored_) event.touches_.push_back(touch);
    for (const auto& touch : finished)
        event.touches_.push_back(touch.get());

    // Phases go out in this order, so a view hears a replaced finger's old touch cancelled after
    // the new touch began.
    deliver(TouchPhase::Began, began, event);
    // Moved touches pass through the scroll take-over first; only those still their views' own are
    // delivered as moves.
    deliver(TouchPhase::Moved, scrollTakenTouches(moved, event), event);
    deliver(TouchPhase::Ended, ended, event);
    deliver(TouchPhase::Cancelled, cancelled, event);

    // When several fingers lift at once, the last one in the changes sets the tap history.
    for (Touch* touch : ended) {
        lastTapTime_ = now;
        lastTapLocation_ = touch->location_;
        lastTapCount_ = touch->tapCount_;
    }
    // Ended and cancelled touches are removed only after delivery, so views receive them with
    // their final phase.
    for (auto it = touches_.begin(); it != touches_.end();) {
        const TouchPhase phase = it->second->phase_;
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
            std::erase(touchOrder_, it->second.get());
            it = touches_.erase(it);
        } else {
            ++it;
        }
    }
}

void Application::deliver(TouchPhase phase, const std::vector<Touch*>& touches, const Event& event) {
    // Grouped by the view each touch began in, in the order the views first appear.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
    for (Touch* touch : touches) {
        // Ignored touches and touches now moving a scroller reach no view, and touches whose view
        // has gone are dropped.
        if (touch->ignored_ || touch->scrolls_) continue;
        std::shared_ptr<View> view = touch->view_.lock();
        if (!view) continue;
        // A linear search keeps groups in first-appearance order, so views are called in the order
        // their touches appear in the list.
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == view; });
        if (group == groups.end()) {
            groups.emplace_back(view, TouchSet{touch});
        } else {
            group->second.push_back(touch);
        }
    }
    for (auto& [view, set] : groups) {
        switch (phase) {
        case TouchPhase::Began:
            view->touchesBegan(set, event);
            break;
        case TouchPhase::Moved:
            view->touchesMoved(set, event);
            break;
        case TouchPhase::Ended:
            view->touchesEnded(set, event);
            break;
        case TouchPhase::Cancelled:
            view->touchesCancelled(set, event);
            break;
        case TouchPhase::Stationary:
            break;
        }
    }
}

namespace {

// The nearest view above `view` that has content to scroll.
View* scrollingAncestor(const View& view) {
    for (View* above = view.superview(); above; above = above->superview())
        if (above->canScrollContent()) return above;
    return nullptr;
}

} // namespace

// As a touch screen's scroll view does: a finger that came down on a control (or any view)
// inside a scrolling view and then moves on is taken from that view, which hears it
// cancelled, and from then on moves the scrolling view's content. A scrolling view that
// the finger came down on itself handles its own drag. Returns the moved touches that
// are still their views' own.
std::vector<Touch*> Application::scrollTakenTouches(const std::vector<Touch*>& moved, const Event& event) {
    std::vector<Touch*> own;
    for (Touch* touch : moved) {
        std::shared_ptr<View> view = touch->view_.lock();
        if (touch->scrolls_) {
            // A touch already taken over only scrolls. A finger moving up 5 points calls
            // scrollContentBy(5).
            if (view) view->scrollContentBy(touch->previousLocation_.y - touch->location_.y);
            continue;
        }
        // Only an unignored touch on a view that does not scroll itself, inside one that does, can
        // be taken.
        View* scroller =
            view && !touch->ignored_ && !view->canScrollContent() ? scrollingAncestor(*view) : nullptr;
        const double distance = std::hypot(touch->location_.x - touch->startLocation_.x,
                                           touch->location_.y - touch->startLocation_.y);
        // The distance is measured from where the finger came down, not from the last move. From
        // (50,200) to (53,190) it is about 10.44, just enough to be taken.
        if (!scroller || distance <= kScrollTakeOverDistance) {
            own.push_back(touch);
            continue;
        }
        const TouchPhase phase = touch->phase_;
        // The view hears the touch as cancelled. Its phase is put back afterwards, so sendTouches
        // still treats it as moving and keeps it.
        touch->phase_ = TouchPhase::Cancelled;
        view->touchesCancelled(TouchSet{touch}, event);
        touch->phase_ = phase;
        // From here deliver skips the touch, so the scroller gets no touchesMoved or touchesEnded,
        // only scrolling.
        touch->scrolls_ = true;
        touch->view_ = scroller->weak_from_this();
        // The take-over move scrolls by this move's step only, not by the distance travelled
        // before it.
        scroller->scrollContentBy(touch->previousLocation_.y - touch->location_.y);
    }
    return own;
}

void Application::cancelAllTouches() {
    if (touches_.empty()) return;
    Event event;
    event.timestamp_ = plat::now();
    std::vector<Touch*> cancelled;
    for (Touch* touch : touchOrder_) {
        touch->phase_ = TouchPhase::Cancelled;
        cancelled.push_back(touch);
        if (!touch->ignored_) event.touches_.push_back(touch);
    }
    // Moving the touches into keep empties the members before any view is called, so
    // activeTouchCount reads 0 and a re-entrant call finds nothing to cancel, while the Touch
    // objects stay alive through delivery. The clear makes the moved-from map certainly empty.
    auto keep = std::move(touches_);
    touches_.clear();
    touchOrder_.clear();
    // Ignored touches are in the list, but deliver skips them.
    deliver(TouchPhase::Cancelled, cancelled, event);
}

// ---- other input ----

void Application::sendAcceleration(double x, double y, double z) {
    Accelerometer::sharedAccelerometer().setAcceleration(x, y, z);
}

void Application::insertText(const std::string& text) {
    Responder* responder = Responder::current();
    // Text goes only to a first responder that takes the keyboard; otherwise it is dropped.
    if (responder && responder->takesKeyboard()) responder->insertText(text);
}

void Application::deleteBackward() {
    Responder* responder = Responder::current();
    if (responder && responder->takesKeyboard()) responder->deleteBackward();
}

namespace {

// `view`'s tree front to back, each view before its controller: whether one answered.
bool offerKey(View& view, Key key) {
    // A hidden or nearly transparent view hides its whole subtree from keys.
    if (view.isHidden() || view.alpha() < 0.01) return false;
    const auto subviews = view.subviews(); // a copy: an answer may change the tree
    // The last subview is the front-most, so it is asked first.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (offerKey(**it, key)) return true;
    if (view.keyPressed(key)) return true;
    // The view's controller gets the key only after the view and all its subviews have passed on
    // it.
    ViewController* controller = view.viewController();
    return controller && controller->keyPressed(key);
}

} // namespace

void Application::pressKey(Key key) {
    if (keyWindow_) {
        // Holds the window alive for the whole dispatch, in case an answer releases it.
        const std::shared_ptr<View> keep = keyWindow_->weak_from_this().lock();
        const auto& views = keyWindow_->subviews();
        // The window's front-most visible subview decides whether an overlay is showing.
        auto front = std::find_if(views.rbegin(), views.rend(),
                                  [](const auto& v) { return !v->isHidden() && v->alpha() >= 0.01; });
        // An alert or action sheet is modal: keys are its own, answered or not.
        if (front != views.rend() && keyWindow_->isOverlay(front->get())) {
            // An overlay keeps the key even when it does not answer, so nothing behind it sees the
            // key and Return types no newline.
            offerKey(**front, key);
            return;
        }
        if (offerKey(*keyWindow_, key)) return;
    }
    // Also reached when there is no key window.
    if (key == Key::Return) insertText("\n");
}

void Application::sendWheel(Point location, double notches) {
    // Nothing happens without a key window or for a zero turn.
    if (!keyWindow_ || notches == 0.0) return;
    layoutIfNeeded();
    // Walks outward from the view under the pointer. The first scrolling view whose
    // scrollContentBy reports movement ends the walk, so a view already at its end passes the turn
    // to an outer one. For example, 1.5 notches scroll 60 points.
    for (View* view = keyWindow_->hitTest(location); view; view = view->superview())
        if (view->canScrollContent() && view->scrollContentBy(notches * kPointsPerWheelNotch)) return;
}

// ---- application events ----

void Application::finishLaunching() {
    if (delegate_) delegate_->applicationDidFinishLaunching(*this);
    post(kApplicationDidFinishLaunchingNotification, *this);
    // Launch ends by becoming active, which posts its own notification.
    becomeActive();
}

// These guards make repeated resign or become calls do nothing and post nothing.
void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    // Touches are cancelled before the delegate hears of the resignation.
    cancelAllTouches();
    if (delegate_) delegate_->applicationWillResignActive(*this);
    post(kApplicationWillResignActiveNotification, *this);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification, *this);
}

void Application::terminate() {
    if (delegate_) delegate_->applicationWillTerminate(*this);
    post(kApplicationWillTerminateNotification, *this);
}

void Application::receiveMemoryWarning() {
    purgeNamedImages(); // images in use stay alive with their views
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    post(kApplicationDidReceiveMemoryWarningNotification, *this);
}

void Application::setIdleTimerDisabled(bool disabled) {
    // Only real changes reach the backend.
    if (disabled == idleTimerDisabled_) return;
    idleTimerDisabled_ = disabled;
    if (idleTimerBackend_) idleTimerBackend_->setIdleTimerDisabled(disabled);
}

void Application::setIdleTimerBackend(IdleTimerBackend* backend) {
    idleTimerBackend_ = backend;
    // A backend installed late learns the current setting at once.
    if (idleTimerBackend_) idleTimerBackend_->setIdleTimerDisabled(idleTimerDisabled_);
}

void Application::setStatusBarHidden(bool hidden, bool) {
    statusBarHidden_ = hidden;
}

void Application::reset() {
    // Touches are cancelled while the delegate and windows are still set.
    cancelAllTouches();
    if (Responder* responder = Responder::current()) responder->resignFirstResponder();
    delegate_ = nullptr;
    keyWindow_ = nullptr;
    windows_.clear();
    state_ = ApplicationState::Inactive;
    // Puts the tap history far in the past, so the next touch counts as a first tap.
    lastTapTime_ = -1e9;
    lastTapCount_ = 0;
    idleTimerDisabled_ = false;
    idleTimerBackend_ = nullptr;
    statusBarHidden_ = false;
    onScreenKeyboard_ = true;
    networkActivityVisible_ = false;
}

} // namespace plat
