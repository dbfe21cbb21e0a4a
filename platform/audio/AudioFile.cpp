#include "platform/audio/AudioFile.h"

#include "platform/audio/SoundFile.h"

#include <algorithm>
#include <cstring>

namespace plat {

OSStatus AudioFile::openForReading(const std::string& path, std::unique_ptr<AudioFile>& file,
                                   std::string* reason) {
    file.reset();
    DecodedSound sound;
    std::string why;
    const OSStatus status = decodeSoundFile(path, sound, why);
    if (status != kAudioNoError) {
        if (reason) *reason = why;
        return status;
    }
    std::vector<int16_t> samples(sound.samples.size());
    std::transform(sound.samples.begin(), sound.samples.end(), samples.begin(), floatToInt16);
    const auto format =
        CAStreamBasicDescription::linearPCM16(sound.sampleRate, static_cast<uint32_t>(sound.channels));
    file.reset(new AudioFile(path, format, std::move(samples)));
    return kAudioNoError;
}

OSStatus AudioFile::getDataFormat(CAStreamBasicDescription& format) const {
    if (closed_) return kAudioFileNotOpenError;
    format = format_;
    return kAudioNoError;
}

OSStatus AudioFile::getMaximumPacketSize(uint32_t& bytes) const {
    if (closed_) return kAudioFileNotOpenError;
    bytes = format_.mBytesPerPacket;
    return kAudioNoError;
}

OSStatus AudioFile::getPacketCount(int64_t& packets) const {
    if (closed_) return kAudioFileNotOpenError;
    packets = static_cast<int64_t>(samples_.size() / format_.mChannelsPerFrame);
    return kAudioNoError;
}

OSStatus AudioFile::readPackets(int64_t startPacket, uint32_t& ioNumPackets, void* buffer,
                                uint32_t* ioNumBytes) const {
    if (closed_) return kAudioFileNotOpenError;
    if (startPacket < 0 || (!buffer && ioNumPackets > 0)) return kAudioParamError;
    const auto channels = static_cast<int64_t>(format_.mChannelsPerFrame);
    const int64_t total = static_cast<int64_t>(samples_.size()) / channels;
    const int64_t count = std::clamp<int64_t>(total - startPacket, 0, ioNumPackets);
    if (count > 0)
        std::memcpy(buffer, samples_.data() + startPacket * channels,
                    static_cast<size_t>(count * channels) * sizeof(int16_t));
    ioNumPackets = static_cast<uint32_t>(count);
    if (ioNumBytes) *ioNumBytes = ioNumPackets * format_.mBytesPerPacket;
    return kAudioNoError;
}

OSStatus AudioFile::close() {
    if (closed_.exchange(true)) return kAudioFileNotOpenError;
    return kAudioNoError;
}

} // namespace plat
