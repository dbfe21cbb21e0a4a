#pragma once
// When a front end draws its next frame: at once after the view tree changed, the window
// lost what it showed or the status bar's spinner came or went; at each chance while a view
// animation moves (on the desktop about sixty times a second); when something on show
// changes with the clock alone (a spinner's next step); otherwise not at all, so that a
// still desktop window sleeps until an event or the run loop's next timer and a headless
// run repeats its last frame. Times are the program's clock's, in seconds.
#include <cstdint>
#include <limits>
#include <optional>

namespace frontend {

class FramePacing {
  public:
    // While a view animation moves, the window is drawn about this often.
    static constexpr int kAnimationFrameMs = 16;

    // The window lost what it showed (exposed, resized): the next frame is due and shown.
    void contentLost() { contentLost_ = true; }
    bool mustShow() const { return contentLost_; }

    // Whether a frame is due at `now` for the view tree at model revision `revision`, with
    // the status bar's network spinner on show or not.
    bool due(double now, uint64_t revision, bool networkSpinner) const;
    // Notes the frame just drawn: what it showed and what the renderer said of it.
    void drawn(uint64_t revision, bool networkSpinner, bool animating,
               std::optional<double> nextChangeOnItsOwn);

    // How long the loop may sleep at `now`, in milliseconds, before a frame is due or the
    // run loop's `nextTimer` comes; -1: until an event.
    int waitMilliseconds(double now, std::optional<double> nextTimer) const;

  private:
    bool contentLost_ = true;
    bool animating_ = false;
    bool networkSpinner_ = false;
    uint64_t revision_ = std::numeric_limits<uint64_t>::max();
    std::optional<double> nextChange_;
};

} // namespace frontend
