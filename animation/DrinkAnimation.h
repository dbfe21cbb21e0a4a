// A drink: the engine's frames, with milk poured (the bundle sound "pour_milk") as frame
// 17 comes up.
//
// Offered to the library; the characters do not use it.
#pragma once

#include "animation/SoundAnimation.h"

#include <memory>
#include <optional>
#include <string>

class DrinkAnimation : public SoundAnimation {
  public:
    // JPEG frames, as the engine's.
    static std::shared_ptr<DrinkAnimation> animationWithFolderWithSound(const std::string& folder,
                                                                        std::optional<std::string> sound);

    std::optional<std::string> nextFramePath() override;

  protected:
    DrinkAnimation() = default;
};
