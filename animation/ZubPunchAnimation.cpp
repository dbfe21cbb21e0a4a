#include "animation/ZubPunchAnimation.h"

#include "animation/PunchAnimation.h"
#include "platform/foundation/Clock.h"

std::shared_ptr<ZubPunchAnimation> ZubPunchAnimation::animationWithFolder(const std::string& folder,
                                                                          std::optional<SoundNames> sounds) {
    std::shared_ptr<ZubPunchAnimation> animation(new ZubPunchAnimation());
    animation->initWithFolder(folder, std::move(sounds), false, true);
    animation->lastPunchTime_ = plat::now();
    return animation;
}

int32_t ZubPunchAnimation::nextPunchCount() {
    const double now = plat::now();
    punchCount_ = PunchAnimation::countAfterPunch(punchCount_, lastPunchTime_, now);
    lastPunchTime_ = now;
    return punchCount_;
}
