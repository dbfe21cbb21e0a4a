#pragma once
// The virtual microphone's sound file, read as the device's timeline reaches it.
//
// Gives: the file's frames converted to the device's 11025 Hz mono 16-bit, streamed in
// chunks (read, mixed down and resampled by the swresample backend a few thousand frames
// at a time), so memory stays the same whatever the file's length. Frames are asked for in
// timeline order; frames the device skips (while nothing listens) are read and dropped.
// Files the microphone cannot be are refused at open with a reason: sample rates outside
// kLowestMicrophoneRate..kHighestMicrophoneRate, more than kMostMicrophoneChannels
// channels, or longer than kLongestMicrophoneSeconds.
// Leaves out: going back on the timeline, seeking, and a file that changes while read.
#include "platform/audio/AudioStatus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

inline constexpr int kLowestMicrophoneRate = 8000;
inline constexpr int kHighestMicrophoneRate = 192000;
inline constexpr int kMostMicrophoneChannels = 8;
inline constexpr double kLongestMicrophoneSeconds = 3600.0;

class MicrophoneFile {
  public:
    // On failure `file` stays empty and `reason` says why (without the file's name).
    static OSStatus open(const std::string& path, std::unique_ptr<MicrophoneFile>& file, std::string& reason);
    ~MicrophoneFile();
    MicrophoneFile(const MicrophoneFile&) = delete;
    MicrophoneFile& operator=(const MicrophoneFile&) = delete;

    // Copies the frames of the timeline from `firstFrame` on into `out` and returns how
    // many there were: fewer than `count` once the file has ended (or a read failed).
    // `firstFrame` must not go back before the end of the previous read.
    uint32_t read(int64_t firstFrame, int16_t* out, uint32_t count);

    struct Impl;

  private:
    explicit MicrophoneFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace plat
