#pragma once
// FFmpeg's native AAC encoder (libavcodec "aac", AAC LC at its default bit rate) fed with
// interleaved float samples; collects the packets and the stream's framing for the CAF file.
#include "audio/ConvertAudio/CafFile.h"

#include <cstdint>
#include <memory>

namespace convertaudio {

class AacEncoder {
  public:
    // True when an AAC encoder exists at all (the answer to "is there an AAC encoder").
    static bool available();
    // True when the encoder takes this sample rate and channel count.
    static bool supports(int sampleRate, int channels);

    // Opens the encoder; throws ConvertError(operation, status) when it cannot.
    AacEncoder(int sampleRate, int channels, const char* operation);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // Encodes `frames` interleaved frames; throws ConvertError(operation, status).
    void encode(const float* interleaved, int64_t frames, const char* operation);
    // Flushes the encoder and hands over the whole stream.
    AacStream finish(const char* operation);

  private:
    struct Codec;
    void sendPendingFrame(const char* operation);
    void drain(bool flushing, const char* operation);

    std::unique_ptr<Codec> codec_;
    AacStream stream_;
    int channels_;
    int framesPending_ = 0;
};

} // namespace convertaudio
