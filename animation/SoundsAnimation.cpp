#include "animation/SoundsAnimation.h"

#include "platform/foundation/Random.h"

std::shared_ptr<SoundsAnimation> SoundsAnimation::createWithFolder(const std::string& folder) {
    std::shared_ptr<SoundsAnimation> animation(new SoundsAnimation());
    animation->initWithFolder(folder, SoundNames{}, false, true);
    animation->setSoundFrameStart(-1);
    return animation;
}

void SoundsAnimation::setSoundsForFrame(int32_t frame, const SoundNames& names, bool usePermutations) {
    std::optional<SoundNames> paths = getSoundPathsFromNames(names);
    if (!paths || paths->empty()) {
        soundsByFrame_.erase(frame);
        return;
    }
    if (usePermutations)
        soundsByFrame_.insert_or_assign(frame, PermutationGenerator<std::string>(std::move(*paths)));
    else
        soundsByFrame_.insert_or_assign(frame, std::move(*paths));
}

std::optional<std::string> SoundsAnimation::nextFramePath() {
    std::optional<std::string> path = SoundAnimation::nextFramePath();
    playSound();
    return path;
}

void SoundsAnimation::playSound() {
    playSoundForFrame(currentFrame());
}

void SoundsAnimation::playSoundForFrame(int32_t frame) {
    const auto entry = soundsByFrame_.find(frame);
    if (entry == soundsByFrame_.end()) return;
    std::optional<std::string> path;
    if (auto* list = std::get_if<SoundNames>(&entry->second))
        path = (*list)[plat::random32() % list->size()];
    else
        path = std::get<PermutationGenerator<std::string>>(entry->second).nextObject();
    audioQueuePlayFile(path);
}
