#pragma once
// A take's recorded sound as the player's source: the replay.
#include "audio/PlayerSource.h"

class PlayedAudioRecorder;

class TakeBufferSource final : public PlayerSource {
  public:
    explicit TakeBufferSource(const PlayedAudioRecorder& recording) : mRecording(recording) {}
    uint32_t read(int16_t* samples, int64_t position, uint32_t packets) override;

  private:
    const PlayedAudioRecorder& mRecording; // not owned
};
