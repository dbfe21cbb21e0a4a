#pragma once
// One extra chorus voice: the utterance run through a pipeline of its own pitch and
// kept in a buffer, from which the read-out takes samples with a delay.
#include "audio/fft/PitchPipeline.h"

#include <memory>
#include <vector>

class VoiceProcessing {
  public:
    // A buffer of bufferSize samples; pipeline pitched by `pitch` semitones.
    VoiceProcessing(int pitch, int bufferSize, std::unique_ptr<PitchPipeline> pipeline);
    VoiceProcessing(const VoiceProcessing&) = delete;
    VoiceProcessing& operator=(const VoiceProcessing&) = delete;

    // Feeds n samples to the pipeline; returns n.
    int AddFloatSamples(const float* samples, int n);
    // Moves what the pipeline has ready into the buffer while a whole 2048-sample chunk
    // still fits; returns the samples moved.
    int GetProcessedSamples();
    // End of the utterance: pushes the pipeline's tail out and keeps it.
    void FlushProcessingBuffer();
    // Starts a new utterance: empties the buffer and the pipeline, so that nothing of
    // the previous utterance leaks into the next one.
    void clearBuffer();
    // Sample p - delay of the voice, 0 outside [0, min(realLastIndex, produced)).
    float GetAudioSampleAtOffset(int p, int delay, int realLastIndex) const {
        const long long index = static_cast<long long>(p) - delay;
        const long long limit =
            realLastIndex < mAudioBufferProcessedIndex ? realLastIndex : mAudioBufferProcessedIndex;
        return (index >= 0 && index < limit) ? fAudioBuffer[static_cast<size_t>(index)] : 0.0f;
    }
    // Samples produced so far.
    int audioBufferProcessedIndex() const { return mAudioBufferProcessedIndex; }
    int pitch() const { return mPitch; }
    const float* samples() const { return fAudioBuffer.data(); }

  private:
    static constexpr int mChunkSize = 2048;
    int mPitch;
    int mBufferSizeInSamples;
    int mAudioBufferProcessedIndex = 0;
    std::vector<float> fAudioBuffer;
    std::unique_ptr<PitchPipeline> pSoundTouch;
};
