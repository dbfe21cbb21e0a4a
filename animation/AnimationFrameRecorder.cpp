#include "animation/AnimationFrameRecorder.h"

#include <atomic>

namespace {
std::atomic<AnimationFrameRecorder*> sInstalledRecorder{nullptr};
} // namespace

void AnimationFrameRecorder::install(AnimationFrameRecorder* recorder) {
    sInstalledRecorder.store(recorder, std::memory_order_release);
}

AnimationFrameRecorder* AnimationFrameRecorder::installed() {
    return sInstalledRecorder.load(std::memory_order_acquire);
}
