#include "animation/PunchAnimation.h"

#include "platform/foundation/Clock.h"

#include <algorithm>

namespace {

// The light punch turns back on this frame, which it shows twice.
constexpr int32_t kTurnFrame = 7;
constexpr int32_t kFallFrame = 15;
constexpr int32_t kStarsFrame = 20;

} // namespace

std::shared_ptr<PunchAnimation> PunchAnimation::animationWithFolder(const std::string& folder,
                                                                    std::optional<SoundNames> sounds) {
    std::shared_ptr<PunchAnimation> animation(new PunchAnimation());
    animation->initWithFolder(folder, std::move(sounds), false, true);
    return animation;
}

int32_t PunchAnimation::countAfterPunch(int32_t count, double lastPunchTime, double now) {
    if (now - lastPunchTime < kPunchSeriesInterval) return count + 1;
    return (count + 1) % 4;
}

void PunchAnimation::play(std::shared_ptr<plat::ImageView> view) {
    reverseAnimation_ = false;
    const double now = plat::now();
    punchCount_ = countAfterPunch(punchCount_, lastPunchTime_, now);
    lastPunchTime_ = now;
    SoundAnimation::play(std::move(view));
}

void PunchAnimation::addToPunchCount(int32_t n) {
    punchCount_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t(punchCount_) + n, 0, kMaxPunchCount));
    if (n > 0)
        lastPunchTime_ = plat::now();
    else if (punchCount_ > 1)
        punchCount_ = 1;
}

void PunchAnimation::playSound() {
    if (!reverseAnimation_) SoundAnimation::playSound();
}

// The engine moves on by one after every frame, so a step other than +1 sets the frame
// before the one wanted next.
std::optional<std::string> PunchAnimation::nextFramePath() {
    const int32_t i = currentFrame();
    if (punchCount_ < kKnockOutCount) {
        if (!reverseAnimation_) {
            if (i == kTurnFrame) {
                reverseAnimation_ = true;
                setCurrentFrame(i - 1);
                return frameAt(i);
            }
            return frameAt(i + 1);
        }
        if (i - 1 < 0) return std::nullopt;
        setCurrentFrame(i - 2);
        return frameAt(i - 1);
    }
    if (i + 1 == kFallFrame) audioQueuePlayFile(getSoundPath("fall"));
    if (i + 1 == kStarsFrame) audioQueuePlayFile(getSoundPath("p_stars2s"));
    return frameAt(i + 1);
}
