#include "audio/AQPlayerFile.h"

#include "audio/AQPlayer.h"
#include "audio/SoundFileCache.h"
#include "platform/audio/CAXException.h"

#include <algorithm>

using plat::CAXException;
using plat::throwIfAudioError;

std::shared_ptr<AQPlayerFile> AQPlayerFile::initWithPath(const std::string& path) {
    return std::make_shared<AQPlayerFile>(path);
}

AQPlayerFile::AQPlayerFile(const std::string& path) {
    openFilePath(path);
}

AQPlayerFile::~AQPlayerFile() {
    closeFile();
}

void AQPlayerFile::openFilePath(const std::string& path) {
    mFilePath = path;
    mIsLooping = false;
    try {
        if (path.empty()) throw CAXException("can't parse file path", plat::kAudioParamError);
        throwIfAudioError(SoundFileCache::shared().open(path, mAudioFile), "can't open file");
        throwIfAudioError(mAudioFile->getDataFormat(mDataFormat), "couldn't get file's data format");
        // Its packets must fit the player's buffers sample for sample.
        if (!AQPlayer::IsPlayableFormat(mDataFormat))
            throw CAXException("can't open file", plat::kAudioFormatUnsupportedError);
    } catch (const CAXException&) {
        // A sound that cannot be played is over before it starts.
        mAudioFile.reset();
        closeFile();
    }
}

uint32_t AQPlayerFile::readSamples(int16_t* buffer, uint32_t packetsToRead) {
    if (mIsDone) return 0;
    if (!mAudioFile) {
        closeFile();
        return 0;
    }
    uint32_t mixed = 0;
    while (mixed < packetsToRead) {
        int16_t samples[kMaxPacketsPerRead];
        uint32_t packets = std::min(packetsToRead - mixed, kMaxPacketsPerRead);
        if (mAudioFile->readPackets(mCurrentPacket, packets, samples) != plat::kAudioNoError) packets = 0;
        if (packets == 0) break;
        mCurrentPacket += packets;
        mixTwoBuffers(buffer + mixed, samples, static_cast<int>(packets));
        mixed += packets;
    }
    // Over when a read finds nothing more (or fails).
    if (mixed == 0) closeFile();
    return mixed;
}

// The decoded file stays with the sound until it goes: other sounds may share it.
void AQPlayerFile::closeFile() {
    mIsDone = true;
}

void AQPlayerFile::mixTwoBuffers(int16_t* into, const int16_t* from, int size) {
    for (int i = 0; i < size; ++i)
        into[i] = mixAudioSamples(into[i], from[i]);
}
