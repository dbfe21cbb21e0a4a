#pragma once
// The speech processor's chorus as the player's source, read out while the microphone's
// input queue is stopped.
#include "audio/PlayerSource.h"

class SoundProcessing;

class ChorusSource final : public PlayerSource {
  public:
    explicit ChorusSource(const SoundProcessing& processing) : mProcessing(processing) {}
    uint32_t read(int16_t* samples, int64_t position, uint32_t packets) override;

  private:
    const SoundProcessing& mProcessing; // not owned
};
