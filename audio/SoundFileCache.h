#pragma once
// Decoded sound files, kept and shared: a character's sound is decoded the first time it
// plays and read from memory every time after, by every player that mixes it.
//
// Memory: a file of more than kLargestKeptBytes decoded is decoded for its caller alone;
// the kept ones together stay within kKeptBytes, the one unused longest going first.
// clear() lets every kept file go (a memory warning). A sound that still plays holds
// its decoded file, so nothing it reads goes away under it. A file changed on disk (its
// size or modification time) is decoded anew.
//
// Threads: open and clear from any thread (the main thread in the program); the decoded
// files are read-only, so the output queue's thread reads them without a lock.
#include "platform/audio/AudioFile.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class SoundFileCache {
  public:
    static constexpr size_t kKeptBytes = 8u << 20;
    static constexpr size_t kLargestKeptBytes = 1u << 20;

    static SoundFileCache& shared();

    // The decoded file at `path`; on failure `file` is empty and the status says why (as
    // plat::AudioFile::openForReading).
    plat::OSStatus open(const std::string& path, std::shared_ptr<const plat::AudioFile>& file);
    void clear();
    size_t keptBytes() const;

  private:
    struct Stamp {
        uintmax_t size = 0;
        int64_t modified = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    struct Entry {
        std::shared_ptr<const plat::AudioFile> file;
        Stamp stamp;
        size_t bytes = 0;
        uint64_t lastUse = 0;
    };
    static bool stampOf(const std::string& path, Stamp& stamp);
    static size_t decodedBytes(const plat::AudioFile& file);
    // With mMutex held.
    void keep(const std::string& path, Entry entry);

    mutable std::mutex mMutex;
    std::map<std::string, Entry> mEntries;
    size_t mKeptBytes = 0;
    uint64_t mUses = 0;
};
