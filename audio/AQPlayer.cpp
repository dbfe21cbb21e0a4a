#include "audio/AQPlayer.h"

#include "audio/AQRecorder.h"
#include "audio/ChorusSource.h"
#include "audio/PlayedAudioRecorder.h"
#include "audio/SilenceSource.h"
#include "audio/SoundFileSource.h"
#include "audio/TakeBufferSource.h"
#include "audio/fft/SoundProcessing.h"
#include "platform/audio/CAXException.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::CAStreamBasicDescription;
using plat::CAXException;
using plat::OSStatus;
using plat::throwIfAudioError;

AQPlayer::AQPlayer() : mSource(std::make_unique<SilenceSource>()), mFadeBuffer(kFadeLength, 0) {}

AQPlayer::~AQPlayer() {
    DisposeQueue(true);
}

bool AQPlayer::IsPlayableFormat(const CAStreamBasicDescription& format) {
    return format.isLinearPCM16() && format.mChannelsPerFrame == 1 &&
           format.mSampleRate == plat::kDeviceSampleRate;
}

template <typename Create> void AQPlayer::CreateGuarded(Create create) {
    try {
        create();
        return;
    } catch (const CAXException& e) {
        std::fputs(e.errorLine().c_str(), stderr);
    } catch (...) {
        std::fputs("An unknown error occurred\n", stderr);
    }
    // Nothing half made stays behind: no queue, no source.
    CleanUpPrevQueue();
}

void AQPlayer::CreateQueueForSoundProcessingBuffer(SoundProcessing* processing,
                                                   const CAStreamBasicDescription& format) {
    CreateGuarded([&] {
        CleanUpPrevQueue();
        if (processing) mSource = std::make_unique<ChorusSource>(*processing);
        mDataFormat = format;
        SetupNewQueue();
    });
}

void AQPlayer::CreateQueueForAnimRecordingBuffer(const PlayedAudioRecorder* recording,
                                                 const CAStreamBasicDescription& format) {
    CreateGuarded([&] {
        CleanUpPrevQueue();
        if (recording) mSource = std::make_unique<TakeBufferSource>(*recording);
        mDataFormat = format;
        SetupNewQueue();
    });
}

void AQPlayer::CreateQueueForFile(const std::string& path) {
    CreateGuarded([&] {
        CleanUpPrevQueue();
        mIsLooping = false;
        if (path.empty()) {
            std::fputs("can't parse file path\n", stderr);
            return;
        }
        std::unique_ptr<SoundFileSource> file = SoundFileSource::open(path);
        mDataFormat = file->format();
        mSource = std::move(file);
        SetupNewQueue();
    });
}

void AQPlayer::SetupNewQueue() {
    mLoopSectionActive = false;
    ClearFadeoutBuff();
    mIsRunning = 0;
    DisposeQueue(false);

    throwIfAudioError(
        AudioQueue::newOutput(
            mDataFormat,
            [this](AudioQueue& queue, AudioQueueBuffer* buffer) { AQBufferCallback(queue, buffer); }, mQueue),
        "AudioQueueNew failed");
    mNumPacketsToRead = kPacketsPerBuffer;
    throwIfAudioError(mQueue->setRunningListener(
                          [this](AudioQueue& queue, bool running) { IsRunningProc(queue, running); }),
                      "adding property listener");
    for (Buffer& slot : mBuffers) {
        AudioQueueBuffer* buffer = nullptr;
        throwIfAudioError(mQueue->allocateBuffer(kBufferByteSize, buffer), "AudioQueueAllocateBuffer failed");
        buffer->userData = &slot;
        slot = {buffer, false};
    }
    throwIfAudioError(mQueue->setVolume(1.0f), "set queue volume");
    mIsInitialized = true;
}

void AQPlayer::CleanUpPrevQueue() {
    DisposeQueue(true); // the source goes with it
}

void AQPlayer::DisposeQueue(bool disposeFile) {
    // A queue let go while playing tells no one it stopped: reopen the microphone here.
    const bool wasStarted = WasQueueStarted();
    mIsRunning = 0;
    if (mQueue) {
        mQueue->dispose(); // waits for a callback in progress
        mQueue.reset();
    }
    for (Buffer& slot : mBuffers)
        slot = {};
    if (disposeFile) mSource = std::make_unique<SilenceSource>(); // a queue comes with a source anew
    mMixer.clear();
    mIsInitialized = false;
    mStartRequested = false;
    if (wasStarted && mRecorder) mRecorder->mInputGate.skipAfterPlayback(kBuffersToSkipAfterStop);
}

OSStatus AQPlayer::StartQueue(bool resume) {
    if (mRecorder) {
        // The utterance being heard is dropped and the microphone ignored from now on.
        mRecorder->mSoundProcessing->mClearRequested = true;
        mRecorder->mInputGate.muteForPlayback();
    }
    mIsDone = false;
    if (!resume) {
        std::lock_guard lock(mFillLock);
        mCurrentPacket = 0;
    }
    if (PlayedAudioRecorder* recorder = PlayedAudioRecorder::installed())
        recorder->clearAudioBufferFromRecordingTime(false);
    if (!mQueue) {
        EndFailedStart();
        return plat::kAudioParamError;
    }
    // Prime the buffers the queue does not hold (all of them, unless resuming a queue
    // that still has some).
    for (Buffer& slot : mBuffers) {
        std::lock_guard lock(mFillLock);
        if (!slot.inQueue) FillAndEnqueue(*mQueue, slot);
    }
    mStartRequested = true;
    const OSStatus status = mQueue->start();
    if (status != plat::kAudioNoError) EndFailedStart();
    return status;
}

