// A plain animation that keeps a punch count by the same rule as PunchAnimation; the
// caller asks for the next count and picks what to play from it.
//
// Offered to the library; the characters do not use it.
#pragma once

#include "animation/SoundAnimation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZubPunchAnimation : public SoundAnimation {
  public:
    // JPEG frames, as the engine's; the punch series starts now.
    static std::shared_ptr<ZubPunchAnimation> animationWithFolder(const std::string& folder,
                                                                  std::optional<SoundNames> sounds);

    // Counts one more punch now and returns the new count.
    int32_t nextPunchCount();
    int32_t punchCount() const { return punchCount_; }
    void setPunchCount(int32_t count) { punchCount_ = count; }

  protected:
    ZubPunchAnimation() = default;

  private:
    int32_t punchCount_ = 0;
    double lastPunchTime_ = 0.0; // wall-clock seconds
};
