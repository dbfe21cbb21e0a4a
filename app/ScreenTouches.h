#pragma once
// Fingers on the main screen itself (a character handles the touches that begin on it):
// one record per finger from touch-down to lift-off, and the tap test 0.2 s after
// touch-down. Taps on the scene have no effect on this screen.
//
// Threads: main thread only.
#include "animation/TouchS.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <vector>

class MumbletViewController;

class ScreenTouches final {
  public:
    explicit ScreenTouches(MumbletViewController& screen);
    ScreenTouches(const ScreenTouches&) = delete;
    ScreenTouches& operator=(const ScreenTouches&) = delete;

    void touchesBegan(const plat::TouchSet& touches);
    void touchesEnded(const plat::TouchSet& touches);
    void touchesCancelled(const plat::TouchSet& touches);
    void checkIfHitTouch();
    TouchS* getTouchByUITouch(const plat::Touch* touch) const;
    void doTouchesCleanup();
    void processTouch(const plat::Touch* touch);
    // Every record dropped.
    void clear() { touchesArray_.clear(); }

    const std::vector<std::shared_ptr<TouchS>>& touchesArray() const { return touchesArray_; }

  private:
    MumbletViewController& screen_;
    std::vector<std::shared_ptr<TouchS>> touchesArray_;
    double lastTouchStartTime_ = 0.0;
};
