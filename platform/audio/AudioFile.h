#pragma once
// Sound files for reading: the sound effects and sources the player mixes.
//
// Gives: opening any file libsndfile reads, its format, its length in packets, and
// reading packets from any position. The whole file is decoded when it is opened, so a
// read is a copy: no file access, locking or allocation, safe on an audio thread and
// from several threads at once. Packets are frames of interleaved 16-bit signed samples
// at the file's own rate and channel count; the data format says so, whatever the
// file's encoding on disk. Leaves out: writing, compressed packets, magic cookies,
// channel layouts, metadata and files longer than about twelve minutes.
#include "platform/audio/AudioStatus.h"
#include "platform/audio/CAStreamBasicDescription.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class AudioFile {
  public:
    // On failure `file` stays empty and `reason` (when given) says why.
    static OSStatus openForReading(const std::string& path, std::unique_ptr<AudioFile>& file,
                                   std::string* reason = nullptr);

    OSStatus getDataFormat(CAStreamBasicDescription& format) const;
    OSStatus getMaximumPacketSize(uint32_t& bytes) const;
    OSStatus getPacketCount(int64_t& packets) const;
    // Copies up to ioNumPackets packets from startPacket into `buffer` and sets
    // ioNumPackets (and *ioNumBytes) to what was copied: 0 at or past the end.
    OSStatus readPackets(int64_t startPacket, uint32_t& ioNumPackets, void* buffer,
                         uint32_t* ioNumBytes = nullptr) const;
    // Further reads fail with kAudioFileNotOpenError. Must not race with a read.
    OSStatus close();

    const std::string& path() const { return path_; }

  private:
    AudioFile(std::string path, CAStreamBasicDescription format, std::vector<int16_t> samples)
        : path_(std::move(path)), format_(format), samples_(std::move(samples)) {}

    const std::string path_;
    const CAStreamBasicDescription format_;
    const std::vector<int16_t> samples_;
    std::atomic<bool> closed_{false};
};

} // namespace plat
