#include "platform/foundation/FileContents.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

int openRegularFile(const std::string& path, int flags, Links links) {
    if (links == Links::Refused) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = ENODEV;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    // Regular files never block; later reads need not check for EAGAIN.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int readOpenFile(int fd, size_t limit, std::string& bytes) {
    std::string read;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        if (size_t(info.st_size) > limit) return EFBIG;
        read.reserve(size_t(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        // The file may grow while it is read: the cap holds for what is read.
        if (size_t(got) > limit - read.size()) return EFBIG;
        read.append(buffer, size_t(got));
    }
    bytes = std::move(read);
    return 0;
}

std::optional<std::string> readRegularFile(const std::string& path, size_t limit, int* error, Links links) {
    const int fd = openRegularFile(path, O_RDONLY, links);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    std::string bytes;
    const int failed = readOpenFile(fd, limit, bytes);
    ::close(fd);
    if (error) *error = failed;
    if (failed != 0) return std::nullopt;
    return bytes;
}

std::string describeReadFault(int error, size_t limit) {
    switch (error) {
    case ENOENT:
        return "does not exist";
    case ELOOP:
        return "is a symbolic link, which is not followed";
    case EISDIR:
        return "is a folder, not a file";
    case ENODEV:
        return "is not a regular file";
    case EFBIG: {
        if (limit == 0) return "is too large";
        const bool mebibytes = limit >= (size_t(1) << 20);
        return "is larger than " + std::to_string(mebibytes ? limit >> 20 : limit >> 10) +
               (mebibytes ? " MB" : " kB");
    }
    case EACCES:
    case EPERM:
        return "may not be read";
    default:
        return std::string("cannot be read (") + std::strerror(error) + ")";
    }
}

std::string describeReadError(const std::string& path, int error, size_t limit) {
    return "\"" + path + "\" " + describeReadFault(error, limit);
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         FileAccess access, int* code, Durability durability) {
    FileReplacement file(path, access, durability);
    const bool written = file.write(bytes) && file.commit();
    if (!written && error) *error = file.problem();
    if (code) *code = file.error();
    return written;
}

} // namespace plat
