#include "audio/AQPlayer.h"

#include "audio/AQRecorder.h"
#include "audio/fft/SoundProcessing.h"
#include "platform/audio/CAXException.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "recording/AnimRecording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::CAStreamBasicDescription;
using plat::CAXException;
using plat::OSStatus;
using plat::throwIfAudioError;

AQPlayer::AQPlayer() : mFadeBuffer(kFadeLength, 0) {
    mMixFiles.reserve(10);
}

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
        mSoundProcessing = processing;
        mDataFormat = format;
        SetupNewQueue();
    });
}

void AQPlayer::CreateQueueForAnimRecordingBuffer(AnimRecording* recording,
                                                 const CAStreamBasicDescription& format) {
    CreateGuarded([&] {
        CleanUpPrevQueue();
        mAnimRecording = recording;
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
        OpenFileSource(path);
        SetupNewQueue();
    });
}

void AQPlayer::OpenFileSource(const std::string& path) {
    throwIfAudioError(plat::AudioFile::openForReading(path, mAudioFile), "can't open file");
    CAStreamBasicDescription format;
    throwIfAudioError(mAudioFile->getDataFormat(format), "couldn't get file's data format");
    // Any other format would not fit the buffers packet for packet.
    if (!IsPlayableFormat(format)) throw CAXException("can't open file", plat::kAudioFormatUnsupportedError);
    mDataFormat = format;
    mFilePath = path;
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
    if (mAudioFile) {
        uint32_t maxPacketSize = 0;
        throwIfAudioError(mAudioFile->getMaximumPacketSize(maxPacketSize),
                          "couldn't get file's max packet size");
    }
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
    DisposeQueue(true);
    mSoundProcessing = nullptr;
    mAnimRecording = nullptr;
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
    if (disposeFile) {
        if (mAudioFile) mAudioFile->close();
        mAudioFile.reset();
        mFilePath.clear();
    }
    {
        std::lock_guard lock(mLock);
        mMixFiles.clear();
    }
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
        std::lock_guard lock(mLock);
        mCurrentPacket = 0;
    }
    AnimRecording::sharedRecording().clearAudioBufferFromRecordingTime(false);
    if (!mQueue) {
        EndFailedStart();
        return plat::kAudioParamError;
    }
    // Prime the buffers the queue does not hold (all of them, unless resuming a queue
    // that still has some).
    for (Buffer& slot : mBuffers) {
        std::lock_guard lock(mLock);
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
        std::lock_guard lock(mLock);
        ReturnAllBuffers();
        mMixFiles.clear();
    }
    mIsDone = true;
    mStartRequested = false;
    if (mRecorder) mRecorder->mInputGate.skipAfterPlayback(kBuffersToSkipAfterStop);
}

OSStatus AQPlayer::StopQueue() {
    const OSStatus status = mQueue ? mQueue->stop(true) : plat::kAudioParamError;
    if (status != plat::kAudioNoError && status != plat::kAudioParamError)
        std::fprintf(stderr, "ERROR STOPPING QUEUE! %d\n", static_cast<int>(status));
    std::lock_guard lock(mLock);
    mMixFiles.clear();
    return status;
}

OSStatus AQPlayer::PauseQueue() {
    return mQueue ? mQueue->pause() : plat::kAudioParamError;
}

void AQPlayer::SetQueueVolume(float volume) {
    if (mQueue) mQueue->setVolume(volume);
}

void AQPlayer::AddFile(std::shared_ptr<AQPlayerFile> sound) {
    if (!sound) return;
    {
        std::lock_guard lock(mLock);
        if (!mMixFiles.empty()) {
            mMixFiles.push_back(std::move(sound));
            return;
        }
    }
    // Outside the lock: disposing the current queue waits for its callback, which takes it.
    CreateQueueForSoundProcessingBuffer(nullptr, mDataFormat);
    if (!mQueue) return; // printed; nothing to mix into
    {
        std::lock_guard lock(mLock);
        mMixFiles.push_back(std::move(sound));
    }
    const OSStatus status = StartQueue(false);
    if (status != plat::kAudioNoError)
        std::fprintf(stderr, "ERROR STARTING AUDIO QUEUE! %d\n", static_cast<int>(status));
}

void AQPlayer::RemoveFile(const std::shared_ptr<AQPlayerFile>& sound) {
    size_t before = 0, after = 0;
    {
        std::lock_guard lock(mLock);
        before = mMixFiles.size();
        std::erase(mMixFiles, sound);
        after = mMixFiles.size();
    }
    if (before != after && after == 0) StopQueue();
}

size_t AQPlayer::MixedFileCount() const {
    std::lock_guard lock(mLock);
    return mMixFiles.size();
}

void AQPlayer::ClearFadeoutBuff() {
    std::fill(mFadeBuffer.begin(), mFadeBuffer.end(), 0);
}

void AQPlayer::AQBufferCallback(AudioQueue& queue, AudioQueueBuffer* buffer) {
    std::lock_guard lock(mLock);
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
    buffer->byteSize = packets * 2;
    if (queue.enqueueBuffer(buffer) != plat::kAudioNoError) return; // not played: not heard, not kept
    slot.inQueue = true;
    AnimRecording::sharedRecording().addAudio(buffer->samples(), static_cast<int32_t>(packets));
    mCurrentPacket += packets;
}

uint32_t AQPlayer::FillBuffer(int16_t* samples) {
    std::memset(samples, 0, kBufferByteSize);
    const uint32_t wanted = std::min(mNumPacketsToRead, kPacketsPerBuffer);
    uint32_t packets = wanted;
    if (mAudioFile) {
        const OSStatus status = mAudioFile->readPackets(mCurrentPacket, packets, samples);
        if (status != plat::kAudioNoError) {
            std::fprintf(stderr, "AudioFileReadPackets failed: %d\n", static_cast<int>(status));
            packets = 0; // nothing was read: the source has ended
        }
    } else if (mAnimRecording) {
        packets = mAnimRecording->readAudioFromBuffer(samples, static_cast<uint32_t>(mCurrentPacket), wanted);
    } else if (mSoundProcessing) {
        packets = static_cast<uint32_t>(
            std::max(0, mSoundProcessing->ReadFromBuffer(samples, static_cast<unsigned>(mCurrentPacket),
                                                         static_cast<int>(wanted))));
    } else {
        packets = 0;
    }
    for (const auto& sound : mMixFiles)
        packets = std::max(packets, sound->readSamples(samples, wanted));
    // A sound leaves only with a buffer that came out completely empty.
    if (packets == 0) std::erase_if(mMixFiles, [](const auto& sound) { return sound->isDone(); });
    return std::min(packets, wanted);
}

void AQPlayer::IsRunningProc(AudioQueue& queue, bool /*running*/) {
    bool running = false;
    if (queue.isRunning(running) != plat::kAudioNoError) {
        mStartRequested = false;
        return;
    }
    if (!running) {
        {
            std::lock_guard lock(mLock);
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
