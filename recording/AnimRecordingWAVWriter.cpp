#include "recording/AnimRecordingWAVWriter.h"

#include "platform/audio/CAStreamBasicDescription.h"
#include "recording/AnimRecordingExportFiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

std::optional<std::string> AnimRecordingWAVWriter::write(const std::string& path,
                                                         const plat::CAStreamBasicDescription& format,
                                                         uint32_t channels, const int16_t* samples,
                                                         int32_t frames) {
    const uint32_t rate = uint32_t(std::lround(format.mSampleRate));
    frames = std::max(0, frames);
    const uint32_t dataBytes = uint32_t(frames) * channels * 2;
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    putLittleEndian(bytes, 36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittleEndian(bytes, 16, 4);
    putLittleEndian(bytes, 1, 2); // PCM
    putLittleEndian(bytes, channels, 2);
    putLittleEndian(bytes, rate, 4);
    putLittleEndian(bytes, rate * channels * 2, 4);
    putLittleEndian(bytes, channels * 2, 2);
    putLittleEndian(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    putLittleEndian(bytes, dataBytes, 4);
    for (int32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            putLittleEndian(bytes, uint16_t(samples[i]), 2);

    // Remade at every export, and replaced whole: a process killed while it writes leaves
    // no part of the voice behind.
    return AnimRecordingExportFiles::writeAtomically(path, bytes, plat::Durability::Scratch);
}
