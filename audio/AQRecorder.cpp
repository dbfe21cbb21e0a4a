#include "audio/AQRecorder.h"

#include "platform/audio/CAXException.h"

#include <cmath>
#include <cstdio>

using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::CAStreamBasicDescription;
using plat::CAXException;
using plat::throwIfAudioError;

namespace {

void printAudioError(const CAXException& e) {
    std::fputs(e.errorLine().c_str(), stderr);
}

} // namespace

AQRecorder::AQRecorder()
    : mSoundProcessing(std::make_unique<SoundProcessing>(kProcessingCapacity, kProcessingChunk)),
      mRecordFormat(GetRecordingAudioFormat()) {}

AQRecorder::~AQRecorder() {
    if (mQueue) mQueue->dispose();
}

CAStreamBasicDescription AQRecorder::GetRecordingAudioFormat() {
    return CAStreamBasicDescription::linearPCM16(11025.0, 1);
}

void AQRecorder::SetupAudioFormat(uint32_t /*formatID*/) {
    mRecordFormat = GetRecordingAudioFormat();
}

// There is no record file, so no cookie to copy.
void AQRecorder::CopyEncoderCookieToFile() {}

uint32_t AQRecorder::ComputeRecordBufferSize(const CAStreamBasicDescription& format, double seconds) {
    try {
        const auto frames = static_cast<uint32_t>(std::ceil(seconds * format.mSampleRate));
        if (format.mBytesPerFrame > 0) return frames * format.mBytesPerFrame;
        uint32_t packetSize = format.mBytesPerPacket;
        if (packetSize == 0) {
            if (!mQueue)
                throw CAXException("couldn't get queue's maximum output packet size", plat::kAudioParamError);
            throwIfAudioError(mQueue->getMaximumOutputPacketSize(packetSize),
                              "couldn't get queue's maximum output packet size");
        }
        uint32_t packets = format.mFramesPerPacket > 0 ? frames / format.mFramesPerPacket : frames;
        if (packets == 0) packets = 1;
        return packets * packetSize;
    } catch (const CAXException& e) {
        printAudioError(e);
        return 0;
    }
}

void AQRecorder::StartRecord(const std::string& fileName) {
    try {
        mSoundProcessing->ClearBuffer();
        mProcessingFlushed = false;
        mStoppedOnError = false;
        mFileName = fileName;

        throwIfAudioError(AudioQueue::newInput(
                              mRecordFormat,
                              [this](AudioQueue& queue, AudioQueueBuffer* buffer, uint32_t packets) {
                                  MyInputBufferHandler(queue, buffer, packets);
                              },
                              mQueue),
                          "AudioQueueNewInput failed");
        mRecordPacket = 0;
        throwIfAudioError(mQueue->getStreamDescription(mRecordFormat), "couldn't get queue's format");

        const uint32_t bufferBytes = ComputeRecordBufferSize(mRecordFormat, kBufferDurationSeconds);
        for (AudioQueueBuffer*& buffer : mBuffers) {
            throwIfAudioError(mQueue->allocateBuffer(bufferBytes, buffer), "AudioQueueAllocateBuffer failed");
            throwIfAudioError(mQueue->enqueueBuffer(buffer), "AudioQueueEnqueueBuffer failed");
        }
        mIsRunning = true;
        throwIfAudioError(mQueue->start(), "AudioQueueStart failed");
    } catch (const CAXException& e) {
        printAudioError(e);
        // Not listening: say so, rather than leave a queue that never started looking
        // like a running microphone.
        mIsRunning = false;
        mQueue.reset();
    } catch (...) {
        std::fputs("An unknown error occurred\n", stderr);
        mIsRunning = false;
        mQueue.reset();
    }
}

void AQRecorder::StopRecord() {
    mIsRunning = false;
    if (mQueue) {
        try {
            // Returns once a buffer being processed is done with.
            throwIfAudioError(mQueue->stop(true), "AudioQueueStop failed");
        } catch (const CAXException& e) {
            printAudioError(e);
        }
        CopyEncoderCookieToFile();
        mQueue.reset();
    }
    mFileName.clear();
}

void AQRecorder::MyInputBufferHandler(AudioQueue& queue, AudioQueueBuffer* buffer, uint32_t packets) {
    if (packets > 0) {
        // The receiver of the talk levels is locked for the whole buffer: the levels are
        // handed over inside Add16BitData and FlushProcessingBuffer.
        const auto lock = mSoundProcessing->LockAnimationTarget();
        if (mSoundProcessing->mProcessingDone) {
            // Once per utterance: the first buffer after the end flushes the processor.
            if (!mProcessingFlushed) {
                mProcessingFlushed = true;
                mSoundProcessing->FlushProcessingBuffer();
            }
        } else if (mInputGate.admitBuffer()) {
            mSoundProcessing->Add16BitData(buffer->samples(), packets);
        }
    }
    if (mIsRunning) {
        try {
            throwIfAudioError(queue.enqueueBuffer(buffer), "AudioQueueEnqueueBuffer failed");
        } catch (const CAXException& e) {
            printAudioError(e);
            // The buffer is lost to the queue: stop rather than listen on with fewer.
            // The flag comes first, so whoever sees the recorder stopped also sees why.
            // StopRecord or the next StartRecord lets the queue go.
            mStoppedOnError = true;
            mIsRunning = false;
            queue.stop(true);
        }
    }
}
