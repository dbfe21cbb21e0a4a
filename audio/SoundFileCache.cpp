#include "audio/SoundFileCache.h"

#include <filesystem>
#include <system_error>

SoundFileCache& SoundFileCache::shared() {
    static SoundFileCache cache;
    return cache;
}

bool SoundFileCache::stampOf(const std::string& path, Stamp& stamp) {
    std::error_code error;
    stamp.size = std::filesystem::file_size(path, error);
    if (error) return false;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error) return false;
    stamp.modified = modified.time_since_epoch().count();
    return true;
}

size_t SoundFileCache::decodedBytes(const plat::AudioFile& file) {
    int64_t packets = 0;
    plat::CAStreamBasicDescription format;
    if (file.getPacketCount(packets) != plat::kAudioNoError ||
        file.getDataFormat(format) != plat::kAudioNoError)
        return 0;
    return static_cast<size_t>(packets) * format.mBytesPerPacket;
}

plat::OSStatus SoundFileCache::open(const std::string& path, std::shared_ptr<const plat::AudioFile>& file) {
    file.reset();
    Stamp stamp;
    const bool stamped = stampOf(path, stamp);
    if (stamped) {
        std::lock_guard lock(mMutex);
        if (auto kept = mEntries.find(path); kept != mEntries.end() && kept->second.stamp == stamp) {
            kept->second.lastUse = ++mUses;
            file = kept->second.file;
            return plat::kAudioNoError;
        }
    }
    // Decoded outside the lock: another caller may open something else meanwhile.
    std::unique_ptr<plat::AudioFile> decoded;
    const plat::OSStatus status = plat::AudioFile::openForReading(path, decoded);
    if (status != plat::kAudioNoError) return status;
    file = std::move(decoded);
    const size_t bytes = decodedBytes(*file);
    if (stamped && bytes <= kLargestKeptBytes) {
        std::lock_guard lock(mMutex);
        keep(path, Entry{file, stamp, bytes, ++mUses});
    }
    return plat::kAudioNoError;
}

void SoundFileCache::keep(const std::string& path, Entry entry) {
    if (auto old = mEntries.find(path); old != mEntries.end()) {
        mKeptBytes -= old->second.bytes;
        mEntries.erase(old);
    }
    while (!mEntries.empty() && mKeptBytes + entry.bytes > kKeptBytes) {
        auto oldest = mEntries.begin();
        for (auto e = mEntries.begin(); e != mEntries.end(); ++e)
            if (e->second.lastUse < oldest->second.lastUse) oldest = e;
        mKeptBytes -= oldest->second.bytes;
        mEntries.erase(oldest);
    }
    mKeptBytes += entry.bytes;
    mEntries.emplace(path, std::move(entry));
}

void SoundFileCache::clear() {
    std::lock_guard lock(mMutex);
    mEntries.clear();
    mKeptBytes = 0;
}

size_t SoundFileCache::keptBytes() const {
    std::lock_guard lock(mMutex);
    return mKeptBytes;
}
