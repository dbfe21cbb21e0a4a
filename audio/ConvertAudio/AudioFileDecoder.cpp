#include "audio/ConvertAudio/AudioFileDecoder.h"

#include "audio/ConvertAudio/CafFile.h"
#include "audio/ConvertAudio/ConvertError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace convertaudio {

namespace {

int32_t statusFromAvError(int error, int32_t otherwise) {
    if (error < 0 && error > -4096 && error != AVERROR(ENOMEM)) return statusFromErrno(-error);
    return otherwise;
}

float sampleAt(const uint8_t* p, AVSampleFormat packed) {
    switch (packed) {
    case AV_SAMPLE_FMT_U8:
        return (static_cast<int>(*p) - 128) / 128.0f;
    case AV_SAMPLE_FMT_S16: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v / 32768.0f;
    }
    case AV_SAMPLE_FMT_S32: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v / 2147483648.0);
    }
    case AV_SAMPLE_FMT_S64: {
        int64_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v / 9223372036854775808.0);
    }
    case AV_SAMPLE_FMT_FLT: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case AV_SAMPLE_FMT_DBL: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v);
    }
    default:
        return 0.0f;
    }
}

} // namespace

struct AudioFileDecoder::Demuxer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    ~Demuxer() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

AudioFileDecoder::AudioFileDecoder(const std::string& path) : demuxer_(std::make_unique<Demuxer>()) {
    Demuxer& d = *demuxer_;
    if (int error = avformat_open_input(&d.format, path.c_str(), nullptr, nullptr); error < 0)
        throw ConvertError("AudioFileOpen", statusFromAvError(error, kUnsupportedFileType));
    if (int error = avformat_find_stream_info(d.format, nullptr); error < 0)
        throw ConvertError("couldn't get file's format list info", statusFromAvError(error, kInvalidFile));
    d.streamIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d.streamIndex < 0) throw ConvertError("couldn't get file's data format", kUnsupportedDataFormat);

    const AVCodecParameters* parameters = d.format->streams[d.streamIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) {
        std::fputs("Cannot play any of the formats in this file\n", stderr);
        throw ConvertError("couldn't get file's data format", kUnsupportedDataFormat);
    }
    d.codec = avcodec_alloc_context3(decoder);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame) throw ConvertError("ExtAudioFileOpen", kUnspecifiedError);
    if (avcodec_parameters_to_context(d.codec, parameters) < 0 ||
        avcodec_open2(d.codec, decoder, nullptr) < 0)
        throw ConvertError("ExtAudioFileSetProperty inFile, kExtAudioFileProperty_ClientDataFormat",
                           kUnsupportedDataFormat);
    sampleRate_ = d.codec->sample_rate;
    channels_ = d.codec->ch_layout.nb_channels;
    if (sampleRate_ <= 0 || channels_ <= 0)
        throw ConvertError("couldn't get file's data format", kUnsupportedDataFormat);

    if (std::strcmp(d.format->iformat->name, "caf") == 0) {
        if (const auto trim = readCafPacketTrim(path)) {
            framesToSkip_ = trim->primingFrames;
            framesToKeep_ = trim->validFrames;
        }
    }
}

AudioFileDecoder::~AudioFileDecoder() = default;

bool AudioFileDecoder::read(std::vector<float>& interleaved) {
    interleaved.clear();
    Demuxer& d = *demuxer_;
    while (interleaved.empty() && !finished_) {
        if (decodeAvailable(interleaved)) continue;
        if (flushed_) {
            finished_ = true;
            break;
        }
        const int result = av_read_frame(d.format, d.packet);
        if (result == AVERROR_EOF) {
            flushed_ = true;
            if (avcodec_send_packet(d.codec, nullptr) < 0) finished_ = true;
            continue;
        }
        if (result < 0) throw ConvertError("ExtAudioFileRead", statusFromAvError(result, kInvalidFile));
        const bool ours = d.packet->stream_index == d.streamIndex;
        const int sent = ours ? avcodec_send_packet(d.codec, d.packet) : 0;
        av_packet_unref(d.packet);
        if (sent < 0) throw ConvertError("ExtAudioFileRead", statusFromAvError(sent, kInvalidFile));
    }
    return !interleaved.empty();
}

// Takes every frame the decoder has ready; false when it wants more input.
bool AudioFileDecoder::decodeAvailable(std::vector<float>& interleaved) {
    Demuxer& d = *demuxer_;
    bool any = false;
    for (;;) {
        const int result = avcodec_receive_frame(d.codec, d.frame);
        if (result == AVERROR(EAGAIN)) return any;
        if (result == AVERROR_EOF) {
            finished_ = true;
            return true;
        }
        if (result < 0) throw ConvertError("ExtAudioFileRead", statusFromAvError(result, kInvalidFile));
        append(interleaved);
        av_frame_unref(d.frame);
        any = true;
    }
}

void AudioFileDecoder::append(std::vector<float>& interleaved) {
    const AVFrame* f = demuxer_->frame;
    if (f->ch_layout.nb_channels != channels_) throw ConvertError("ExtAudioFileRead", kUnsupportedDataFormat);
    const auto format = static_cast<AVSampleFormat>(f->format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int bytes = av_get_bytes_per_sample(format);

    // Only frames inside this one: the trim counts come from the file.
    const int64_t frames = std::max(f->nb_samples, 0);
    const int64_t first = std::clamp<int64_t>(framesToSkip_, 0, frames);
    framesToSkip_ -= first;
    int64_t end = frames;
    if (framesToKeep_ >= 0) {
        end = first + std::min(frames - first, framesToKeep_);
        framesToKeep_ -= end - first;
    }
    for (int64_t i = first; i < end; ++i) {
        for (int ch = 0; ch < channels_; ++ch) {
            const uint8_t* p = planar ? f->extended_data[ch] + i * bytes
                                      : f->extended_data[0] + (i * channels_ + ch) * bytes;
            interleaved.push_back(sampleAt(p, packed));
        }
    }
}

} // namespace convertaudio
