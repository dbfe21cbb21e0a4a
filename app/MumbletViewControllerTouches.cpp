// Fingers on the screen itself (a character handles the touches that begin on it): one
// record per finger from touch-down to lift-off, and the tap test 0.2 s after touch-down.
#include "app/MumbletViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Touch.h"

namespace {

constexpr const char* kHitTestCall = "checkIfHitTouch";

} // namespace

void MumbletViewController::touchesBegan(const plat::TouchSet& touches, const plat::Event&) {
    lastTouchStartTime_ = plat::now();
    // Records of fingers whose lift-off never came are given up in one go.
    if (touchesArray_.size() > bacteria::kTouchRecordsKept) touchesArray_.clear();
    for (const plat::Touch* touch : touches) {
        auto record = std::make_shared<TouchS>();
        record->setStartTime(lastTouchStartTime_);
        const plat::Point point = touch->locationInView(view().get());
        record->setStartPoint(point);
        record->setLastPoint(point);
        record->setOrigTouch(touch);
        touchesArray_.push_back(std::move(record));
    }
    schedule(kHitTestCall, bacteria::kHitTestDelay, &MumbletViewController::checkIfHitTouch);
}

void MumbletViewController::checkIfHitTouch() {
    if (animationsPaused_) {
        touchesArray_.clear();
        return;
    }
    for (size_t i = touchesArray_.size(); i-- > 0;) {
        if (touchesArray_[i]->didMove()) continue;
        const std::shared_ptr<TouchS> record = touchesArray_[i];
        touchesArray_.erase(touchesArray_.begin() + static_cast<std::ptrdiff_t>(i));
        processTouchWithPoint(record->startPoint());
    }
}

TouchS* MumbletViewController::getTouchByUITouch(const plat::Touch* touch) const {
    for (const auto& record : touchesArray_)
        if (record->follows(touch) && !record->removeFlag()) return record.get();
    return nullptr;
}

void MumbletViewController::touchesEnded(const plat::TouchSet& touches, const plat::Event&) {
    for (const plat::Touch* touch : touches) {
        TouchS* record = getTouchByUITouch(touch);
        if (!record) continue;
        if (myAnimatedView_ && touch->view() == myAnimatedView_.get() && !record->didMove())
            processTouch(touch);
        record->setRemoveFlag(true);
    }
    doTouchesCleanup();
}

void MumbletViewController::touchesCancelled(const plat::TouchSet& touches, const plat::Event&) {
    for (const plat::Touch* touch : touches)
        if (TouchS* record = getTouchByUITouch(touch)) record->setRemoveFlag(true);
    doTouchesCleanup();
}

void MumbletViewController::doTouchesCleanup() {
    for (size_t i = touchesArray_.size(); i-- > 0;)
        if (touchesArray_[i]->removeFlag())
            touchesArray_.erase(touchesArray_.begin() + static_cast<std::ptrdiff_t>(i));
}

void MumbletViewController::processTouch(const plat::Touch* touch) {
    processTouchWithPoint(touch->locationInView(view().get()));
}
