#include "platform/ui/Application.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/IdleTimer.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Notifications.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace plat {

namespace {

// Taps closer than this in time and space count as one multiple tap.
constexpr double kMultipleTapInterval = 0.35;
constexpr double kMultipleTapDistance = 25.0;

void post(const char* name, const Application& app) {
    NotificationCenter::defaultCenter().post(name, &app);
}

} // namespace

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
    const bool repeat = now - lastTapTime_ <= kMultipleTapInterval &&
                        dx * dx + dy * dy <= kMultipleTapDistance * kMultipleTapDistance;
    return repeat ? lastTapCount_ + 1 : 1;
}

void Application::sendTouches(const std::vector<TouchInput>& changes) {
    const double now = plat::now();
    layoutIfNeeded();
    for (Touch* touch : touchOrder_)
        touch->phase_ = TouchPhase::Stationary;

    std::vector<Touch*> began, moved, ended, cancelled;
    std::vector<std::unique_ptr<Touch>> finished; // kept alive until delivered
    for (const TouchInput& change : changes) {
        auto it = touches_.find(change.finger);
        if (change.phase == TouchPhase::Began) {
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
            touch->location_ = touch->previousLocation_ = change.location;
            View* hit = nullptr;
            if (keyWindow_) {
                touch->window_ = keyWindow_->weak_from_this();
                hit = keyWindow_->hitTest(change.location);
            }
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
        default:
            break;
        }
    }

    Event event;
    event.timestamp_ = now;
    for (Touch* touch : touchOrder_)
        if (!touch->ignored_) event.touches_.push_back(touch);
    for (const auto& touch : finished)
        event.touches_.push_back(touch.get());

    deliver(TouchPhase::Began, began, event);
    deliver(TouchPhase::Moved, moved, event);
    deliver(TouchPhase::Ended, ended, event);
    deliver(TouchPhase::Cancelled, cancelled, event);

    for (Touch* touch : ended) {
        lastTapTime_ = now;
        lastTapLocation_ = touch->location_;
        lastTapCount_ = touch->tapCount_;
    }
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
        if (touch->ignored_) continue;
        std::shared_ptr<View> view = touch->view_.lock();
        if (!view) continue;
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
    auto keep = std::move(touches_);
    touches_.clear();
    touchOrder_.clear();
    deliver(TouchPhase::Cancelled, cancelled, event);
}

// ---- other input ----

void Application::sendAcceleration(double x, double y, double z) {
    Accelerometer::sharedAccelerometer().setAcceleration(x, y, z);
}

void Application::insertText(const std::string& text) {
    Responder* responder = Responder::current();
    if (responder && responder->takesKeyboard()) responder->insertText(text);
}

void Application::deleteBackward() {
    Responder* responder = Responder::current();
    if (responder && responder->takesKeyboard()) responder->deleteBackward();
}

// ---- application events ----

void Application::finishLaunching() {
    if (delegate_) delegate_->applicationDidFinishLaunching(*this);
    post(kApplicationDidFinishLaunchingNotification, *this);
    becomeActive();
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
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
    if (disabled == idleTimerDisabled_) return;
    idleTimerDisabled_ = disabled;
    if (idleTimerBackend_) idleTimerBackend_->setIdleTimerDisabled(disabled);
}

void Application::setIdleTimerBackend(IdleTimerBackend* backend) {
    idleTimerBackend_ = backend;
    if (idleTimerBackend_) idleTimerBackend_->setIdleTimerDisabled(idleTimerDisabled_);
}

void Application::setStatusBarHidden(bool hidden, bool) {
    statusBarHidden_ = hidden;
}

void Application::reset() {
    cancelAllTouches();
    if (Responder* responder = Responder::current()) responder->resignFirstResponder();
    delegate_ = nullptr;
    keyWindow_ = nullptr;
    windows_.clear();
    state_ = ApplicationState::Inactive;
    lastTapTime_ = -1e9;
    lastTapCount_ = 0;
    idleTimerDisabled_ = false;
    idleTimerBackend_ = nullptr;
    statusBarHidden_ = false;
    networkActivityVisible_ = false;
}

} // namespace plat
