// A character's mouth: one frame of its "talk" folder per loudness level of the voice it
// repeats, one level per 0.1 s, so mouth and voice stay in step. Loops until paused; past
// the last level it shows frame 0, the closed mouth.
#pragma once

#include "animation/SoundAnimation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TalkAnimation : public SoundAnimation {
  public:
    // A level is a loudness step 0..31 shifted left by 10, or -1 for a step never filled.
    using Levels = std::vector<int32_t>;
    // Level lists are shared and never changed once made.
    using LevelsRef = std::shared_ptr<const Levels>;

    static constexpr const char* kTalkFolderName = "talk";

    // JPEG frames of "talk".
    static std::shared_ptr<TalkAnimation> create();
    // Characters make theirs with PNG frames.
    static std::shared_ptr<TalkAnimation> createWithImagesType(bool png,
                                                               const std::string& folder = kTalkFolderName);

    // The levels of an utterance: count values (at least one: a count below 1 takes the
    // first value), then once more the last min(chunksToRepeatAtEnd, count) values.
    // Leaves the level index where it is.
    virtual void setAudioChunks(const int* levels, int count, int chunksToRepeatAtEnd);
    virtual LevelsRef audioChunks() const { return mAudioChunks; }
    virtual void setAudioChunks(LevelsRef levels) { mAudioChunks = std::move(levels); }

    // The mouth frame for the next level; advances the level index (not past the end).
    std::optional<std::string> nextFramePath() override;
    bool isTalkAnimationOutOfSoundBins() const;
    std::optional<std::string> getImageAtIndex(int32_t index) const;
    virtual void resetTalkAnimation() { totalFramesPlayed_ = 0; }
    int32_t totalFramesPlayed() const { return totalFramesPlayed_; }
    // From the first level.
    void play(std::shared_ptr<plat::ImageView> view) override;

    static LevelsRef makeLevels(const int* levels, int count, int chunksToRepeatAtEnd);
    // The talk frame for a level: 1 to 4 at random below 4000 (one random draw), the level
    // shifted right by 10 up to 10023, then 10 and one more per 4400 up to 15.
    static int32_t mouthFrameForLevel(int32_t level);

  protected:
    TalkAnimation() = default;
    void initWithImagesType(bool png, const std::string& folder);

  private:
    LevelsRef mAudioChunks;
    int32_t totalFramesPlayed_ = 0;
};
