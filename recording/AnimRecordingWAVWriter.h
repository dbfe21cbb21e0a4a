#pragma once
// The take's sound as a WAVE file: 16-bit linear PCM at the format's sample rate, in one
// channel or in two (each sample written to both). Made in memory and replaces an existing
// file whole (AnimRecordingExportFiles::writeAtomically), not flushed to the disk: the
// export makes it again.
#include <cstdint>
#include <optional>
#include <string>

namespace plat {
struct CAStreamBasicDescription;
}

class AnimRecordingWAVWriter {
  public:
    // Nothing on success, else what went wrong as the system put it, with the file
    // ("Cannot write <path>: File too large").
    static std::optional<std::string> write(const std::string& path,
                                            const plat::CAStreamBasicDescription& format, uint32_t channels,
                                            const int16_t* samples, int32_t frames);
};
