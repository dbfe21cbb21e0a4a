#pragma once
// The microphone: an input queue in the recording format whose every 0.1 s buffer goes
// to the speech processor it owns. It writes no file; the name given to StartRecord is
// only kept.
//
// The gate (mInputGate) silences the microphone while the loudspeaker plays and drops
// the first buffers after it stops. When the speech processor reports the end of an
// utterance, the next buffer flushes it, once, and raises mProcessingFlushed for the main
// screen to poll.
//
// A buffer the queue will not take back would leave it with fewer and at last none while
// it still looks running, so the recorder stops itself at the first such failure.
//
// Threads: StartRecord and StopRecord on the main thread; the input callback on the
// queue's thread, holding the talk-level receiver's lock for the whole buffer. The public
// flags are shared with the main screen and the player.
#include "audio/fft/InputGate.h"
#include "audio/fft/SoundProcessing.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/CAStreamBasicDescription.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class AQRecorder {
  public:
    static constexpr unsigned kProcessingCapacity = 165375; // 15 s at 11025 Hz
    static constexpr unsigned kProcessingChunk = 2048;
    static constexpr int kNumberRecordBuffers = 3;
    static constexpr double kBufferDurationSeconds = 0.1;

    AQRecorder();
    ~AQRecorder();
    AQRecorder(const AQRecorder&) = delete;
    AQRecorder& operator=(const AQRecorder&) = delete;

    // Linear PCM, 11025 Hz, mono, 16-bit signed packed: used for capture, for playing the
    // voice and a take, and for the take's WAV file.
    static plat::CAStreamBasicDescription GetRecordingAudioFormat();

    // Starts listening. Failures are printed ("Error: <operation> (<status>)\n") to
    // standard error and leave the recorder stopped.
    void StartRecord(const std::string& fileName);
    // Stops listening and lets the queue go; a failure to stop is printed likewise.
    void StopRecord();

    const std::string& FileName() const { return mFileName; }

    // The finished utterance has been flushed and can be played. Cleared by StartRecord
    // and by the main screen.
    std::atomic<bool> mProcessingFlushed{false};
    const std::unique_ptr<SoundProcessing> mSoundProcessing;
    // The mute flag and the count of buffers still to drop.
    InputGate mInputGate;
    // The format the queue reports (main thread).
    plat::CAStreamBasicDescription mRecordFormat;
    // Set just before the queue starts, cleared first thing at a stop.
    std::atomic<bool> mIsRunning{false};
    // The queue refused a buffer back, so the recorder stopped itself (the error line was
    // printed); the main screen listens again. Cleared by StartRecord.
    std::atomic<bool> mStoppedOnError{false};

  private:
    void MyInputBufferHandler(plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer, uint32_t packets);
    uint32_t ComputeRecordBufferSize(const plat::CAStreamBasicDescription& format, double seconds);
    void SetupAudioFormat(uint32_t formatID);
    void CopyEncoderCookieToFile();

    std::string mFileName;
    std::unique_ptr<plat::AudioQueue> mQueue;
    plat::AudioQueueBuffer* mBuffers[kNumberRecordBuffers] = {};
    int64_t mRecordPacket = 0; // zeroed at start; no file, so never advanced
};
