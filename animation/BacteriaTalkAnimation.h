// The population's talk animation: the main screen plays, pauses and resets it, and the
// speech processor hands it each utterance's loudness levels. It shows nothing itself; it
// starts every character's own talk animation that the character's rules allow.
//
// Threads: levels arrive on the microphone's thread, which only swaps the group's level
// list (a complete, immutable list) under a lock of its own. The characters' talk
// animations are reached on the main thread only: each is given the group's current list
// there, when the group resets them (which its play does first).
#pragma once

#include "animation/BacteriaGroupMember.h"
#include "animation/TalkAnimation.h"
#include "audio/fft/TalkLevelReceiver.h"

#include <memory>
#include <mutex>

class BacteriaTalkAnimation : public TalkAnimation, public TalkLevelReceiver {
  public:
    static std::shared_ptr<BacteriaTalkAnimation> createWithBacteriaArray(BacteriaArray characters);

    static constexpr const char* kFolderName = "BacteriaTalk";

    // Any thread: replaces the group's level list.
    void setAudioChunks(const int* levels, int count, int chunksToRepeatAtEnd) override;
    void setAudioChunks(LevelsRef levels) override;
    LevelsRef audioChunks() const override;

    // Main thread. Resets every character's talk animation, then starts each one the
    // character allows. The view is not used.
    void play(std::shared_ptr<plat::ImageView> view) override;
    // Pauses or unpauses every character's talk animation; the group itself never pauses.
    void setAnimationPaused(bool paused) override;
    void resetAnimation() override;
    // Every character's talk animation gets the group's current levels, from the first.
    void resetTalkAnimation() override;

  private:
    BacteriaTalkAnimation() = default;

    BacteriaArray arrBacteria_;
    mutable std::mutex levelsMutex_; // held only to swap or copy the list pointer
    LevelsRef levels_;
};
