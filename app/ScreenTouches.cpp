/*
 * Tracks fingers on the screen as TouchS records in touchesArray_. touchesBegan adds one record
 * per touch and schedules checkIfHitTouch on the screen after kHitTestDelay; that check removes
 * every record that has not moved and hands its start point to the screen. touchesEnded and
 * touchesCancelled flag their records, and doTouchesCleanup erases the flagged ones, so a record
 * that moved stays until its finger lifts.
 */
#include "app/ScreenTouches.h"

#include "app/MumbletViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Touch.h"

namespace {

constexpr const char* kHitTestCall = "checkIfHitTouch";

} // namespace

ScreenTouches::ScreenTouches(MumbletViewController& screen) : screen_(screen) {}

void ScreenTouches::touchesBegan(const plat::TouchSet& touches) {
    lastTouchStartTime_ = plat::now();
    // Records of fingers whose lift-off never came are given up in one go.
    if (touchesArray_.size() > bacteria::kTouchRecordsKept) touchesArray_.clear();
    for (const plat::Touch* touch : touches) {
        auto record = std::make_shared<TouchS>();
        record->setStartTime(lastTouchStartTime_);
        const plat::Point point = touch->locationInView(screen_.view().get());
        record->setStartPoint(point);
        record->setLastPoint(point);
        record->setOrigTouch(touch);
        touchesArray_.push_back(std::move(record));
    }
    // Aimed at the screen, so that a pause cancels it.
    plat::RunLoop::main().performAfterDelay(&screen_, kHitTestCall, {}, bacteria::kHitTestDelay,
                                            [this] { screen_.checkIfHitTouch(); });
}

void ScreenTouches::checkIfHitTouch() {
    if (screen_.animationsPaused()) {
        touchesArray_.clear();
        return;
    }
    // Walks backwards so an erase never shifts a record that is still to be visited.
    for (size_t i = touchesArray_.size(); i-- > 0;) {
        if (touchesArray_[i]->didMove()) continue;
        // The record is copied before the erase, which keeps it alive while the screen processes
        // it.
        const std::shared_ptr<TouchS> record = touchesArray_[i];
        touchesArray_.erase(touchesArray_.begin() + static_cast<std::ptrdiff_t>(i));
        screen_.processTouchWithPoint(record->startPoint());
    }
}

TouchS* ScreenTouches::getTouchByUITouch(const plat::Touch* touch) const {
    for (const auto& record : touchesArray_)
        if (record->follows(touch) && !record->removeFlag()) return record.get();
    return nullptr;
}

void ScreenTouches::touchesEnded(const plat::TouchSet& touches) {
    const std::shared_ptr<plat::ImageView>& scene = screen_.myAnimatedView();
    for (const plat::Touch* touch : touches) {
        TouchS* record = getTouchByUITouch(touch);
        if (!record) continue;
        // Only an unmoved touch on the scene itself is processed; the record is flagged either
        // way.
        if (scene && touch->view() == scene.get() && !record->didMove()) screen_.processTouch(touch);
        record->setRemoveFlag(true);
    }
    doTouchesCleanup();
}

void ScreenTouches::touchesCancelled(const plat::TouchSet& touches) {
    for (const plat::Touch* touch : touches)
        if (TouchS* record = getTouchByUITouch(touch)) record->setRemoveFlag(true);
    doTouchesCleanup();
}

void ScreenTouches::doTouchesCleanup() {
    for (size_t i = touchesArray_.size(); i-- > 0;)
        if (touchesArray_[i]->removeFlag())
            touchesArray_.erase(touchesArray_.begin() + static_cast<std::ptrdiff_t>(i));
}

void ScreenTouches::processTouch(const plat::Touch* touch) {
    screen_.processTouchWithPoint(touch->locationInView(screen_.view().get()));
}
