// The population: the 0.1 s motion step, characters added (a split, the refill of an empty
// scene) and removed (after their pop), their layers in the take and the chorus's voices.
#include "app/MumbletViewController.h"

#include "animation/BacteriaPillView.h"
#include "animation/NeedleView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Random.h"
#include "platform/ui/ViewAnimation.h"

#include <algorithm>
#include <cmath>

namespace {

// A uniform value in [0, 1). The largest 32-bit values would round up to 1 as a float.
float randomFloat() {
    const float value = static_cast<float>(static_cast<double>(plat::random32()) * 0x1p-32);
    return std::min(value, std::nextafter(1.0f, 0.0f));
}

// A value in [a, b), negated half of the time. Rounding to float must not reach b either.
float randomFloatWithRange(float a, float b) {
    if (b < a) return b;
    if (a == b) return a;
    const float value = std::min(a + (b - a) * randomFloat(), std::nextafter(b, a));
    const bool negate = (plat::random32() & 1u) != 0;
    return negate ? -value : value;
}

} // namespace

FloatPoint MumbletViewController::rndVector() {
    const float x = 4.0f * randomFloatWithRange(0.6f, 1.0f);
    const float y = 4.0f * randomFloatWithRange(0.6f, 1.0f);
    return {x, y};
}

void MumbletViewController::updateBacteriaPositions() {
    // The scene stands still while the characters listen during a take.
    if (animationsPaused_ || isRecordingAndListeningInProgress()) return;
    plat::ViewAnimation::beginAnimations();
    plat::ViewAnimation::setAnimationDuration(kMotionStep);
    plat::ViewAnimation::setAnimationRepeatCount(1);
    plat::ViewAnimation::setAnimationRepeatAutoreverses(false);
    plat::ViewAnimation::setAnimationBeginsFromCurrentState(true);
    plat::ViewAnimation::setAnimationCurve(plat::AnimationCurve::Linear);

    if (needleView_ && needleView_->animationFinished()) removeNeedle();
    if (pillView_) {
        if (plat::now() - pillView_->creationTime() > kPillLifetime) {
            removePill();
        } else {
            pillView_->movePillWithAcceleration(currentAcceleration_);
            pillView_->setSpeed(pillView_->newSpeed());
        }
    }

    // Every step of one tick uses the speeds of the tick before.
    const BacteriaAnimView::Population population = arrBacteria_;
    for (const auto& character : population)
        character->moveBacteria(population, currentAcceleration_, pillView_.get());
    for (const auto& character : population)
        character->setSpeed(character->newSpeed());

    if (areBacteriasExtincted() && plat::now() - lastBacteriaExtinction_ > kRespawnDelay) {
        addNewBacteria(nullptr);
        startAudioRecording();
    }
    plat::ViewAnimation::commitAnimations();

    const BacteriaAnimView::Population moved = arrBacteria_;
    for (const auto& character : moved)
        character->playNextPendingAnimation();

    // At the limit the button keeps its state: the donut press itself disabled it.
    const int32_t count = bacteriaCount();
    if (count > 0 && count < maxAvailableBacterias())
        enableBacteriaMultiplyButton(true);
    else if (count == 0)
        enableBacteriaMultiplyButton(false);
}

void MumbletViewController::addNewBacteria(BacteriaAnimView* parent) {
    auto character = BacteriaAnimView::animViewWithSoundPlayer(nullptr);
    character->setTag(bacteriaId_++);
    if (parent) character->setFrame(parent->frame());
    character->setDelegate(this);
    const FloatPoint speed = rndVector();
    character->setSpeed(speed);
    // Parent and child fly apart.
    if (parent) parent->setSpeed({-speed.x, -speed.y});
    arrBacteria_.push_back(character);
    addBacteriaViewToAnimationView(character);
    startAudioRecording();
}

void MumbletViewController::removeBacteria(BacteriaAnimView* character) {
    const auto found = std::find_if(arrBacteria_.begin(), arrBacteria_.end(),
                                    [character](const auto& c) { return c.get() == character; });
    character->setDelegate(nullptr);
    character->removeFromSuperview();
    if (found != arrBacteria_.end()) arrBacteria_.erase(found);
    updateBacteriaVoicesCount();
    if (areBacteriasExtincted()) {
        lastBacteriaExtinction_ = plat::now();
        stopAudioRecording();
    }
}

void MumbletViewController::addBacteriaViewToAnimationView(
    const std::shared_ptr<BacteriaAnimView>& character) {
    if (character->superview() || !myAnimatedView_) return;
    character->setLayerIndex(getNewLayerIndex());
    myAnimatedView_->addSubview(character);
    myAnimatedView_->bringSubviewToFront(character.get());
    updateSubviewOrder();
    if (audioController_) character->setAudioPlayer(&audioController_->player());
    character->playNewbornMultiplyAnimation();
    updateBacteriaVoicesCount();
}

int32_t MumbletViewController::getNewLayerIndex() const {
    for (int32_t layer = 1;; ++layer) {
        const bool used = std::any_of(arrBacteria_.begin(), arrBacteria_.end(),
                                      [layer](const auto& c) { return c->layerIndex() == layer; });
        if (!used) return layer;
    }
}

int32_t MumbletViewController::bacteriaCount() const {
    int32_t count = 0;
    for (const auto& character : arrBacteria_) {
        if (!character->wasPoped()) ++count;
        if (character->isMultiplyInProgress()) ++count;
    }
    return count;
}

void MumbletViewController::updateBacteriaVoicesCount() {
    if (audioController_) audioController_->setVoicesCount(static_cast<int>(arrBacteria_.size()));
}

void MumbletViewController::updateSubviewOrder() {
    if (!myAnimatedView_) return;
    if (pillView_) myAnimatedView_->bringSubviewToFront(pillView_.get());
    if (needleView_) myAnimatedView_->bringSubviewToFront(needleView_.get());
}

void MumbletViewController::accelerometer(plat::Accelerometer&, const plat::Acceleration& acceleration) {
    currentAcceleration_ = {static_cast<float>(acceleration.x), static_cast<float>(acceleration.y)};
}
