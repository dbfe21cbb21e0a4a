#include "audio/ConvertAudio/AacEncoder.h"

#include "audio/ConvertAudio/ConvertError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstdint>

namespace convertaudio {

namespace {

const AVCodec* nativeAacEncoder() {
    return avcodec_find_encoder_by_name("aac");
}

// FFmpeg reports failures as negative errno values or tagged codes; both map to a status.
int32_t statusFromAvError(int error) {
    if (error == AVERROR(ENOMEM)) return kUnspecifiedError;
    if (error < 0 && error > -4096) return statusFromErrno(-error);
    return kUnsupportedDataFormat;
}

} // namespace

struct AacEncoder::Codec {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Codec() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

bool AacEncoder::available() {
    return nativeAacEncoder() != nullptr;
}

bool AacEncoder::supports(int sampleRate, int channels) {
    const AVCodec* codec = nativeAacEncoder();
    if (!codec || channels <= 0) return false;
    bool rateOk = codec->supported_samplerates == nullptr;
    for (const int* rate = codec->supported_samplerates; rate && *rate; ++rate)
        rateOk = rateOk || *rate == sampleRate;
    bool channelsOk = codec->ch_layouts == nullptr && channels <= 2;
    for (const AVChannelLayout* layout = codec->ch_layouts; layout && layout->nb_channels; ++layout)
        channelsOk = channelsOk || layout->nb_channels == channels;
    return rateOk && channelsOk;
}

AacEncoder::AacEncoder(int sampleRate, int channels, const char* operation)
    : codec_(std::make_unique<Codec>()), channels_(channels) {
    const AVCodec* codec = nativeAacEncoder();
    if (!codec) throw ConvertError(operation, kUnsupportedDataFormat);
    Codec& c = *codec_;
    c.context = avcodec_alloc_context3(codec);
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.context || !c.frame || !c.packet) throw ConvertError(operation, kUnspecifiedError);

    c.context->sample_rate = sampleRate;
    c.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c.context->time_base = AVRational{1, sampleRate};
    av_channel_layout_default(&c.context->ch_layout, channels);
    // The AudioSpecificConfig goes into the file's magic cookie, not into each packet.
    c.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int error = avcodec_open2(c.context, codec, nullptr); error < 0)
        throw ConvertError(operation, statusFromAvError(error));
    if (c.context->frame_size <= 0 || c.context->extradata_size <= 0)
        throw ConvertError(operation, kUnsupportedDataFormat);

    c.frame->nb_samples = c.context->frame_size;
    c.frame->format = AV_SAMPLE_FMT_FLTP;
    c.frame->sample_rate = sampleRate;
    if (av_channel_layout_copy(&c.frame->ch_layout, &c.context->ch_layout) < 0 ||
        av_frame_get_buffer(c.frame, 0) < 0)
        throw ConvertError(operation, kUnspecifiedError);

    stream_.sampleRate = sampleRate;
    stream_.channels = static_cast<uint32_t>(channels);
    stream_.framesPerPacket = static_cast<uint32_t>(c.context->frame_size);
    stream_.primingFrames = c.context->initial_padding;
    stream_.audioSpecificConfig.assign(c.context->extradata,
                                       c.context->extradata + c.context->extradata_size);
}

AacEncoder::~AacEncoder() = default;

void AacEncoder::encode(const float* interleaved, int64_t frames, const char* operation) {
    Codec& c = *codec_;
    const int frameSize = c.context->frame_size;
    while (frames > 0) {
        if (framesPending_ == 0 && av_frame_make_writable(c.frame) < 0)
            throw ConvertError(operation, kUnspecifiedError);
        const int take = static_cast<int>(std::min<int64_t>(frames, frameSize - framesPending_));
        for (int ch = 0; ch < channels_; ++ch) {
            float* plane = reinterpret_cast<float*>(c.frame->extended_data[ch]) + framesPending_;
            for (int i = 0; i < take; ++i)
                plane[i] = interleaved[static_cast<int64_t>(i) * channels_ + ch];
        }
        framesPending_ += take;
        interleaved += static_cast<int64_t>(take) * channels_;
        frames -= take;
        stream_.validFrames += take;
        if (framesPending_ == frameSize) sendPendingFrame(operation);
    }
}

void AacEncoder::sendPendingFrame(const char* operation) {
    Codec& c = *codec_;
    c.frame->nb_samples = framesPending_; // the last frame may be short
    c.frame->pts = stream_.validFrames - framesPending_;
    if (int error = avcodec_send_frame(c.context, c.frame); error < 0)
        throw ConvertError(operation, statusFromAvError(error));
    framesPending_ = 0;
    drain(false, operation);
}

void AacEncoder::drain(bool flushing, const char* operation) {
    Codec& c = *codec_;
    for (;;) {
        const int result = avcodec_receive_packet(c.context, c.packet);
        if (result == AVERROR(EAGAIN) && !flushing) return;
        if (result == AVERROR_EOF) return;
        if (result < 0) throw ConvertError(operation, statusFromAvError(result));
        stream_.packetSizes.push_back(static_cast<uint32_t>(c.packet->size));
        stream_.packetBytes.insert(stream_.packetBytes.end(), c.packet->data,
                                   c.packet->data + c.packet->size);
        av_packet_unref(c.packet);
    }
}

AacStream AacEncoder::finish(const char* operation) {
    Codec& c = *codec_;
    if (framesPending_ > 0) sendPendingFrame(operation);
    if (int error = avcodec_send_frame(c.context, nullptr); error < 0)
        throw ConvertError(operation, statusFromAvError(error));
    drain(true, operation);
    const int64_t totalFrames = static_cast<int64_t>(stream_.packetSizes.size()) * stream_.framesPerPacket;
    const int64_t remainder = totalFrames - stream_.primingFrames - stream_.validFrames;
    // The packets must cover the priming and every input frame; anything else is an encoder fault.
    if (remainder < 0 || remainder > INT32_MAX) throw ConvertError(operation, kUnspecifiedError);
    stream_.remainderFrames = static_cast<int32_t>(remainder);
    return std::move(stream_);
}

} // namespace convertaudio
