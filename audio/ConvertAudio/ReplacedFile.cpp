#include "audio/ConvertAudio/ReplacedFile.h"

#include "audio/ConvertAudio/ConvertError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace convertaudio {

namespace {
std::atomic<unsigned> gScratchCounter{0};
}

ReplacedFile::ReplacedFile(std::string finalPath, const char* operation) : finalPath_(std::move(finalPath)) {
    const std::filesystem::path target(finalPath_);
    // Hidden and unique per process and call, so that concurrent conversions never collide.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = "." + target.filename().string() + ".part-" + std::to_string(getpid()) +
                                 "-" + std::to_string(gScratchCounter.fetch_add(1));
        scratchPath_ = (target.parent_path() / name).string();
        fd_ = ::open(scratchPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw ConvertError(operation, statusFromErrno(errno));
}

ReplacedFile::~ReplacedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(scratchPath_.c_str());
}

void ReplacedFile::write(const void* data, size_t size, const char* operation) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ConvertError(operation, n < 0 ? statusFromErrno(errno) : kUnspecifiedError);
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

void ReplacedFile::commit(const char* operation) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw ConvertError(operation, statusFromErrno(errno));
    if (std::rename(scratchPath_.c_str(), finalPath_.c_str()) != 0)
        throw ConvertError(operation, statusFromErrno(errno));
    committed_ = true;
}

} // namespace convertaudio
