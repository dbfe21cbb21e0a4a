#include "audio/SoundMixer.h"

#include <algorithm>

SoundMixer::SoundMixer() {
    mSounds.reserve(10);
}

bool SoundMixer::addToPlaying(std::shared_ptr<AQPlayerFile>& sound) {
    std::lock_guard lock(mLock);
    if (mSounds.empty()) return false;
    mSounds.push_back(std::move(sound));
    return true;
}

void SoundMixer::add(std::shared_ptr<AQPlayerFile> sound) {
    std::lock_guard lock(mLock);
    mSounds.push_back(std::move(sound));
}

bool SoundMixer::removeWasLast(const std::shared_ptr<AQPlayerFile>& sound) {
    std::lock_guard lock(mLock);
    const size_t before = mSounds.size();
    std::erase(mSounds, sound);
    return mSounds.size() != before && mSounds.empty();
}

void SoundMixer::clear() {
    std::lock_guard lock(mLock);
    mSounds.clear();
}

size_t SoundMixer::count() const {
    std::lock_guard lock(mLock);
    return mSounds.size();
}

uint32_t SoundMixer::mix(int16_t* samples, uint32_t packets, uint32_t sourcePackets) {
    std::lock_guard lock(mLock);
    uint32_t held = sourcePackets;
    for (const auto& sound : mSounds)
        held = std::max(held, sound->readSamples(samples, packets));
    // A sound leaves only with a buffer that came out completely empty.
    if (held == 0) std::erase_if(mSounds, [](const auto& sound) { return sound->isDone(); });
    return held;
}
