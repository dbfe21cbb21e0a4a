#pragma once
// One voice transform: a stream of float samples in, the same voice pitched and sped
// up out. The product uses SoundTouch; tests can put a simpler stage in its place to
// check what the speech processor does around it.
#include <functional>
#include <memory>

class PitchPipeline {
  public:
    virtual ~PitchPipeline() = default;
    virtual void putSamples(const float* samples, int count) = 0;
    // Moves up to maxCount ready samples to out; returns how many (0: none ready).
    virtual int receiveSamples(float* out, int maxCount) = 0;
    // Pushes what is still inside out to the ready samples (end of the stream).
    virtual void flush() = 0;
    // Drops everything inside and starts over as a fresh pipeline.
    virtual void clear() = 0;
    // Input samples consumed per output sample (rate x tempo).
    virtual double speedRatio() const = 0;
};

using PitchPipelineFactory = std::function<std::unique_ptr<PitchPipeline>(int semitones)>;

// The voice transform of the chorus: 11025 Hz mono, pitch up by `semitones`, rate
// +15 %, tempo unchanged, 40 ms sequences, 15 ms seek window, 8 ms overlap, full
// (not quick) seek and no anti-alias filter.
std::unique_ptr<PitchPipeline> makeSoundTouchPipeline(int semitones);
