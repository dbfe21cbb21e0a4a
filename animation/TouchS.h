// The record of one tracked finger, kept by a character view for each finger that touches
// it and by the main screen for the fingers on the rest of the screen.
#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>

namespace plat {
class Touch;
}

class TouchS {
  public:
    double startTime() const { return startTime_; }
    void setStartTime(double time) { startTime_ = time; }
    // Where the touch began, in the receiving view's coordinates.
    plat::Point startPoint() const { return startPoint_; }
    void setStartPoint(plat::Point point) { startPoint_ = point; }
    plat::Point lastPoint() const { return lastPoint_; }
    void setLastPoint(plat::Point point) { lastPoint_ = point; }
    // Finished: dropped by the next clean-up.
    bool removeFlag() const { return removeFlag_; }
    void setRemoveFlag(bool remove) { removeFlag_ = remove; }
    // The finger this record follows. Not owned: the platform frees the touch at lift-off,
    // while the record may live on, so records are matched by the touch's identifier,
    // which is never reused, rather than by an address a later touch may get.
    const plat::Touch* origTouch() const { return origTouch_; }
    void setOrigTouch(const plat::Touch* touch);
    bool follows(const plat::Touch* touch) const;
    // The finger has left the tap radius.
    bool didMove() const { return didMove_; }
    void setDidMove(bool moved) { didMove_ = moved; }
    bool resetStartPositionOnMove() const { return resetStartPositionOnMove_; }
    void setResetStartPositionOnMove(bool reset) { resetStartPositionOnMove_ = reset; }
    // Time of the last throw (the touch's start until the first one).
    double lastFlick() const { return lastFlick_; }
    void setLastFlick(double time) { lastFlick_ = time; }
    // The displacement from the start point at the previous move event.
    plat::Point lastDirection() const { return lastDirection_; }
    void setLastDirection(plat::Point direction) { lastDirection_ = direction; }

  private:
    double startTime_ = 0.0;
    plat::Point startPoint_;
    plat::Point lastPoint_;
    bool removeFlag_ = false;
    const plat::Touch* origTouch_ = nullptr;
    uint64_t origTouchId_ = 0;
    bool didMove_ = false;
    bool resetStartPositionOnMove_ = false;
    double lastFlick_ = 0.0;
    plat::Point lastDirection_;
};
