/*
 * Holds the talk, listen and replay animations and which one is current. setCurrent publishes a
 * raw pointer for the audio thread alongside the shared pointer, and replace keeps every replaced
 * animation in retired_, so that pointer never refers to a freed animation while this object
 * lives.
 */
#include "app/ScreenAnimations.h"

#include "recording/AnimRecording.h"
#include "recording/RecordingAnimation.h"

void ScreenAnimations::load(const BacteriaAnimView::Population& population,
                            SoundAnimationDelegate* replayDelegate) {
    // The group animations keep a pointer to the population, so the population must outlive them.
    talk_ = BacteriaTalkAnimation::createWithBacteriaArray(BacteriaArray(&population));
    listen_ = BacteriaListenAnimation::createWithBacteriaArray(BacteriaArray(&population));
    // The take exists before anything plays into it.
    replay_ = RecordingAnimation::initWithRecording(&AnimRecording::sharedRecording());
    replay_->setDelegate(replayDelegate);
}

void ScreenAnimations::setCurrent(std::shared_ptr<SoundAnimation> animation) {
    // Stored with release order, so the audio thread's acquire load sees a fully built animation.
    currentForAudio_.store(animation.get(), std::memory_order_release);
    current_ = std::move(animation);
}

template <class Animation>
bool ScreenAnimations::replace(std::shared_ptr<Animation>& slot, std::shared_ptr<Animation> animation) {
    // A null animation or the one already in the slot changes nothing and returns false.
    if (!animation || animation == slot) return false;
    const bool wasCurrent = current_ && current_ == slot;
    // The old one is paused before it is retired, then the new one takes over as current.
    if (wasCurrent) slot->setAnimationPaused(true);
    retired_.push_back(slot);
    slot = std::move(animation);
    if (wasCurrent) setCurrent(slot);
    return true;
}

bool ScreenAnimations::replaceTalk(std::shared_ptr<BacteriaTalkAnimation> animation) {
    return replace(talk_, std::move(animation));
}

bool ScreenAnimations::replaceListen(std::shared_ptr<BacteriaListenAnimation> animation) {
    return replace(listen_, std::move(animation));
}
