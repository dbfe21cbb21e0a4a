#pragma once
// The sounds mixed on top of the player's source (AQPlayerFile, the characters' sound
// effects), with the one lock that guards their list.
//
// Threads: sounds are added, removed and let go on the main thread; mixed on the thread
// that fills a buffer. The lock is held only inside these calls, never while calling out
// of the mixer: a buffer is handed on to the take and queued after it is released.
#include "audio/AQPlayerFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SoundMixer {
  public:
    SoundMixer();

    // Adds the sound only when others already play; false when the list is empty.
    bool addToPlaying(std::shared_ptr<AQPlayerFile>& sound);
    void add(std::shared_ptr<AQPlayerFile> sound);
    // True when the sound was in the list and was the last one.
    bool removeWasLast(const std::shared_ptr<AQPlayerFile>& sound);
    void clear();
    size_t count() const;

    // Mixes every sound into `samples` (holding `sourcePackets` of the source) and returns
    // the samples the buffer holds: the source's or the longest sound's. A buffer that
    // comes out empty lets the sounds that have ended go.
    uint32_t mix(int16_t* samples, uint32_t packets, uint32_t sourcePackets);

  private:
    mutable std::mutex mLock;
    std::vector<std::shared_ptr<AQPlayerFile>> mSounds;
};