// A start that failed ends the playing as a stop would: nothing pending, nothing held,
// and the microphone back after the usual dropped buffers.
void AQPlayer::EndFailedStart() {
    if (mQueue) mQueue->stop(true); // hands the primed buffers back
    {
        std::lock_guard lock(mFillLock);
        ReturnAllBuffers();
    }
    mMixer.clear();
    mIsDone = true;
    mStartRequested = false;
    if (mRecorder) mRecorder->mInputGate.skipAfterPlayback(kBuffersToSkipAfterStop);
}

OSStatus AQPlayer::StopQueue() {
    const OSStatus status = mQueue ? mQueue->stop(true) : plat::kAudioParamError;
    if (status != plat::kAudioNoError && status != plat::kAudioParamError)
        std::fprintf(stderr, "ERROR STOPPING QUEUE! %d\n", static_cast<int>(status));
    mMixer.clear();
    return status;
}

OSStatus AQPlayer::PauseQueue() {
    return mQueue ? mQueue->pause() : plat::kAudioParamError;
}

void AQPlayer::SetQueueVolume(float volume) {
    if (mQueue) mQueue->setVolume(volume);
}

void AQPlayer::AddFile(std::shared_ptr<AQPlayerFile> sound) {
    if (!sound || mMixer.addToPlaying(sound)) return;
    // Outside the mixer's lock: disposing the current queue waits for its callback, which takes it.
    CreateQueueForSoundProcessingBuffer(nullptr, mDataFormat);
    if (!mQueue) return; // printed; nothing to mix into
    mMixer.add(std::move(sound));
    const OSStatus status = StartQueue(false);
    if (status != plat::kAudioNoError)
        std::fprintf(stderr, "ERROR STARTING AUDIO QUEUE! %d\n", static_cast<int>(status));
}

void AQPlayer::RemoveFile(const std::shared_ptr<AQPlayerFile>& sound) {
    if (mMixer.removeWasLast(sound)) StopQueue();
}

size_t AQPlayer::MixedFileCount() const {
    return mMixer.count();
}

void AQPlayer::ClearFadeoutBuff() {
    std::fill(mFadeBuffer.begin(), mFadeBuffer.end(), 0);
}

void AQPlayer::AQBufferCallback(AudioQueue& queue, AudioQueueBuffer* buffer) {
    std::lock_guard lock(mFillLock);
    auto* slot = static_cast<Buffer*>(buffer->userData);
    slot->inQueue = false;
    FillAndEnqueue(queue, *slot);
}

void AQPlayer::FillAndEnqueue(AudioQueue& queue, Buffer& slot) {
    if (mIsDone) return;
    AudioQueueBuffer* buffer = slot.buffer;
    uint32_t packets = FillBuffer(buffer->samples());
    if (packets == 0 && mIsLooping && mCurrentPacket > 0) {
        mCurrentPacket = 0;
        packets = FillBuffer(buffer->samples());
    }
    if (packets == 0) {
        // Stops once the buffers already queued have played.
        mIsDone = true;
        queue.stop(false);
        return;
    }
    // Kept before it is queued, so the take holds it before it can be heard.
    if (PlayedAudioRecorder* recorder = PlayedAudioRecorder::installed())
        recorder->addAudio(buffer->samples(), static_cast<int32_t>(packets));
    buffer->byteSize = packets * 2;
    if (queue.enqueueBuffer(buffer) == plat::kAudioNoError) slot.inQueue = true;
    mCurrentPacket += packets;
}

uint32_t AQPlayer::FillBuffer(int16_t* samples) {
    std::memset(samples, 0, kBufferByteSize);
    const uint32_t wanted = std::min(mNumPacketsToRead, kPacketsPerBuffer);
    const uint32_t read = mSource->read(samples, mCurrentPacket, wanted);
    return std::min(mMixer.mix(samples, wanted, read), wanted);
}

void AQPlayer::IsRunningProc(AudioQueue& queue, bool /*running*/) {
    bool running = false;
    if (queue.isRunning(running) != plat::kAudioNoError) {
        mStartRequested = false;
        return;
    }
    if (!running) {
        {
            std::lock_guard lock(mFillLock);
            ReturnAllBuffers(); // a stopped queue holds none
        }
        // Before the stop shows, so that a microphone restarted at once already skips.
        if (mRecorder) mRecorder->mInputGate.skipAfterPlayback(kBuffersToSkipAfterStop);
    }
    mIsRunning = running ? 1 : 0;
    mStartRequested = false;
    auto& center = plat::NotificationCenter::defaultCenter();
    if (running)
        center.post(kPlaybackQueueStartedNotification, this, plat::now());
    else
        center.post(kPlaybackQueueStoppedNotification, this);
}

void AQPlayer::ReturnAllBuffers() {
    for (Buffer& slot : mBuffers)
        slot.inQueue = false;
}
