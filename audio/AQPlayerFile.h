#pragma once
// One sound effect mixed into the player's output: a character's sound, read from its
// file buffer by buffer and added on top of whatever else plays.
//
// Only 16-bit mono linear PCM at the queues' rate (11025 Hz) can be mixed: a file of
// another format counts as one that cannot be opened. A sound that cannot be opened or
// read is over at once (isDone), so the player drops it instead of playing silence.
//
// The decoded file comes from SoundFileCache, shared with every other sound of the same
// file; each sound keeps its own read position and holds the file until it goes.
//
// Threads: made and released on the main thread; read on the output queue's thread while
// the player holds it in its list (the mixer's lock keeps the two apart).
#include "platform/audio/AudioFile.h"
#include "platform/audio/CAStreamBasicDescription.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class AQPlayerFile {
  public:
    // The temporary buffer readSamples mixes from, on the stack.
    static constexpr uint32_t kMaxPacketsPerRead = 1024;

    // A sound with its file opened (or done, when it cannot be).
    static std::shared_ptr<AQPlayerFile> initWithPath(const std::string& path);
    explicit AQPlayerFile(const std::string& path);
    ~AQPlayerFile();
    AQPlayerFile(const AQPlayerFile&) = delete;
    AQPlayerFile& operator=(const AQPlayerFile&) = delete;

    // Reads the next `packetsToRead` samples and mixes them into `buffer`; returns how
    // many it mixed, 0 once the sound is over.
    uint32_t readSamples(int16_t* buffer, uint32_t packetsToRead);
    bool isDone() const { return mIsDone.load(); }
    // Ends the sound. Not while the player may be reading it.
    void closeFile();
    // The decoded file, shared with the other sounds of the same file; empty when it
    // could not be opened.
    const std::shared_ptr<const plat::AudioFile>& audioFile() const { return mAudioFile; }

    // into[i] = mixAudioSamples(into[i], from[i]) for i < size.
    static void mixTwoBuffers(int16_t* into, const int16_t* from, int size);
    // Adds two samples the way loudness adds: a + b - a b on the range -1..1, truncated
    // and saturated. Mixing into silence leaves a sample as it is.
    static int16_t mixAudioSamples(int16_t x, int16_t y) {
        const float a = x / 32768.0f;
        const float b = y / 32768.0f;
        const float r = std::clamp(a + b - a * b, -1.0f, 1.0f);
        // The conversion truncates toward zero; only +1.0 lies outside the 16-bit range.
        return static_cast<int16_t>(std::min(static_cast<int32_t>(r * 32768.0f), 32767));
    }

    const std::string& filePath() const { return mFilePath; }
    const plat::CAStreamBasicDescription& dataFormat() const { return mDataFormat; }

  private:
    void openFilePath(const std::string& path);

    std::shared_ptr<const plat::AudioFile> mAudioFile;
    std::string mFilePath;
    plat::CAStreamBasicDescription mDataFormat;
    int64_t mCurrentPacket = 0;
    std::atomic<bool> mIsDone{false};
    bool mIsLooping = false;
};
