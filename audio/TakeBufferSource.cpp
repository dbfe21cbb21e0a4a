#include "audio/TakeBufferSource.h"

#include "audio/PlayedAudioRecorder.h"

uint32_t TakeBufferSource::read(int16_t* samples, int64_t position, uint32_t packets) {
    return mRecording.readAudioFromBuffer(samples, static_cast<uint32_t>(position), packets);
}
