#include "audio/PlayedAudioRecorder.h"

#include <atomic>

namespace {
std::atomic<PlayedAudioRecorder*> sInstalledRecorder{nullptr};
} // namespace

void PlayedAudioRecorder::install(PlayedAudioRecorder* recorder) {
    sInstalledRecorder.store(recorder, std::memory_order_release);
}

PlayedAudioRecorder* PlayedAudioRecorder::installed() {
    return sInstalledRecorder.load(std::memory_order_acquire);
}
