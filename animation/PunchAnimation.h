// A punch that grows with the punches before it: quick punches add up, a slow one starts
// the count again (modulo 4). Below three punches the character is pushed back and
// springs forward again (frames 1 to 7, 7 once more, then back down to 0); from three on
// it is knocked out and falls with the sounds "fall" and "p_stars2s".
//
// Offered to the library; the characters do not use it.
#pragma once

#include "animation/SoundAnimation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class PunchAnimation : public SoundAnimation {
  public:
    // Punches closer together than this add up; a later one counts modulo 4.
    static constexpr double kPunchSeriesInterval = 1.5;
    static constexpr int32_t kKnockOutCount = 3;
    static constexpr int32_t kMaxPunchCount = 100;

    // JPEG frames, as the engine's.
    static std::shared_ptr<PunchAnimation> animationWithFolder(const std::string& folder,
                                                               std::optional<SoundNames> sounds);

    // The count after one more punch at `now`, the last one having come at `lastPunchTime`.
    static int32_t countAfterPunch(int32_t count, double lastPunchTime, double now);

    // Counts the punch, then plays.
    void play(std::shared_ptr<plat::ImageView> view) override;
    // Adds n (limited to 0 ... 100). Adding nothing or taking away leaves at most one punch.
    void addToPunchCount(int32_t n);
    int32_t punchCount() const { return punchCount_; }

    std::optional<std::string> nextFramePath() override;
    // Silent on the way back of a light punch.
    void playSound() override;

  protected:
    PunchAnimation() = default;

  private:
    int32_t punchCount_ = 0;
    bool reverseAnimation_ = false;
    double lastPunchTime_ = 0.0; // wall-clock seconds
};
