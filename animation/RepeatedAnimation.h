// An animation with a lead-in played once: a play that picks up after an interrupted one
// skips the frames before repeatStartFrame. Sounds start at set frames rather than with
// the first one: the animation's own sound at repeatSoundStartFrame, and two further
// sound files at beforeRepeatSoundStart and afterRepeatSoundStart (-1: none).
//
// Offered to the library; the characters do not use it.
#pragma once

#include "animation/SoundAnimation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class RepeatedAnimation : public SoundAnimation {
  public:
    // JPEG frames, as the engine's.
    static std::shared_ptr<RepeatedAnimation> animationWithFolder(const std::string& folder,
                                                                  std::optional<SoundNames> sounds);

    // Starts at repeatStartFrame when the last play stopped inside the frames at or past it
    // (repeatStartFrameMode set) or past it (mode clear); otherwise from the start.
    void play(std::shared_ptr<plat::ImageView> view) override;
    std::optional<std::string> nextFramePath() override;

    bool isPastRepeatEndingFrame() const { return currentFrame() >= repeatEndFrame_; }
    // Another animation took over the character: the next play starts afresh.
    void checkIfBetweenOtherAnimation(const SoundAnimation* animation);

    bool isRepeatedAnimation() const { return isRepeatedAnimation_; }
    void setIsRepeatedAnimation(bool repeated) { isRepeatedAnimation_ = repeated; }
    bool repeatStartFrameMode() const { return repeatStartFrameMode_; }
    void setRepeatStartFrameMode(bool mode) { repeatStartFrameMode_ = mode; }
    int32_t repeatStartFrame() const { return repeatStartFrame_; }
    void setRepeatStartFrame(int32_t frame) { repeatStartFrame_ = frame; }
    int32_t repeatSoundStartFrame() const { return repeatSoundStartFrame_; }
    void setRepeatSoundStartFrame(int32_t frame) { repeatSoundStartFrame_ = frame; }
    // Set: the next frame jumps to repeatStartFrame.
    bool repeatAgain() const { return repeatAgain_; }
    void setRepeatAgain(bool again) { repeatAgain_ = again; }
    int32_t repeatEndFrame() const { return repeatEndFrame_; }
    void setRepeatEndFrame(int32_t frame) { repeatEndFrame_ = frame; }
    int32_t beforeRepeatSoundStart() const { return beforeRepeatSoundStart_; }
    void setBeforeRepeatSoundStart(int32_t frame) { beforeRepeatSoundStart_ = frame; }
    int32_t afterRepeatSoundStart() const { return afterRepeatSoundStart_; }
    void setAfterRepeatSoundStart(int32_t frame) { afterRepeatSoundStart_ = frame; }
    const std::optional<std::string>& beforeRepeatSoundPath() const { return beforeRepeatSoundPath_; }
    void setBeforeRepeatSoundPath(std::optional<std::string> path) {
        beforeRepeatSoundPath_ = std::move(path);
    }
    const std::optional<std::string>& afterRepeatSoundPath() const { return afterRepeatSoundPath_; }
    void setAfterRepeatSoundPath(std::optional<std::string> path) { afterRepeatSoundPath_ = std::move(path); }

  protected:
    RepeatedAnimation() = default;

  private:
    bool isRepeatedAnimation_ = false;
    bool repeatStartFrameMode_ = false;
    int32_t repeatStartFrame_ = 0;
    int32_t repeatSoundStartFrame_ = -1;
    bool repeatAgain_ = false;
    int32_t repeatEndFrame_ = 0;
    int32_t beforeRepeatSoundStart_ = -1;
    int32_t afterRepeatSoundStart_ = -1;
    std::optional<std::string> beforeRepeatSoundPath_;
    std::optional<std::string> afterRepeatSoundPath_;
};
