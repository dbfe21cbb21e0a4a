#pragma once
// Any audio file FFmpeg can demultiplex and decode, read as interleaved float frames.
// For a CAF file the packet table's priming and remainder frames are dropped, so that
// only the frames the file declares valid come out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace convertaudio {

class AudioFileDecoder {
  public:
    // Opens the file and its first audio stream; throws ConvertError.
    explicit AudioFileDecoder(const std::string& path);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

    // Replaces `interleaved` with the next decoded frames; false at the end of the stream.
    // Throws ConvertError("ExtAudioFileRead", status) when the stream cannot be decoded.
    bool read(std::vector<float>& interleaved);

  private:
    struct Demuxer;
    bool decodeAvailable(std::vector<float>& interleaved);
    void append(std::vector<float>& interleaved);

    std::unique_ptr<Demuxer> demuxer_;
    int sampleRate_ = 0;
    int channels_ = 0;
    bool flushed_ = false;
    bool finished_ = false;
    int64_t framesToSkip_ = 0;  // priming still to drop
    int64_t framesToKeep_ = -1; // valid frames still to hand out; -1 when unbounded
};

} // namespace convertaudio
