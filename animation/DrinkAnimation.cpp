#include "animation/DrinkAnimation.h"

namespace {

constexpr int32_t kPourFrame = 17;

} // namespace

std::shared_ptr<DrinkAnimation>
DrinkAnimation::animationWithFolderWithSound(const std::string& folder, std::optional<std::string> sound) {
    std::optional<SoundNames> sounds;
    if (sound) sounds = SoundNames{*sound};
    std::shared_ptr<DrinkAnimation> animation(new DrinkAnimation());
    animation->initWithFolder(folder, std::move(sounds), false, true);
    return animation;
}

std::optional<std::string> DrinkAnimation::nextFramePath() {
    if (currentFrame() == kPourFrame) audioQueuePlayFile(getSoundPath("pour_milk"));
    return SoundAnimation::nextFramePath();
}
