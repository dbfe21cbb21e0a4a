#pragma once
// Reads a whole sound file (any format libsndfile reads) into memory as float samples.
// Shared by the audio files and the virtual microphone.
#include "platform/audio/AudioStatus.h"

#include <string>
#include <vector>

namespace plat::sndfile {

struct DecodedSound {
    double sampleRate = 0.0;
    int channels = 0;
    std::vector<float> samples; // interleaved, -1..1
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Longest file read, in samples over all channels (about 12 minutes of 44.1 kHz stereo).
inline constexpr size_t kLargestSoundFileSamples = size_t{64} << 20;

// On failure returns the status (-43 missing, -54 not readable, 'typ?' not a sound file,
// 'dta?' corrupt or too long, 'fmt?' unsupported encoding) and sets `reason` to a short
// explanation; `sound` is then left empty.
OSStatus decodeSoundFile(const std::string& path, DecodedSound& sound, std::string& reason);

// -1..1 to 16-bit, rounded and clamped (exact for samples that came from 16-bit files).
int16_t floatToInt16(float sample);

} // namespace plat::sndfile
