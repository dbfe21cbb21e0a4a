#include "animation/NeedleView.h"

#include "animation/RestingImage.h"
#include "platform/foundation/Device.h"

namespace {

RestingImage& restingImage() {
    static RestingImage image; // the needle's own
    return image;
}

} // namespace

std::shared_ptr<NeedleView> NeedleView::animViewWithSoundPlayer(AQPlayer* player) {
    std::shared_ptr<NeedleView> view(new NeedleView());
    view->init();
    view->setAudioPlayer(player);
    return view;
}

void NeedleView::init() {
    setFrame(plat::Device::screenBounds());
    loadAnimations();
    setUserInteractionEnabled(false); // touches reach the characters below
    setAnimationsPausedFlag(true);
    animationFinished_ = false;
}

void NeedleView::loadAnimations() {
    animNeedle_ = BacteriaAnimation::animationWithFolder("needle", std::nullopt);
    animNeedle_->setDelegate(this);
    animNeedle_->setIsCachedAnimation(false); // shown once: no point keeping its frames
    if (!animNeedle_->images().empty()) setAnimationStartImagePath(animNeedle_->images().front());
    setImage(animationStartImage());
}

void NeedleView::setAnimationStartImagePath(const std::string& path) {
    restingImage().setPath(path);
}

const RestingImage* NeedleView::ownRestingImage() const {
    return &restingImage();
}

void NeedleView::startPlayingNeedleAnimation() {
    setAnimationsPausedFlag(false);
    playAnimation(animNeedle_);
}

bool NeedleView::canPlayAnimation(const AnimationRef&) {
    return !animationsPaused() && currentAnimation() != animNeedle_;
}

void NeedleView::playAnimation(const AnimationRef&) {
    if (!canPlayAnimation(animNeedle_)) return;
    animationStopSound();
    setCurrentAnimation(animNeedle_);
    animNeedle_->setLayerIndex(layerIndex());
    animNeedle_->play(std::static_pointer_cast<plat::ImageView>(shared_from_this()));
}

void NeedleView::animationDidFinish(SoundAnimation&) {
    if (animationsPaused()) return;
    setImage(animationStartImage());
    addStartImageToRecording();
    animationFinished_ = true;
    resetIdleAnimations();
}

void NeedleView::stopAnimatingAndReset() {
    setImage(animationStartImage());
    animationFinished_ = true;
}

void NeedleView::startIdleAnimations() {
    setAnimationsPausedFlag(false);
}
void NeedleView::stopIdleAnimations() {
    setAnimationsPausedFlag(false);
}

void NeedleView::removeNeedle() {
    addImageToRecording(std::nullopt);
}
