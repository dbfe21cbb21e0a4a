#include "platform/audio/backends/swresample/SoundResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace plat::swresample {

struct SoundResampler::Context {
    SwrContext* swr = nullptr;
};

SoundResampler::SoundResampler(Context* context) : context_(context) {}

SoundResampler::~SoundResampler() {
    swr_free(&context_->swr);
    delete context_;
}

std::unique_ptr<SoundResampler> SoundResampler::make(int inputRate, int inputChannels, int outputRate) {
    auto context = std::make_unique<Context>();
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, inputChannels);
    AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_MONO;
    const bool ready = swr_alloc_set_opts2(&context->swr, &outLayout, AV_SAMPLE_FMT_S16, outputRate,
                                           &inLayout, AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr) == 0 &&
                       swr_init(context->swr) == 0;
    av_channel_layout_uninit(&inLayout);
    if (!ready) {
        swr_free(&context->swr);
        return nullptr;
    }
    return std::unique_ptr<SoundResampler>(new SoundResampler(context.release()));
}

int SoundResampler::mostSamplesFor(int frames) const {
    return swr_get_out_samples(context_->swr, frames);
}

int SoundResampler::convert(const float* input, int frames, int16_t* output, int capacity) {
    auto* out = reinterpret_cast<uint8_t*>(output);
    if (frames == 0) return swr_convert(context_->swr, &out, capacity, nullptr, 0);
    const auto* in = reinterpret_cast<const uint8_t*>(input);
    return swr_convert(context_->swr, &out, capacity, &in, frames);
}

} // namespace plat::swresample
