// The split: a character that has eaten plays the "multiply" frames, and when the frames
// pass index 7 with the animation armed it asks for a second character. The newborn plays
// the same animation from index 7 on, which arms its own copy instead of splitting again.
#pragma once

#include "animation/SoundAnimation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What the split needs of its character besides the engine's messages.
class BacteriaMultiplyAnimationDelegate : public SoundAnimationDelegate {
  public:
    virtual void duplicateBacteria() = 0;

  protected:
    ~BacteriaMultiplyAnimationDelegate() = default;
};

class BacteriaMultiplyAnimation : public BacteriaAnimation {
  public:
    static constexpr int32_t kSplitFrame = 7;

    static std::shared_ptr<BacteriaMultiplyAnimation> animationWithFolder(const std::string& folder,
                                                                          std::optional<SoundNames> sounds);

    // Sets the engine's delegate as well.
    void setDelegate(BacteriaMultiplyAnimationDelegate* delegate);

    // The next play starts at the current frame index instead of 0.
    bool skipFrames() const { return skipFrames_; }
    void setSkipFrames(bool skip) { skipFrames_ = skip; }
    // Armed: the next pass over index 7 asks for a new character.
    bool reproduce() const { return reproduce_; }
    void setReproduce(bool reproduce) { reproduce_ = reproduce; }

    void resetCurrentFrame() override;
    std::optional<std::string> nextFramePath() override;

  protected:
    BacteriaMultiplyAnimation() = default;
    void init() override;

  private:
    bool skipFrames_ = false;
    bool reproduce_ = false;
    BacteriaMultiplyAnimationDelegate* splitDelegate_ = nullptr;
};
