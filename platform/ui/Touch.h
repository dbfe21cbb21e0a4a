#pragma once
// Touches and touch events as the views receive them.
//
// Gives: one Touch object per finger from touch-down to lift-off (compare pointers, or
// identifier(), to follow a finger), its phase, time stamp, tap count, the view it began
// in (the hit-test view, kept for the whole touch unless a scrolling view takes the touch
// over: Application), and its location and previous location in any view's coordinates.
// An Event carries every touch now on the screen.
// Leaves out: force, radius, gesture recognisers, coalesced and predicted touches.
#include "platform/foundation/Geometry.h"
#include "platform/ui/Responder.h"

#include <cstdint>
#include <memory>

namespace plat {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
  public:
    uint64_t identifier() const { return identifier_; }
    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    // The view the touch began in; nullptr once that view is gone or when it began nowhere.
    View* view() const { return view_.lock().get(); }
    Window* window() const;
    // nullptr gives window coordinates.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

  private:
    friend class Application;
    uint64_t identifier_ = 0;
    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0.0;
    int tapCount_ = 1;
    std::weak_ptr<View> view_;
    std::weak_ptr<View> window_;
    Point location_;         // window coordinates
    Point previousLocation_; // window coordinates
    Point startLocation_;    // window coordinates, where the finger came down
    bool ignored_ = false;   // a second finger on a view without multiple touch
    bool scrolls_ = false;   // taken over by a scrolling view(): it moves that view's content
};

class Event {
  public:
    double timestamp() const { return timestamp_; }
    // Every touch on the screen, in the order the fingers came down.
    const TouchSet& allTouches() const { return touches_; }
    // The touches that began in `view`.
    TouchSet touchesForView(const View* view) const;

  private:
    friend class Application;
    double timestamp_ = 0.0;
    TouchSet touches_;
};

} // namespace plat
