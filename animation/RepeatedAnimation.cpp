#include "animation/RepeatedAnimation.h"

std::shared_ptr<RepeatedAnimation> RepeatedAnimation::animationWithFolder(const std::string& folder,
                                                                          std::optional<SoundNames> sounds) {
    std::shared_ptr<RepeatedAnimation> animation(new RepeatedAnimation());
    animation->initWithFolder(folder, std::move(sounds), false, true);
    // The sound comes at repeatSoundStartFrame, not with the first frame.
    animation->setSoundFrameStart(-1);
    return animation;
}

void RepeatedAnimation::play(std::shared_ptr<plat::ImageView> view) {
    repeatAgain_ = false;
    // Where the last play stopped; a play that ran to its end stands past the last frame.
    const int32_t stopped = currentFrame();
    const bool inside = stopped >= 0 && stopped < static_cast<int32_t>(images().size());
    isRepeatedAnimation_ =
        inside && (repeatStartFrameMode_ ? stopped >= repeatStartFrame_ : stopped > repeatStartFrame_);
    SoundAnimation::play(std::move(view));
}

std::optional<std::string> RepeatedAnimation::nextFramePath() {
    if (isRepeatedAnimation_ || repeatAgain_) {
        setCurrentFrame(repeatStartFrame_);
        isRepeatedAnimation_ = false;
        repeatAgain_ = false;
    }
    const int32_t index = currentFrame();
    if (index == repeatSoundStartFrame_)
        playSound();
    else if (index == beforeRepeatSoundStart_)
        audioQueuePlayFile(beforeRepeatSoundPath_);
    else if (index == afterRepeatSoundStart_)
        audioQueuePlayFile(afterRepeatSoundPath_);
    return frameAt(index);
}

void RepeatedAnimation::checkIfBetweenOtherAnimation(const SoundAnimation* animation) {
    if (animation != this) resetCurrentFrame();
}
