#include "platform/media/FFmpegDriver.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileContents.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr double kReportInterval = 0.5;
constexpr int kStartNumberRange = 5;

std::mutex gRunLock;

// The image-sequence pattern: literal folder, the file name split around the number.
struct Pattern {
    std::string head; // folder and file name up to the number, '%' unescaped
    int digits = 0;   // zero-padded width, 0 for "%d"
    std::string tail;

    std::string path(int number) const {
        std::string n = std::to_string(number);
        if (int(n.size()) < digits) n.insert(0, size_t(digits) - n.size(), '0');
        return head + n + tail;
    }
};

struct Arguments {
    std::string sound;
    Pattern frames;
    int rate = 0;
    int64_t bitRate = 0;
    int width = 0, height = 0;
    std::string output;
};

// A positive decimal number of at most `maxDigits` digits and no other characters.
std::optional<int64_t> positiveNumber(const std::string& text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0) return std::nullopt;
    return value;
}

std::optional<Pattern> parsePattern(const std::string& text) {
    const size_t slash = text.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    Pattern pattern;
    pattern.head = text.substr(0, nameStart);
    bool number = false;
    std::string* part = &pattern.head;
    for (size_t i = nameStart; i < text.size(); ++i) {
        if (text[i] != '%') {
            *part += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int digits = 0;
        if (j < text.size() && text[j] == '0') {
            ++j;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9' && digits < 10)
                digits = digits * 10 + (text[j++] - '0');
        }
        if (number || j >= text.size() || text[j] != 'd') return std::nullopt;
        number = true;
        pattern.digits = digits;
        part = &pattern.tail;
        i = j;
    }
    if (!number) return std::nullopt;
    return pattern;
}

std::optional<Arguments> parseArguments(int argc, char** argv) {
    if (argc != 19 || !argv) return std::nullopt;
    for (int i = 0; i < argc; ++i)
        if (!argv[i]) return std::nullopt;
    const std::pair<int, const char*> fixed[] = {{0, "ffmpeg"}, {1, "-i"},  {3, "-f"},  {4, "image2"},
                                                 {5, "-r"},     {7, "-i"},  {9, "-r"},  {11, "-acodec"},
                                                 {12, "copy"},  {13, "-b"}, {15, "-s"}, {17, "-y"}};
    for (const auto& [index, text] : fixed)
        if (std::strcmp(argv[index], text) != 0) return std::nullopt;
    Arguments args;
    args.sound = argv[2];
    args.output = argv[18];
    if (args.sound.empty() || args.output.empty()) return std::nullopt;
    const auto inRate = positiveNumber(argv[6], 3);
    const auto outRate = positiveNumber(argv[10], 3);
    // The command line would drop or repeat frames between two rates; only one rate is offered.
    if (!inRate || !outRate || *inRate != *outRate) return std::nullopt;
    args.rate = int(*inRate);
    const auto pattern = parsePattern(argv[8]);
    if (!pattern) return std::nullopt;
    args.frames = *pattern;
    const auto bitRate = positiveNumber(argv[14], 10);
    if (!bitRate || *bitRate > INT32_MAX) return std::nullopt;
    args.bitRate = *bitRate;
    const std::string size = argv[16];
    const size_t x = size.find('x');
    if (x == std::string::npos) return std::nullopt;
    const auto width = positiveNumber(size.substr(0, x), 5);
    const auto height = positiveNumber(size.substr(x + 1), 5);
    // yuv420p halves both sides.
    if (!width || !height || *width > 8192 || *height > 8192 || *width % 2 || *height % 2)
        return std::nullopt;
    args.width = int(*width);
    args.height = int(*height);
    return args;
}

// A frame picture; far more than any frame of ours.
constexpr size_t kLargestFrameFile = size_t(64) << 20;

// The whole file as one packet; false when it cannot be read or is empty.
bool readPacket(const std::string& path, AVPacket* packet) {
    const std::optional<std::string> bytes =
        plat::readRegularFile(path, kLargestFrameFile, nullptr, plat::Links::Followed);
    if (!bytes || bytes->empty() || av_new_packet(packet, int(bytes->size())) < 0) return false;
    std::memcpy(packet->data, bytes->data(), bytes->size());
    return true;
}

// Big-endian number of `bytes` bytes from the file; false at its end.
bool readBig(FILE* in, int bytes, uint64_t& value) {
    value = 0;
    for (int i = 0; i < bytes; ++i) {
        const int c = std::fgetc(in);
        if (c == EOF) return false;
        value = (value << 8) | uint64_t(c);
    }
    return true;
}

// The priming frames (the encoder's delay before the first real sample) that a Core Audio
// Format file's packet table declares; 0 when the file has none or is not such a file.
// FFmpeg's CAF reader leaves them out of its timestamps.
int64_t cafPrimingFrames(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) return 0;
    char magic[4];
    uint64_t version = 0;
    if (std::fread(magic, 1, 4, in.get()) != 4 || std::memcmp(magic, "caff", 4) != 0 ||
        !readBig(in.get(), 2, version) || version != 1 || std::fseek(in.get(), 2, SEEK_CUR) != 0)
        return 0;
    for (;;) {
        char type[4];
        uint64_t size = 0;
        if (std::fread(type, 1, 4, in.get()) != 4 || !readBig(in.get(), 8, size)) return 0;
        if (std::memcmp(type, "pakt", 4) == 0) {
            uint64_t packets = 0, valid = 0, priming = 0;
            if (size < 24 || !readBig(in.get(), 8, packets) || !readBig(in.get(), 8, valid) ||
                !readBig(in.get(), 4, priming) || priming > INT32_MAX)
                return 0;
            return int64_t(priming);
        }
        // The data chunk may run to the end without a size: the table comes before it.
        if (std::memcmp(type, "data", 4) == 0 || size > uint64_t(LONG_MAX) ||
            std::fseek(in.get(), long(size), SEEK_CUR) != 0)
            return 0;
    }
}

