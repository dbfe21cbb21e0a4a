#include "audio/SoundFileSource.h"

#include "audio/AQPlayer.h"
#include "audio/SoundFileCache.h"
#include "platform/audio/CAXException.h"

#include <cstdio>

using plat::CAStreamBasicDescription;
using plat::CAXException;
using plat::throwIfAudioError;

std::unique_ptr<SoundFileSource> SoundFileSource::open(const std::string& path) {
    std::shared_ptr<const plat::AudioFile> file;
    throwIfAudioError(SoundFileCache::shared().open(path, file), "can't open file");
    CAStreamBasicDescription format;
    throwIfAudioError(file->getDataFormat(format), "couldn't get file's data format");
    // Any other format would not fit the buffers packet for packet.
    if (!AQPlayer::IsPlayableFormat(format))
        throw CAXException("can't open file", plat::kAudioFormatUnsupportedError);
    uint32_t maxPacketSize = 0;
    throwIfAudioError(file->getMaximumPacketSize(maxPacketSize), "couldn't get file's max packet size");
    return std::unique_ptr<SoundFileSource>(new SoundFileSource(std::move(file), format));
}

uint32_t SoundFileSource::read(int16_t* samples, int64_t position, uint32_t packets) {
    const plat::OSStatus status = mFile->readPackets(position, packets, samples);
    if (status == plat::kAudioNoError) return packets;
    std::fprintf(stderr, "AudioFileReadPackets failed: %d\n", static_cast<int>(status));
    return 0; // nothing was read: the source has ended
}
