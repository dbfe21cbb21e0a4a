// The take's CAF file read back as the export's conversion reads it: the packet table's
// trim and the decoder that applies it. Any bytes either decode within the file or are
// refused with a ConvertError.
#include "audio/ConvertAudio/AudioFileDecoder.h"
#include "audio/ConvertAudio/CafFile.h"
#include "audio/ConvertAudio/ConvertError.h"
#include "tests/fuzz/ScratchFile.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    const std::string& path = fuzzsupport::scratchPath(".caf");
    if (!fuzzsupport::writeScratch(path, data, size)) return 0;
    try {
        (void)convertaudio::readCafPacketTrim(path);
    } catch (const convertaudio::ConvertError&) {
    }
    try {
        convertaudio::AudioFileDecoder decoder(path);
        std::vector<float> frames;
        // Bounded, so that a tiny input that decodes to hours cannot stall the run.
        size_t total = 0;
        while (total < (size_t{1} << 22) && decoder.read(frames))
            total += frames.size();
    } catch (const convertaudio::ConvertError&) {
    }
    return 0;
}
