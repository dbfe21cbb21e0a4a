#pragma once
// The loudspeaker: one output queue fed from one source at a time (the speech
// processor's chorus, a take's recorded audio, a sound file, or nothing: a PlayerSource)
// with any number of sound effects (AQPlayerFile) mixed on top by its SoundMixer. Every
// buffer it plays is also handed to the installed PlayedAudioRecorder (the take), so that
// a take records what was heard.
//
// Starting it mutes the bound recorder's microphone and drops the utterance being heard;
// when the queue stops, the microphone comes back after two more dropped buffers. The
// queue's start and stop are posted as "playbackQueueStarted" (object: the time, from
// plat::now()) and "playbackQueueStopped", on the output queue's thread.
//
// Failures of the audio engine never escape: the creators and AddFile print the error
// line ("Error: <operation> (<status>)\n") and leave the player idle; a start that fails
// leaves it done, with the microphone coming back as after a stop.
//
// Threads: the operations on the main thread; the buffer callback and the running-state
// listener on the queue's thread. mIsRunning, mStartRequested and mIsDone are polled
// without locks. One lock keeps the buffers in order: filling, handing to the take and
// queueing one buffer (callback or priming) is never interleaved with another. The
// mixer's own lock guards the mixed sounds and is released before a buffer goes to the
// take, whose lock is taken last. No queue is created, stopped or disposed while either
// lock is held.
#include "audio/AQPlayerFile.h"
#include "audio/PlayerSource.h"
#include "audio/SoundMixer.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/CAStreamBasicDescription.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AQRecorder;
class PlayedAudioRecorder;
class SoundProcessing;

inline constexpr const char* kPlaybackQueueStartedNotification = "playbackQueueStarted";
inline constexpr const char* kPlaybackQueueStoppedNotification = "playbackQueueStopped";
inline constexpr const char* kPlaybackQueueResumedNotification = "playbackQueueResumed";

class AQPlayer {
  public:
    static constexpr int kNumberBuffers = 3;
    static constexpr uint32_t kBufferByteSize = 2048;
    static constexpr uint32_t kPacketsPerBuffer = kBufferByteSize / 2;
    static constexpr int kFadeLength = 11025;
    // Buffers the microphone drops after the queue stops, the last one included (it
    // reopens the gate and is processed).
    static constexpr int kBuffersToSkipAfterStop = 3;

    AQPlayer();
    ~AQPlayer();
    AQPlayer(const AQPlayer&) = delete;
    AQPlayer& operator=(const AQPlayer&) = delete;

    // Sources and sounds must be 16-bit mono linear PCM at the queues' rate.
    static bool IsPlayableFormat(const plat::CAStreamBasicDescription& format);

    // The format of the next queue.
    void SetDataFormat(const plat::CAStreamBasicDescription& format) { mDataFormat = format; }
    // A new queue with the chorus of `processing` as its source (none: silence plus the
    // mixed sounds).
    void CreateQueueForSoundProcessingBuffer(SoundProcessing* processing,
                                             const plat::CAStreamBasicDescription& format);
    // A new queue with a take's recorded audio as its source.
    void CreateQueueForAnimRecordingBuffer(const PlayedAudioRecorder* recording,
                                           const plat::CAStreamBasicDescription& format);
    // A new queue with a sound file as its source.
    void CreateQueueForFile(const std::string& path);

    // Primes the buffers and starts the queue (from the source's start unless resuming).
    plat::OSStatus StartQueue(bool resume);
    // Stops at once and lets go of every mixed sound.
    plat::OSStatus StopQueue();
    plat::OSStatus PauseQueue();
    void SetQueueVolume(float volume);
    // Lets the queue go (and the file source, when asked) with every mixed sound.
    void DisposeQueue(bool disposeFile);
    // Started and not yet stopped: the start is pending or the queue runs.
    bool WasQueueStarted() const { return mStartRequested || mIsRunning; }

    // Mixes a sound into the output. The first sound replaces the current source (a voice
    // or take playing is cut off) by silence and starts the queue; later ones join it.
    void AddFile(std::shared_ptr<AQPlayerFile> sound);
    // Stops mixing the sound; the queue stops when the last one goes.
    void RemoveFile(const std::shared_ptr<AQPlayerFile>& sound);
    size_t MixedFileCount() const;
    void ClearFadeoutBuff();

    // The recorder whose microphone is muted while the player plays; not owned.
    AQRecorder* mRecorder = nullptr;
    // The queue was started and has not reported running yet.
    std::atomic<bool> mStartRequested{false};
    // The queue's running state as last reported (1 running).
    std::atomic<uint32_t> mIsRunning{0};
    // The source ran out; the callback fills nothing more.
    std::atomic<bool> mIsDone{false};
    // A looped section of a file source; never used here, always false.
    std::atomic<bool> mLoopSectionActive{false};
    // Restart the source when it runs out; always false here.
    bool mIsLooping = false;

    const plat::CAStreamBasicDescription& DataFormat() const { return mDataFormat; }
    bool HasQueue() const { return mQueue != nullptr; }

  private:
    friend class AQPlayerProbe; // the benchmark's way to the mixed sounds and the filling

    struct Buffer {
        plat::AudioQueueBuffer* buffer = nullptr;
        bool inQueue = false; // enqueued and not yet handed back
    };

    void SetupNewQueue();
    void CleanUpPrevQueue();
    // Runs a creator, printing a failure and leaving the player idle.
    template <typename Create> void CreateGuarded(Create create);
    void EndFailedStart();

    void AQBufferCallback(plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer);
    // With mFillLock held: fills the slot's buffer, hands it to the take and enqueues it,
    // or ends the playing.
    void FillAndEnqueue(plat::AudioQueue& queue, Buffer& slot);
    // With mFillLock held: fills `samples` from the source and the mixed sounds; the packets.
    uint32_t FillBuffer(int16_t* samples);
    void IsRunningProc(plat::AudioQueue& queue, bool running);
    void ReturnAllBuffers();

    mutable std::mutex mFillLock; // filling, mCurrentPacket and mBuffers' inQueue
    SoundMixer mMixer;
    std::unique_ptr<PlayerSource> mSource; // never null; replaced only while no queue runs

    std::vector<int16_t> mFadeBuffer;
    std::unique_ptr<plat::AudioQueue> mQueue;
    Buffer mBuffers[kNumberBuffers];
    plat::CAStreamBasicDescription mDataFormat;
    bool mIsInitialized = false;
    uint32_t mNumPacketsToRead = 0;
    int64_t mCurrentPacket = 0; // under mFillLock
};
