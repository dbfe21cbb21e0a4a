// A sound file as the headless run's microphone reads it (opened, checked against what a
// microphone gives, streamed and converted to 11025 Hz mono) and as the player's sound
// files read it (decoded whole). Any bytes are either read within bounds or refused with
// a status.
#include "platform/audio/AudioFile.h"
#include "platform/audio/backends/virtual/MicrophoneFile.h"
#include "tests/fuzz/ScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzsupport::scratchPath(".wav");
    if (!fuzzsupport::writeScratch(path, data, size)) return 0;

    std::unique_ptr<plat::MicrophoneFile> microphone;
    std::string reason;
    if (plat::MicrophoneFile::open(path, microphone, reason) == plat::kAudioNoError) {
        int16_t block[512];
        // A minute of the device's timeline at most, skipping ahead now and then as the
        // device does while nothing listens.
        int64_t frame = 0;
        for (int i = 0; i < 1300 && frame < 11025 * 60; ++i) {
            if (microphone->read(frame, block, 512) < 512) break;
            frame += i % 7 == 0 ? 4096 : 512;
        }
    }

    std::unique_ptr<plat::AudioFile> file;
    if (plat::AudioFile::openForReading(path, file) == plat::kAudioNoError) {
        int64_t packets = 0;
        file->getPacketCount(packets);
        plat::CAStreamBasicDescription format;
        file->getDataFormat(format);
        std::vector<int16_t> buffer(256 * size_t{format.mChannelsPerFrame});
        uint32_t count = 256;
        file->readPackets(packets / 2, count, buffer.data());
    }
    return 0;
}
