/*
 * Checks a video file with libavformat without decoding any frame. A stat rejects anything but a
 * regular file, the container is opened and its stream information read, and each stream's codec
 * is compared with the ones the export writes. The loop stops at the first stream that fails, and
 * the opened context is closed before returning either way.
 */
#include "platform/services/backends/ffmpeg/VideoProbe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <mutex>
#include <sys/stat.h>

namespace plat::ffmpeg {

bool isVideoOurExportWrites(const std::string& path) {
    // A pipe or a device would make libavformat wait or read forever.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    static std::once_flag quiet;
    // call_once sets the quiet level once per process even with callers on several threads; the
    // level is global to FFmpeg in this process.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return false;
    // When stream information cannot be read, the loop never runs and the file fails.
    bool compatible = avformat_find_stream_info(format, nullptr) >= 0;
    int videoStreams = 0;
    for (unsigned i = 0; compatible && i < format->nb_streams; ++i) {
        const AVCodecParameters* stream = format->streams[i]->codecpar;
        switch (stream->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            compatible = stream->codec_id == AV_CODEC_ID_MPEG4 || stream->codec_id == AV_CODEC_ID_MJPEG;
            ++videoStreams;
            break;
        case AVMEDIA_TYPE_AUDIO:
            compatible = stream->codec_id == AV_CODEC_ID_AAC || stream->codec_id == AV_CODEC_ID_PCM_S16LE ||
                         stream->codec_id == AV_CODEC_ID_PCM_S16BE;
            break;
        default:
            compatible = false;
        }
    }
    avformat_close_input(&format);
    // A file with only sound streams fails here through the count.
    return compatible && videoStreams > 0;
}

} // namespace plat::ffmpeg
