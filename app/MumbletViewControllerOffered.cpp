// Operations the screen offers to its interface files and to other screens without using
// them itself: device and touch helpers, the engine's state as the screen sees it, and the
// replacement of the group animations.
#include "animation/BacteriaMotion.h"
#include "app/MumbletViewController.h"
#include "app/ScreenAnimations.h"
#include "app/UIDeviceHardware.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

void MumbletViewController::setSoundMode(int32_t mode) {
    if (audioController_) audioController_->setSoundMode(mode);
}

bool MumbletViewController::didDetectTalk() const {
    return audioController_ && audioController_->snapshot().processing.mSpeechStarted;
}

bool MumbletViewController::animationIsAudioPlaying() const {
    return audioController_ && audioController_->snapshot().player.mIsRunning != 0;
}

bool MumbletViewController::animationIsAudioFinishingStage() const {
    return audioController_ && !audioController_->snapshot().player.mLoopSectionActive;
}

float MumbletViewController::touchDistanceSquared(const plat::Touch& touch, const plat::Touch& other) {
    return pointDistanceSquared(touch.locationInView(view().get()), other.locationInView(view().get()));
}

float MumbletViewController::pointDistanceSquared(plat::Point a, plat::Point b) {
    return ::pointDistanceSquared(a, b);
}

bool MumbletViewController::isTouchInView(const plat::View& view, const plat::Touch& touch) {
    const plat::Point p = touch.locationInView(view.superview());
    const plat::Rect& f = view.frame();
    return p.x >= f.minX() && p.x <= f.maxX() && p.y >= f.minY() && p.y <= f.maxY();
}

bool MumbletViewController::isDeviceSlow(int32_t modelCode) {
    return modelCode == 1 || modelCode == 2 || modelCode == 5;
}

int32_t MumbletViewController::getDeviceType() {
    return UIDeviceHardware::platformString();
}

void MumbletViewController::closeDeleteVideoView(const std::shared_ptr<plat::ViewController>& controller) {
    if (controller) controller->dismissModalViewController(true);
}

void MumbletViewController::animatedButtonFlipFromFile(const std::string& imageName, plat::Button& button,
                                                       const std::string& animationId) {
    plat::ViewAnimation::beginAnimations(animationId);
    plat::ViewAnimation::setAnimationDuration(0.5);
    plat::ViewAnimation::setAnimationCurve(plat::AnimationCurve::EaseInOut);
    plat::ViewAnimation::setAnimationTransition(plat::ViewTransition::FlipFromLeft, button);
    button.setImage(plat::imageNamed(imageName));
    plat::ViewAnimation::commitAnimations();
}

void MumbletViewController::setTalkAnimation(std::shared_ptr<BacteriaTalkAnimation> animation) {
    // The levels of the next utterance go to the new animation.
    if (animations_->replaceTalk(std::move(animation)) && audioController_)
        audioController_->setTalkLevelReceiver(animations_->talk().get());
}

void MumbletViewController::setListeningAnim(std::shared_ptr<BacteriaListenAnimation> animation) {
    animations_->replaceListen(std::move(animation));
}
