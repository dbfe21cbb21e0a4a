// The population's listen animation: the main screen plays and pauses it while the user
// speaks; it starts every character's own listen animation that the character allows.
// Main thread only.
#pragma once

#include "animation/BacteriaGroupMember.h"
#include "animation/SoundAnimation.h"

#include <memory>

class BacteriaListenAnimation : public SoundAnimation {
  public:
    static std::shared_ptr<BacteriaListenAnimation> createWithBacteriaArray(BacteriaArray characters);

    static constexpr const char* kFolderName = "BacteriaListen";

    // The view is not used.
    void play(std::shared_ptr<plat::ImageView> view) override;
    // Forwarded to every character's listen animation; the group itself never pauses.
    void setAnimationPaused(bool paused) override;

  private:
    BacteriaListenAnimation() = default;

    BacteriaArray arrBacteria_;
};
