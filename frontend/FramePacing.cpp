#include "frontend/FramePacing.h"

#include <algorithm>
#include <cmath>

namespace frontend {

bool FramePacing::due(double now, uint64_t revision, bool networkSpinner) const {
    return contentLost_ || animating_ || revision != revision_ || networkSpinner != networkSpinner_ ||
           (nextChange_ && now >= *nextChange_);
}

void FramePacing::drawn(uint64_t revision, bool networkSpinner, bool animating,
                        std::optional<double> nextChangeOnItsOwn) {
    contentLost_ = false;
    revision_ = revision;
    networkSpinner_ = networkSpinner;
    animating_ = animating;
    nextChange_ = nextChangeOnItsOwn;
}

int FramePacing::waitMilliseconds(double now, std::optional<double> nextTimer) const {
    std::optional<double> until = nextTimer;
    if (nextChange_ && (!until || *nextChange_ < *until)) until = nextChange_;
    double wait = until ? std::max(0.0, (*until - now) * 1000.0) : -1.0;
    if (animating_) wait = wait < 0 ? kAnimationFrameMs : std::min<double>(wait, kAnimationFrameMs);
    if (wait < 0) return -1;
    return int(std::min(std::ceil(wait), 3600.0 * 1000.0));
}

} // namespace frontend
