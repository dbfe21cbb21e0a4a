#include "platform/audio/backends/sndfile/SoundFileDecoder.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::sndfile {

namespace {

OSStatus statusForOpenFailure(int sfError, int savedErrno) {
    switch (sfError) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return kAudioFileUnsupportedTypeError;
    case SF_ERR_MALFORMED_FILE:
        return kAudioFileInvalidFileError;
    case SF_ERR_UNSUPPORTED_ENCODING:
        return kAudioFormatUnsupportedError;
    default:
        if (savedErrno == ENOENT) return kAudioFileNotFoundError;
        if (savedErrno == EACCES || savedErrno == EPERM) return kAudioFilePermissionError;
        return kAudioFileInvalidFileError;
    }
}

} // namespace

int16_t floatToInt16(float sample) {
    const float scaled = std::nearbyint(sample * 32768.0f);
    if (!(scaled > -32768.0f)) return -32768; // also NaN
    if (scaled > 32767.0f) return 32767;
    return static_cast<int16_t>(scaled);
}

OSStatus decodeSoundFile(const std::string& path, DecodedSound& sound, std::string& reason) {
    sound = DecodedSound{};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        reason = std::strerror(error);
        return error == ENOENT || error == ENOTDIR ? kAudioFileNotFoundError : kAudioFilePermissionError;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return kAudioFileUnsupportedTypeError;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        reason = std::strerror(errno);
        return kAudioFilePermissionError;
    }

    SF_INFO format{};
    errno = 0;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
    if (!file) {
        const int savedErrno = errno;
        reason = sf_strerror(nullptr);
        return statusForOpenFailure(sf_error(nullptr), savedErrno);
    }
    if (format.channels <= 0 || format.samplerate <= 0) {
        sf_close(file);
        reason = "no channels or no sample rate";
        return kAudioFormatUnsupportedError;
    }

    DecodedSound decoded;
    decoded.sampleRate = format.samplerate;
    decoded.channels = format.channels;
    // Read until the data ends rather than trusting the header's length, which a
    // truncated file overstates.
    constexpr sf_count_t kChunkFrames = 8192;
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(format.channels));
    OSStatus status = kAudioNoError;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, chunk.data(), kChunkFrames);
        if (got <= 0) break;
        const size_t count = static_cast<size_t>(got) * static_cast<size_t>(format.channels);
        if (decoded.samples.size() + count > kLargestSoundFileSamples) {
            reason = "longer than this program reads";
            status = kAudioFileInvalidFileError;
            break;
        }
        decoded.samples.insert(decoded.samples.end(), chunk.begin(),
                               chunk.begin() + static_cast<long>(count));
    }
    if (status == kAudioNoError && sf_error(file) != SF_ERR_NO_ERROR) {
        reason = sf_strerror(file);
        status = kAudioFileInvalidFileError;
    }
    sf_close(file);
    if (status == kAudioNoError) sound = std::move(decoded);
    return status;
}

} // namespace plat::sndfile
