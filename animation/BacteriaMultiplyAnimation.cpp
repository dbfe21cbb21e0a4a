#include "animation/BacteriaMultiplyAnimation.h"

std::shared_ptr<BacteriaMultiplyAnimation>
BacteriaMultiplyAnimation::animationWithFolder(const std::string& folder, std::optional<SoundNames> sounds) {
    std::shared_ptr<BacteriaMultiplyAnimation> animation(new BacteriaMultiplyAnimation());
    animation->initWithFolder(folder, std::move(sounds), true, true);
    return animation;
}

void BacteriaMultiplyAnimation::init() {
    reproduce_ = false;
    skipFrames_ = false;
    BacteriaAnimation::init();
}

void BacteriaMultiplyAnimation::setDelegate(BacteriaMultiplyAnimationDelegate* delegate) {
    splitDelegate_ = delegate;
    SoundAnimation::setDelegate(delegate);
}

void BacteriaMultiplyAnimation::resetCurrentFrame() {
    if (skipFrames_) {
        skipFrames_ = false; // this play goes on from where the frame index was put
        return;
    }
    BacteriaAnimation::resetCurrentFrame();
}

std::optional<std::string> BacteriaMultiplyAnimation::nextFramePath() {
    if (currentFrame() == kSplitFrame) {
        if (reproduce_) {
            if (splitDelegate_) splitDelegate_->duplicateBacteria();
        } else {
            reproduce_ = true;
        }
    }
    return BacteriaAnimation::nextFramePath();
}
