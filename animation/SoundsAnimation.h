// An animation with its own sounds per frame: each frame may carry a list of sound files,
// one of which plays as the frame comes up, picked at random or in a shuffled round. No
// sound plays with the first frame unless frame 0 carries one.
//
// Offered to the library; the characters do not use it.
#pragma once

#include "animation/PermutationGenerator.h"
#include "animation/SoundAnimation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

class SoundsAnimation : public SoundAnimation {
  public:
    // JPEG frames, as the engine's. The animation counts as one with sound (an empty list
    // of names), so the main screen treats it as such, though its sounds come per frame.
    static std::shared_ptr<SoundsAnimation> createWithFolder(const std::string& folder);

    // The sounds of `frame`, resolved as the engine resolves names; with permutations they
    // play in a shuffled round, otherwise one at random each time. No names: none.
    void setSoundsForFrame(int32_t frame, const SoundNames& names, bool usePermutations);

    std::optional<std::string> nextFramePath() override;
    void playSound() override;
    void playSoundForFrame(int32_t frame);

  protected:
    SoundsAnimation() = default;

  private:
    using FrameSounds = std::variant<SoundNames, PermutationGenerator<std::string>>;
    std::map<int32_t, FrameSounds> soundsByFrame_;
};
