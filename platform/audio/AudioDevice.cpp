#include "platform/audio/AudioDevice.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<AudioBackend*> gBackend{nullptr};
} // namespace

AudioBackend* installedAudioBackend() {
    return gBackend.load(std::memory_order_acquire);
}

void installAudioBackend(AudioBackend* backend) {
    gBackend.store(backend, std::memory_order_release);
}

} // namespace plat
