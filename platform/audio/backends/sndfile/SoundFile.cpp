#include "platform/audio/SoundFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

OSStatus statusForErrno(int error, OSStatus otherwise) {
    if (error == ENOENT || error == ENOTDIR) return kAudioFileNotFoundError;
    if (error == EACCES || error == EPERM || error == EROFS) return kAudioFilePermissionError;
    return otherwise;
}

OSStatus statusForOpenFailure(int sfError) {
    switch (sfError) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return kAudioFileUnsupportedTypeError;
    case SF_ERR_UNSUPPORTED_ENCODING:
        return kAudioFormatUnsupportedError;
    default:
        return kAudioFileInvalidFileError;
    }
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// libsndfile is never given a descriptor to close, so that every path closes it once.
class Descriptor {
  public:
    Descriptor() = default;
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }

  private:
    int fd_ = -1;
};

} // namespace

// Reading.

struct SoundFileReader::File {
    Descriptor fd; // declared first: closed after the handle
    SndfilePtr handle;
    SF_INFO info{};
};

SoundFileReader::SoundFileReader(std::unique_ptr<File> file)
    : file_(std::move(file)), sampleRate_(file_->info.samplerate), channels_(file_->info.channels),
      declaredFrames_(file_->info.frames) {}

SoundFileReader::~SoundFileReader() = default;

OSStatus SoundFileReader::open(const std::string& path, std::unique_ptr<SoundFileReader>& reader,
                               std::string& reason) {
    reader.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        reason = std::strerror(error);
        return statusForErrno(error, kAudioFileInvalidFileError);
    }
    auto file = std::make_unique<File>();
    file->fd.reset(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return kAudioFileUnsupportedTypeError;
    }
    file->handle.reset(sf_open_fd(fd, SFM_READ, &file->info, SF_FALSE));
    if (!file->handle) {
        reason = sf_strerror(nullptr);
        return statusForOpenFailure(sf_error(nullptr));
    }
    if (file->info.channels <= 0 || file->info.samplerate <= 0) {
        reason = "no channels or no sample rate";
        return kAudioFormatUnsupportedError;
    }
    reader.reset(new SoundFileReader(std::move(file)));
    return kAudioNoError;
}

OSStatus SoundFileReader::read(float* interleaved, int64_t maxFrames, int64_t& frames, std::string* reason) {
    frames = 0;
    if (maxFrames <= 0) return kAudioNoError;
    if (!interleaved) return kAudioParamError;
    const sf_count_t got = sf_readf_float(file_->handle.get(), interleaved, maxFrames);
    if (got > 0) {
        frames = got;
        return kAudioNoError;
    }
    if (sf_error(file_->handle.get()) != SF_ERR_NO_ERROR) {
        if (reason) *reason = sf_strerror(file_->handle.get());
        return kAudioFileInvalidFileError;
    }
    return kAudioNoError;
}

// Writing.

struct SoundFileWriter::File {
    Descriptor ownedFd; // declared first: closed after the handle
    SndfilePtr handle;
    OSStatus status = kAudioNoError;
};

SoundFileWriter::SoundFileWriter(std::unique_ptr<File> file) : file_(std::move(file)) {}

SoundFileWriter::~SoundFileWriter() {
    close();
}

namespace {

OSStatus openWriter(int fd, const SoundFileWriter::Options& options, SndfilePtr& handle,
                    std::string& reason) {
    if (options.sampleRate <= 0 || options.channels <= 0) {
        reason = "no channels or no sample rate";
        return kAudioParamError;
    }
    SF_INFO info{};
    info.samplerate = options.sampleRate;
    info.channels = options.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    handle.reset(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
    if (!handle) {
        reason = sf_strerror(nullptr);
        return kAudioFileWriteError;
    }
    // Decoded or mixed floats may overshoot full scale: clip rather than wrap.
    sf_command(handle.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (options.updateHeaderAlways) sf_command(handle.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return kAudioNoError;
}

} // namespace

OSStatus SoundFileWriter::create(const std::string& path, const Options& options,
                                 std::unique_ptr<SoundFileWriter>& writer, std::string& reason) {
    writer.reset();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int error = errno;
        reason = std::strerror(error);
        return statusForErrno(error, kAudioFileWriteError);
    }
    auto file = std::make_unique<File>();
    file->ownedFd.reset(fd);
    const OSStatus status = openWriter(fd, options, file->handle, reason);
    if (status != kAudioNoError) return status;
    writer.reset(new SoundFileWriter(std::move(file)));
    return kAudioNoError;
}

OSStatus SoundFileWriter::createOnDescriptor(int fd, const Options& options,
                                             std::unique_ptr<SoundFileWriter>& writer, std::string& reason) {
    writer.reset();
    auto file = std::make_unique<File>();
    const OSStatus status = openWriter(fd, options, file->handle, reason);
    if (status != kAudioNoError) return status;
    writer.reset(new SoundFileWriter(std::move(file)));
    return kAudioNoError;
}

OSStatus SoundFileWriter::write(const int16_t* interleaved, int64_t frames) {
    if (!file_->handle) return kAudioFileNotOpenError;
    if (frames <= 0) return kAudioNoError;
    if (file_->status == kAudioNoError && sf_writef_short(file_->handle.get(), interleaved, frames) != frames)
        file_->status = kAudioFileWriteError;
    return file_->status;
}

OSStatus SoundFileWriter::write(const float* interleaved, int64_t frames) {
    if (!file_->handle) return kAudioFileNotOpenError;
    if (frames <= 0) return kAudioNoError;
    if (file_->status == kAudioNoError && sf_writef_float(file_->handle.get(), interleaved, frames) != frames)
        file_->status = kAudioFileWriteError;
    return file_->status;
}

OSStatus SoundFileWriter::close() {
    if (!file_ || !file_->handle) return file_ ? file_->status : kAudioFileNotOpenError;
    if (sf_close(file_->handle.release()) != 0 && file_->status == kAudioNoError)
        file_->status = kAudioFileWriteError;
    file_->ownedFd.reset();
    return file_->status;
}

// Whole files.

int16_t floatToInt16(float sample) {
    const float scaled = std::nearbyint(sample * 32768.0f);
    if (!(scaled > -32768.0f)) return -32768; // also NaN
    if (scaled > 32767.0f) return 32767;
    return static_cast<int16_t>(scaled);
}

OSStatus decodeSoundFile(const std::string& path, DecodedSound& sound, std::string& reason) {
    sound = DecodedSound{};
    std::unique_ptr<SoundFileReader> reader;
    OSStatus status = SoundFileReader::open(path, reader, reason);
    if (status != kAudioNoError) return status;

    DecodedSound decoded;
    decoded.sampleRate = reader->sampleRate();
    decoded.channels = reader->channels();
    constexpr int64_t kChunkFrames = 8192;
    const auto channels = static_cast<size_t>(reader->channels());
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * channels);
    for (;;) {
        int64_t got = 0;
        status = reader->read(chunk.data(), kChunkFrames, got, &reason);
        if (status != kAudioNoError || got == 0) break;
        const size_t count = static_cast<size_t>(got) * channels;
        if (decoded.samples.size() + count > kLargestSoundFileSamples) {
            reason = "longer than this program reads";
            status = kAudioFileInvalidFileError;
            break;
        }
        decoded.samples.insert(decoded.samples.end(), chunk.begin(),
                               chunk.begin() + static_cast<long>(count));
    }
    if (status == kAudioNoError) sound = std::move(decoded);
    return status;
}

} // namespace plat
