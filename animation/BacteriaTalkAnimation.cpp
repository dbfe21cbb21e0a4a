#include "animation/BacteriaTalkAnimation.h"

std::shared_ptr<BacteriaTalkAnimation>
BacteriaTalkAnimation::createWithBacteriaArray(BacteriaArray characters) {
    std::shared_ptr<BacteriaTalkAnimation> group(new BacteriaTalkAnimation());
    // The talk animation's initialisation pauses through this class's override while no
    // character is known yet: the group's own pause flag stays clear.
    group->initWithImagesType(false, kTalkFolderName);
    group->arrBacteria_ = characters;
    group->setImagesFolderName(kFolderName);
    return group;
}

void BacteriaTalkAnimation::setAudioChunks(const int* levels, int count, int chunksToRepeatAtEnd) {
    setAudioChunks(makeLevels(levels, count, chunksToRepeatAtEnd));
}

void BacteriaTalkAnimation::setAudioChunks(LevelsRef levels) {
    {
        std::lock_guard lock(levelsMutex_);
        levels_.swap(levels);
    }
    // The old list, if this was its last holder, is freed here, outside the lock.
}

TalkAnimation::LevelsRef BacteriaTalkAnimation::audioChunks() const {
    std::lock_guard lock(levelsMutex_);
    return levels_;
}

void BacteriaTalkAnimation::play(std::shared_ptr<plat::ImageView> /*view*/) {
    resetTalkAnimation();
    arrBacteria_.forEach(
        [](BacteriaGroupMember& character) { character.playAnimation(character.talkAnimation()); });
}

void BacteriaTalkAnimation::setAnimationPaused(bool paused) {
    arrBacteria_.forEach([paused](BacteriaGroupMember& character) {
        if (std::shared_ptr<TalkAnimation> talk = character.talkAnimation()) talk->setAnimationPaused(paused);
    });
}

void BacteriaTalkAnimation::resetAnimation() {
    resetTalkAnimation();
}

void BacteriaTalkAnimation::resetTalkAnimation() {
    const LevelsRef levels = audioChunks();
    arrBacteria_.forEach([&levels](BacteriaGroupMember& character) {
        if (std::shared_ptr<TalkAnimation> talk = character.talkAnimation()) {
            talk->setAudioChunks(levels);
            talk->resetTalkAnimation();
        }
    });
}
