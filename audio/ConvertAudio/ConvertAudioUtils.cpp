#include "audio/ConvertAudio/ConvertAudioUtils.h"

#include "audio/ConvertAudio/AacEncoder.h"
#include "audio/ConvertAudio/AudioFileDecoder.h"
#include "audio/ConvertAudio/CafFile.h"
#include "audio/ConvertAudio/ConvertError.h"
#include "audio/ConvertAudio/ReplacedFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace convertaudio;

namespace {

std::atomic<bool> gEncodersHidden{false};

// The conversion reads 32768 bytes of 16-bit samples per step, whatever the channel count.
constexpr int kReadBufferBytes = 32768;

// The FFmpeg codec behind a platform format id; none for ids the platform does not know.
std::optional<AVCodecID> codecForFormat(uint32_t formatId) {
    switch (formatId) {
    case ConvertAudioUtils::kAudioFormatMPEG4AAC:
        return AV_CODEC_ID_AAC;
    case ConvertAudioUtils::kAudioFormatLinearPCM:
        return AV_CODEC_ID_PCM_S16LE;
    case ConvertAudioUtils::kAudioFormatAppleIMA4:
        return AV_CODEC_ID_ADPCM_IMA_QT;
    case ConvertAudioUtils::kAudioFormatAppleLossless:
        return AV_CODEC_ID_ALAC;
    case 0x756c6177: // 'ulaw'
        return AV_CODEC_ID_PCM_MULAW;
    case 0x616c6177: // 'alaw'
        return AV_CODEC_ID_PCM_ALAW;
    case 0x2e6d7033: // '.mp3'
        return AV_CODEC_ID_MP3;
    case 0x696c6263: // 'ilbc'
        return AV_CODEC_ID_ILBC;
    case 0x73616d72: // 'samr'
        return AV_CODEC_ID_AMR_NB;
    default:
        return std::nullopt;
    }
}

// A sound file opened for reading with libsndfile, delivering interleaved floats.
class SoundFileInput {
  public:
    explicit SoundFileInput(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_.get() < 0) throw ConvertError("AudioFileOpen", statusFromErrno(errno));
        file_.reset(sf_open_fd(fd_.get(), SFM_READ, &info_, SF_FALSE));
        if (!file_) throw ConvertError("AudioFileOpen", statusFromSndfile(sf_error(nullptr)));
        // A file without samples would make an AAC file with no packets, which no reader accepts.
        if (info_.frames <= 0) throw ConvertError("AudioFileOpen", kInvalidFile);
    }

    int sampleRate() const { return info_.samplerate; }
    int channels() const { return info_.channels; }

    // Reads up to buffer.size() / channels frames; 0 at the end.
    int64_t read(std::vector<float>& buffer) {
        const sf_count_t frames = sf_readf_float(file_.get(), buffer.data(), buffer.size() / info_.channels);
        if (frames == 0 && sf_error(file_.get()) != SF_ERR_NO_ERROR)
            throw ConvertError("ExtAudioFileRead", kInvalidFile);
        return frames;
    }

  private:
    static int32_t statusFromSndfile(int error) {
        switch (error) {
        case SF_ERR_UNRECOGNISED_FORMAT:
            return kUnsupportedFileType;
        case SF_ERR_MALFORMED_FILE:
            return kInvalidFile;
        case SF_ERR_UNSUPPORTED_ENCODING:
            return kUnsupportedDataFormat;
        default:
            return kUnspecifiedError;
        }
    }

    class Descriptor {
      public:
        explicit Descriptor(int fd) : fd_(fd) {}
        ~Descriptor() {
            if (fd_ >= 0) ::close(fd_);
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        int get() const { return fd_; }

      private:
        int fd_;
    };

