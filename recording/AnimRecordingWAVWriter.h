#pragma once
// The take's sound as a WAVE file: 16-bit linear PCM at the format's sample rate, in one
// channel or in two (each sample written to both). Replaces an existing file whole
// (plat::FileReplacement), not flushed to the disk: the export makes it again. Throws
// plat::CAXException ("AudioFileCreateWithURL failed" when the file cannot be made,
// "AudioFileWrite failed" when the samples cannot be written) with the status.
#include <cstdint>
#include <string>

namespace plat {
struct CAStreamBasicDescription;
}

class AnimRecordingWAVWriter {
  public:
    static void write(const std::string& path, const plat::CAStreamBasicDescription& format,
                      uint32_t channels, const int16_t* samples, int32_t frames);
};
