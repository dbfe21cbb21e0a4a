#pragma once
// The take's sound: what the loudspeaker played, 11025 Hz mono 16-bit samples, and the
// position where the next played sound goes (after the stop, the take's length). The
// buffer holds 584325 samples (53 s); two are allocated once and reused by every take:
// the take's, and a cleared spare that the next start swaps in.
//
// Between takes it collects the sound that plays from position 0, remembering when that
// sound began, so that a take can begin with the sound already playing.
//
// Threads: the output queue's thread appends what it plays and reads a replay back; the
// thread that starts an output queue moves the position; the main thread starts and ends
// takes and copies the transformed voice in. One recursive lock guards the position and
// the contents; hold() keeps it across several steps of the take. The rule that keeps
// the audio thread's append short: whoever holds the lock only reads the clock and
// copies or zeroes samples of the buffer (at most its length); it never allocates, never
// does I/O, never takes another lock and never waits for another thread. The append
// itself copies once and never allocates. Reading a replay takes no lock: it runs only
// on an ended take, when nothing appends.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class SoundProcessing;

class AnimRecordingAudioBuffer {
  public:
    static constexpr int32_t kCapacity = 584325; // 53 s

    AnimRecordingAudioBuffer();
    AnimRecordingAudioBuffer(const AnimRecordingAudioBuffer&) = delete;
    AnimRecordingAudioBuffer& operator=(const AnimRecordingAudioBuffer&) = delete;

    [[nodiscard]] std::unique_lock<std::recursive_mutex> hold() const {
        return std::unique_lock<std::recursive_mutex>(mLock);
    }

    // Appends at the position what fits; returns the samples stored. Outside a take
    // (`recording` false) the first append notes when the collected sound began.
    int32_t append(const int16_t* samples, int32_t count, bool recording);
    // Copies up to `count` samples from `startIndex`; 0 at or past the position.
    uint32_t read(int16_t* destination, uint32_t startIndex, uint32_t count) const;

    int32_t position() const { return mPosition.load(); }
    const int16_t* samples() const { return mBuffer.load(); }
    // The position becomes `index`, kept inside the buffer.
    void setPosition(int32_t index);
    // The same, and sound queued after the new position (up to the old one) is zeroed.
    void moveTo(int32_t index);
    // Collecting starts again from position 0, with no sound noted as collected.
    void restartCollecting();

    // Sound collected since the last restart, outside a take, and when it began.
    bool didAddSoundWhileNotRecording() const { return mDidAddSoundWhileNotRecording.load(); }
    double preRecordingSoundStartTime() const { return mPreRecSoundStartTime; }

    // A take starts at `now`: the cleared spare becomes the take's buffer, with the part of
    // the collected sound that plays from `now` on at its front (all of it with
    // `keepAllCollected`), and the position after it. The old buffer becomes the spare;
    // clearSpare() clears it outside the lock before the next start.
    void startTake(double now, bool keepAllCollected);
    void clearSpare();

    // Has `processing` write its transformed voice from sample `index` on, up to the
    // buffer's end; the samples written (0 for an index outside the buffer). The position
    // stays.
    int32_t copyVoiceAt(int32_t index, const SoundProcessing& processing);

  private:
    void zero(int32_t from, int32_t to);

    mutable std::recursive_mutex mLock;
    const std::unique_ptr<int16_t[]> mBuffers[2];
    std::atomic<int16_t*> mBuffer;
    int16_t* mSpare;
    std::atomic<int32_t> mPosition{0};
    std::atomic<bool> mDidAddSoundWhileNotRecording{false};
    double mPreRecSoundStartTime = 0.0;
};