    // Declared in this order so the sound file closes before its descriptor.
    Descriptor fd_;
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file_{nullptr, &sf_close};
    SF_INFO info_{};
};

void convertToAac(const std::string& inputPath, const std::string& outputPath) {
    SoundFileInput input(inputPath);
    if (gEncodersHidden.load() || !AacEncoder::supports(input.sampleRate(), input.channels()))
        throw ConvertError("AudioFormatGetProperty kAudioFormatProperty_FormatInfo", kUnsupportedDataFormat);

    ReplacedFile output(outputPath, "ExtAudioFileCreateNew");
    AacEncoder encoder(input.sampleRate(), input.channels(),
                       "ExtAudioFileSetProperty outFile, kExtAudioFileProperty_ClientDataFormat");
    std::vector<float> buffer(kReadBufferBytes / sizeof(int16_t));
    while (const int64_t frames = input.read(buffer))
        encoder.encode(buffer.data(), frames, "ExtAudioFileWrite");
    const AacStream stream = encoder.finish("ExtAudioFileWrite");

    const std::vector<uint8_t> header = cafHeaderForAac(stream);
    output.write(header.data(), header.size(), "ExtAudioFileWrite");
    output.write(stream.packetBytes.data(), stream.packetBytes.size(), "ExtAudioFileWrite");
    output.commit("ExtAudioFileWrite");
}

void convertToWav(const std::string& inputPath, const std::string& outputPath) {
    AudioFileDecoder input(inputPath);
    ReplacedFile output(outputPath, "ExtAudioFileCreateNew");
    SF_INFO info{};
    info.samplerate = input.sampleRate();
    info.channels = input.channels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(output.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file) throw ConvertError("ExtAudioFileCreateNew", kUnsupportedDataFormat);
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(file, &sf_close);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE); // decoded AAC may overshoot full scale

    std::vector<float> samples;
    while (input.read(samples)) {
        const sf_count_t frames = static_cast<sf_count_t>(samples.size() / input.channels());
        if (sf_writef_float(file, samples.data(), frames) != frames)
            throw ConvertError("ExtAudioFileWrite", kUnspecifiedError);
    }
    if (sf_close(closer.release()) != 0) throw ConvertError("ExtAudioFileWrite", kUnspecifiedError);
    output.commit("ExtAudioFileWrite");
}

bool runConversion(const std::function<void()>& conversion) {
    try {
        conversion();
        return true;
    } catch (const ConvertError& error) {
        std::fprintf(stderr, "Error in: %s\nException thrown: %s\n", error.operation().c_str(),
                     formatStatus(error.status()).c_str());
    } catch (...) {
        std::fputs("Unspecified exception\n", stderr);
    }
    return false;
}

} // namespace

bool ConvertAudioUtils::IsAACAudioEncoderAvailable() {
    return IsAudioEncoderAvailable(kAudioFormatMPEG4AAC);
}

bool ConvertAudioUtils::IsAudioEncoderAvailable(uint32_t formatId) {
    const std::optional<AVCodecID> codec = codecForFormat(formatId);
    if (!codec) {
        const auto status = static_cast<uint32_t>(kUnsupportedDataFormat);
        std::fprintf(stderr, "AudioFormatGetPropertyInfo kAudioFormatProperty_Encoders error %lu %c%c%c%c\n",
                     static_cast<unsigned long>(status), char(status >> 24), char(status >> 16),
                     char(status >> 8), char(status));
        return false;
    }
    if (gEncodersHidden.load()) return false;
    // AAC is encoded by FFmpeg's own encoder, so that one is the answer.
    if (*codec == AV_CODEC_ID_AAC) return AacEncoder::available();
    return avcodec_find_encoder(*codec) != nullptr;
}

bool ConvertAudioUtils::ConvertToAAC(const std::string& inputPath, const std::string& outputPath) {
    return runConversion([&] { convertToAac(inputPath, outputPath); });
}

bool ConvertAudioUtils::ConvertToWAV(const std::string& inputPath, const std::string& outputPath) {
    return runConversion([&] { convertToWav(inputPath, outputPath); });
}

void ConvertAudioUtils::SetEncodersHidden(bool hidden) {
    gEncodersHidden.store(hidden);
}
