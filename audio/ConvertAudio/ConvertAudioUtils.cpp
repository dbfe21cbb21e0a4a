#include "audio/ConvertAudio/ConvertAudioUtils.h"

#include "audio/ConvertAudio/AacEncoder.h"
#include "audio/ConvertAudio/AudioFileDecoder.h"
#include "audio/ConvertAudio/CafFile.h"
#include "audio/ConvertAudio/ConvertError.h"
#include "audio/ConvertAudio/ReplacedFile.h"
#include "platform/audio/SoundFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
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

// A sound file opened for reading, delivering interleaved floats.
class SoundFileInput {
  public:
    explicit SoundFileInput(const std::string& path) {
        std::string reason;
        if (const plat::OSStatus status = plat::SoundFileReader::open(path, reader_, reason))
            throw ConvertError("AudioFileOpen", status);
        // A file without samples would make an AAC file with no packets, which no reader accepts.
        if (reader_->declaredFrames() <= 0) throw ConvertError("AudioFileOpen", kInvalidFile);
    }

    int sampleRate() const { return reader_->sampleRate(); }
    int channels() const { return reader_->channels(); }

    // Reads up to buffer.size() / channels frames; 0 at the end.
    int64_t read(std::vector<float>& buffer) {
        int64_t frames = 0;
        if (reader_->read(buffer.data(), static_cast<int64_t>(buffer.size()) / channels(), frames))
            throw ConvertError("ExtAudioFileRead", kInvalidFile);
        return frames;
    }

  private:
    std::unique_ptr<plat::SoundFileReader> reader_;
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
    plat::SoundFileWriter::Options format;
    format.sampleRate = input.sampleRate();
    format.channels = input.channels();
    std::unique_ptr<plat::SoundFileWriter> file;
    std::string reason;
    if (plat::SoundFileWriter::createOnDescriptor(output.fd(), format, file, reason))
        throw ConvertError("ExtAudioFileCreateNew", kUnsupportedDataFormat);

    // Decoded AAC may overshoot full scale: the writer clips.
    std::vector<float> samples;
    while (input.read(samples)) {
        const auto frames = static_cast<int64_t>(samples.size() / input.channels());
        if (file->write(samples.data(), frames)) throw ConvertError("ExtAudioFileWrite", kUnspecifiedError);
    }
    if (file->close()) throw ConvertError("ExtAudioFileWrite", kUnspecifiedError);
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
