#include "animation/BacteriaListenAnimation.h"

std::shared_ptr<BacteriaListenAnimation>
BacteriaListenAnimation::createWithBacteriaArray(BacteriaArray characters) {
    std::shared_ptr<BacteriaListenAnimation> group(new BacteriaListenAnimation());
    group->init(); // pauses through the override while no character is known yet
    group->arrBacteria_ = characters;
    group->setImagesFolderName(kFolderName);
    return group;
}

void BacteriaListenAnimation::play(std::shared_ptr<plat::ImageView> /*view*/) {
    arrBacteria_.forEach(
        [](BacteriaGroupMember& character) { character.playAnimation(character.listenAnimation()); });
}

void BacteriaListenAnimation::setAnimationPaused(bool paused) {
    arrBacteria_.forEach([paused](BacteriaGroupMember& character) {
        if (std::shared_ptr<SoundAnimation> listen = character.listenAnimation())
            listen->setAnimationPaused(paused);
    });
}