bool fileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The video-range pixel format that a full-range JPEG format stands for.
AVPixelFormat videoRangeFormat(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

// One run's state, released in one place whichever way the run ends.
class Run {
  public:
    Run(Arguments args, FFmpegProgressFunction progress)
        : args_(std::move(args)), progress_(std::move(progress)) {}
    ~Run() {
        sws_freeContext(scaler_);
        av_frame_free(&decoded_);
        av_frame_free(&scaled_);
        av_packet_free(&packet_);
        av_packet_free(&audioPacket_);
        avcodec_free_context(&decoder_);
        avcodec_free_context(&encoder_);
        avformat_close_input(&sound_);
        if (output_) {
            if (output_->pb) avio_closep(&output_->pb);
            avformat_free_context(output_);
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool run();

  private:
    bool openSound();
    bool openOutput();
    bool openCodecs();
    bool findFirstFrame();
    bool encodeFrame(const std::string& path);
    bool drainEncoder(bool flushing);
    // Copies the sound packets that start before `until` seconds (all of them when negative).
    bool copySound(double until);
    void report(bool last);

    Arguments args_;
    // Forgotten with the run.
    const FFmpegProgressFunction progress_;
    AVFormatContext* sound_ = nullptr;
    int soundIndex_ = -1;
    AVFormatContext* output_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int scalerWidth_ = 0, scalerHeight_ = 0;
    AVPixelFormat scalerFormat_ = AV_PIX_FMT_NONE;
    bool scalerFullRange_ = false;
    AVFrame* decoded_ = nullptr;
    AVFrame* scaled_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVPacket* audioPacket_ = nullptr;
    bool soundEnded_ = false;
    int64_t nextSoundDts_ = 0;
    // The encoder's priming in the sound's time base: its packets are handed on that much
    // earlier, so that the muxer's edit list skips the priming and the first real sample
    // plays with the first picture.
    int64_t soundPriming_ = 0;
    int firstFrame_ = 0;
    int framesEncoded_ = 0;
    double lastReport_ = -1.0;
};

bool Run::openSound() {
    if (avformat_open_input(&sound_, args_.sound.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(sound_, nullptr) < 0) return false;
    soundIndex_ = av_find_best_stream(sound_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (soundIndex_ < 0) return false;
    const AVStream* in = sound_->streams[soundIndex_];
    int64_t priming = in->codecpar->initial_padding;
    if (priming <= 0 && std::strcmp(sound_->iformat->name, "caf") == 0)
        priming = cafPrimingFrames(args_.sound);
    // No encoder delays its sound by a second; such a number is not a priming.
    if (priming > 0 && priming <= in->codecpar->sample_rate)
        soundPriming_ = av_rescale_q(priming, AVRational{1, in->codecpar->sample_rate}, in->time_base);
    return true;
}

bool Run::openOutput() {
    if (avformat_alloc_output_context2(&output_, nullptr, nullptr, args_.output.c_str()) < 0 || !output_)
        return false;
    const AVOutputFormat* format = output_->oformat;
    // The container's own default may be H.264; the video is always MPEG-4 part 2.
    if (avformat_query_codec(format, AV_CODEC_ID_MPEG4, FF_COMPLIANCE_NORMAL) != 1) return false;
    const AVCodecParameters* soundPar = sound_->streams[soundIndex_]->codecpar;
    if (avformat_query_codec(format, soundPar->codec_id, FF_COMPLIANCE_NORMAL) != 1) return false;

    videoStream_ = avformat_new_stream(output_, nullptr);
    audioStream_ = avformat_new_stream(output_, nullptr);
    if (!videoStream_ || !audioStream_) return false;
    if (avcodec_parameters_copy(audioStream_->codecpar, soundPar) < 0) return false;
    audioStream_->codecpar->codec_tag = 0;
    audioStream_->time_base = sound_->streams[soundIndex_]->time_base;
    return true;
}

bool Run::openCodecs() {
    const AVCodec* mjpeg = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!mjpeg || !mpeg4) return false;
    decoder_ = avcodec_alloc_context3(mjpeg);
    encoder_ = avcodec_alloc_context3(mpeg4);
    if (!decoder_ || !encoder_ || avcodec_open2(decoder_, mjpeg, nullptr) < 0) return false;
    encoder_->width = args_.width;
    encoder_->height = args_.height;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->time_base = AVRational{1, args_.rate};
    encoder_->framerate = AVRational{args_.rate, 1};
    encoder_->bit_rate = args_.bitRate;
    encoder_->sample_aspect_ratio = AVRational{1, 1};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder_, mpeg4, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(videoStream_->codecpar, encoder_) < 0) return false;
    videoStream_->time_base = encoder_->time_base;
    videoStream_->avg_frame_rate = encoder_->framerate;
    videoStream_->r_frame_rate = encoder_->framerate;
    videoStream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;

    decoded_ = av_frame_alloc();
    scaled_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    audioPacket_ = av_packet_alloc();
    if (!decoded_ || !scaled_ || !packet_ || !audioPacket_) return false;
    scaled_->format = AV_PIX_FMT_YUV420P;
    scaled_->width = args_.width;
    scaled_->height = args_.height;
    return av_frame_get_buffer(scaled_, 0) >= 0;
}

bool Run::findFirstFrame() {
    for (int n = 0; n < kStartNumberRange; ++n) {
        if (fileExists(args_.frames.path(n))) {
            firstFrame_ = n;
            return true;
        }
    }
    return false;
}

bool Run::encodeFrame(const std::string& path) {
    if (!readPacket(path, packet_)) return false;
    const int sent = avcodec_send_packet(decoder_, packet_);
    av_packet_unref(packet_);
    if (sent < 0 || avcodec_receive_frame(decoder_, decoded_) < 0) return false;

    bool fullRange = decoded_->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = videoRangeFormat(AVPixelFormat(decoded_->format), fullRange);
    if (!scaler_ || decoded_->width != scalerWidth_ || decoded_->height != scalerHeight_ ||
        format != scalerFormat_ || fullRange != scalerFullRange_) {
        sws_freeContext(scaler_);
        // The ranges are set before the context is initialised: a context made for one range
        // copies frames of the output's size unchanged whatever ranges are set later.
        scaler_ = sws_alloc_context();
        if (!scaler_) return false;
        av_opt_set_int(scaler_, "srcw", decoded_->width, 0);
        av_opt_set_int(scaler_, "srch", decoded_->height, 0);
        av_opt_set_int(scaler_, "src_format", format, 0);
        av_opt_set_int(scaler_, "src_range", fullRange ? 1 : 0, 0);
        av_opt_set_int(scaler_, "dstw", args_.width, 0);
        av_opt_set_int(scaler_, "dsth", args_.height, 0);
        av_opt_set_int(scaler_, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler_, "dst_range", 0, 0);
        av_opt_set_int(scaler_, "sws_flags", SWS_BICUBIC, 0);
        if (sws_init_context(scaler_, nullptr, nullptr) < 0) return false;
        scalerWidth_ = decoded_->width;
        scalerHeight_ = decoded_->height;
        scalerFormat_ = format;
        scalerFullRange_ = fullRange;
    }
    if (av_frame_make_writable(scaled_) < 0) return false;
    sws_scale(scaler_, decoded_->data, decoded_->linesize, 0, decoded_->height, scaled_->data,
              scaled_->linesize);
    av_frame_unref(decoded_);

    scaled_->pts = framesEncoded_;
    if (avcodec_send_frame(encoder_, scaled_) < 0) return false;
    ++framesEncoded_;
    return drainEncoder(false);
}

bool Run::drainEncoder(bool flushing) {
    for (;;) {
        const int received = avcodec_receive_packet(encoder_, packet_);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return !(received == AVERROR(EAGAIN) && flushing);
        if (received < 0) return false;
        // Without a duration the last frame would count for nothing in the file's length.
        packet_->duration = 1;
        av_packet_rescale_ts(packet_, encoder_->time_base, videoStream_->time_base);
        packet_->stream_index = videoStream_->index;
        const double end = double(packet_->pts + packet_->duration) * av_q2d(videoStream_->time_base);
        if (!copySound(end)) return false;
        if (av_interleaved_write_frame(output_, packet_) < 0) return false;
    }
}

bool Run::copySound(double until) {
    const AVStream* in = sound_->streams[soundIndex_];
    while (!soundEnded_) {
        if (audioPacket_->size == 0) {
            for (;;) {
                const int read = av_read_frame(sound_, audioPacket_);
                if (read == AVERROR_EOF) {
                    soundEnded_ = true;
                    return true;
                }
                if (read < 0) return false;
                if (audioPacket_->stream_index == soundIndex_) break;
                av_packet_unref(audioPacket_);
            }
            if (audioPacket_->dts == AV_NOPTS_VALUE) audioPacket_->dts = nextSoundDts_;
            if (audioPacket_->pts == AV_NOPTS_VALUE) audioPacket_->pts = audioPacket_->dts;
            int64_t duration = audioPacket_->duration;
            if (duration <= 0 && in->codecpar->frame_size > 0 && in->codecpar->sample_rate > 0)
                duration = av_rescale_q(in->codecpar->frame_size, AVRational{1, in->codecpar->sample_rate},
                                        in->time_base);
            nextSoundDts_ = audioPacket_->dts + duration;
            audioPacket_->dts -= soundPriming_;
            audioPacket_->pts -= soundPriming_;
        }
        if (until >= 0 && double(audioPacket_->dts) * av_q2d(in->time_base) >= until) return true;
        av_packet_rescale_ts(audioPacket_, in->time_base, audioStream_->time_base);
        audioPacket_->stream_index = audioStream_->index;
        audioPacket_->pos = -1;
        if (av_interleaved_write_frame(output_, audioPacket_) < 0) return false;
        av_packet_unref(audioPacket_);
    }
    return true;
}

void Run::report(bool last) {
    if (!progress_) return;
    const double now = plat::now();
    if (!last) {
        if (lastReport_ < 0) {
            lastReport_ = now;
            return;
        }
        if (now - lastReport_ < kReportInterval) return;
        lastReport_ = now;
    }
    progress_(framesEncoded_);
}

bool Run::run() {
    if (!openSound() || !openOutput() || !openCodecs() || !findFirstFrame()) return false;
    if (avio_open(&output_->pb, args_.output.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(output_, nullptr) < 0) return false;
    for (int n = firstFrame_;; ++n) {
        const std::string path = args_.frames.path(n);
        if (!fileExists(path)) break;
        if (!encodeFrame(path)) return false;
        report(false);
    }
    if (avcodec_send_frame(encoder_, nullptr) < 0 || !drainEncoder(true)) return false;
    if (!copySound(-1)) return false;
    if (av_write_trailer(output_) < 0) return false;
    if (avio_closep(&output_->pb) < 0) return false;
    report(true);
    return true;
}

} // namespace

int main_ffmpeg(int argc, char** argv, FFmpegProgressFunction progress) {
    std::lock_guard lock(gRunLock);
    std::optional<Arguments> args = parseArguments(argc, argv);
    if (!args) return kFailure;
    Run run(std::move(*args), std::move(progress));
    return run.run() ? 0 : kFailure;
}
