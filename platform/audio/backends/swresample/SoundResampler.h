#pragma once
// Sound of any rate and channel count made into one channel of 16-bit samples at another
// rate, with libswresample.
//
// Gives: a converter made for one input rate and channel count, fed interleaved float
// chunks and drained at the end; it says how many samples a chunk may give at most.
// Leaves out: changing rates on the way, other sample formats, and more than one output
// channel.
#include <cstdint>
#include <memory>

namespace plat::swresample {

class SoundResampler {
  public:
    // Nothing when libswresample cannot make that conversion.
    static std::unique_ptr<SoundResampler> make(int inputRate, int inputChannels, int outputRate);
    ~SoundResampler();
    SoundResampler(const SoundResampler&) = delete;
    SoundResampler& operator=(const SoundResampler&) = delete;

    // The most samples converting `frames` input frames can give, with what is held back.
    int mostSamplesFor(int frames) const;
    // Converts `frames` interleaved frames of `input` into at most `capacity` samples at
    // `output`; with no frames, hands out what it still holds. The samples made, or -1.
    int convert(const float* input, int frames, int16_t* output, int capacity);

  private:
    struct Context;
    explicit SoundResampler(Context* context);
    Context* context_;
};

} // namespace plat::swresample
