#pragma once
// View animation blocks. The model takes the new values at once (hit testing and every
// reader see the end state); each view whose frame, centre or alpha changed inside a block
// keeps a ViewAnimationRecord so a renderer may interpolate. The did-stop callback runs on
// the main run loop when the movement would have ended.
//
// Gives: begin/commit blocks with duration, delay, curve, repeat count, autoreverse,
// begins-from-current-state and a did-stop callback; the block form with a completion;
// view transitions (flip, curl, cross-dissolve) recorded on the view; a switch that turns
// animations off. Leaves out: keyframes, springs, interrupting running animations,
// animating properties other than frame, centre and alpha.
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace plat {

class ViewAnimation {
  public:
    ViewAnimation() = delete;

    static void beginAnimations(std::string animationId = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool autoreverses);
    static void setAnimationBeginsFromCurrentState(bool fromCurrent);
    // Called with the animation's id and whether it ran to its end (always true here).
    static void
    setAnimationDidStop(std::function<void(const std::string& animationId, bool finished)> callback);
    // A transition of `view` for the open block.
    static void setAnimationTransition(ViewTransition transition, View& view);
    static void commitAnimations();

    // Block form: `animations` runs at once inside a block of `duration` seconds.
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void transition(View& view, double duration, ViewTransition transition,
                           const std::function<void()>& animations,
                           std::function<void(bool finished)> completion = {});

    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // True inside an open block while animations are enabled.
    static bool isRecording();

  private:
    friend class View;
    // Fills `record` from the innermost open block; false outside blocks or while
    // animations are off. `serial` tells blocks apart.
    static bool currentBlock(ViewAnimationRecord& record, bool& fromCurrentState, uint64_t& serial);
};

} // namespace plat
