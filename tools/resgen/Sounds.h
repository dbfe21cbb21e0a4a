#pragma once
// The characters' sound effects, named as the animations ask for them. Their timing
// follows the frames (10 per second): the pop comes with the explode animation's
// burst frame, the bites with the eat animation's chomps, the split with frame 7.
#include <functional>
#include <string>
#include <vector>

namespace resgen {

struct SoundEffect {
    std::string name; // file name without ".wav"
    std::function<std::vector<float>()> make;
};

std::vector<SoundEffect> soundEffects();

} // namespace resgen
