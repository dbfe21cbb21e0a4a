#include "audio/fft/VoiceProcessing.h"

#include <algorithm>

VoiceProcessing::VoiceProcessing(int pitch, int bufferSize, std::unique_ptr<PitchPipeline> pipeline)
    : mPitch(pitch), mBufferSizeInSamples(std::max(bufferSize, 0)),
      fAudioBuffer(static_cast<size_t>(mBufferSizeInSamples), 0.0f), pSoundTouch(std::move(pipeline)) {
    clearBuffer();
}

int VoiceProcessing::AddFloatSamples(const float* samples, int n) {
    if (n > 0) pSoundTouch->putSamples(samples, n);
    return n;
}

int VoiceProcessing::GetProcessedSamples() {
    int total = 0;
    while (mAudioBufferProcessedIndex + mChunkSize <= mBufferSizeInSamples) {
        const int received =
            pSoundTouch->receiveSamples(fAudioBuffer.data() + mAudioBufferProcessedIndex, mChunkSize);
        if (received <= 0) break;
        mAudioBufferProcessedIndex += received;
        total += received;
    }
    return total;
}

void VoiceProcessing::FlushProcessingBuffer() {
    pSoundTouch->flush();
    GetProcessedSamples();
}

void VoiceProcessing::clearBuffer() {
    mAudioBufferProcessedIndex = 0;
    pSoundTouch->clear();
}
