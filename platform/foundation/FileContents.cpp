#include "platform/foundation/FileContents.h"

#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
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

namespace {

std::string systemError(const std::string& what, const std::string& path, int code) {
    return what + " " + path + ": " + std::strerror(code);
}

// A new file "<folder>/.<name>.XXXXXX" of its own (never one that was there), created with
// `mode` less the umask; -1 with errno otherwise. The name comes from the kernel's random
// source, not the program's, whose draws tests may script.
int createTemporaryBeside(const std::string& folder, const std::string& name, mode_t mode,
                          std::string& temporary) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
        temporary = (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".";
        for (unsigned char r : random)
            temporary += kLetters[r % (sizeof kLetters - 1)];
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         FileAccess access, int* code, Durability durability) {
    const std::string folder = Paths::deletingLastPathComponent(path);
    const std::string name = path.substr(path.find_last_of('/') + 1); // npos + 1 == 0
    auto failed = [&](int errorCode, std::string message) {
        if (error) *error = std::move(message);
        if (code) *code = errorCode;
        return false;
    };
    std::string temporary;
    const int fd =
        createTemporaryBeside(folder, name, access == FileAccess::ByUmask ? 0666 : 0600, temporary);
    if (fd < 0) return failed(errno, systemError("cannot create a temporary file in", folder, errno));
    auto abandon = [&](const char* what, int errorCode, bool open) {
        if (open) ::close(fd);
        ::unlink(temporary.c_str());
        return failed(errorCode, systemError(what, temporary, errorCode));
    };
    // Exact modes whatever the umask: it may only take bits away.
    if (access == FileAccess::OwnerOnly && ::fchmod(fd, 0600) != 0)
        return abandon("cannot set the mode of", errno, true);
    if (access == FileAccess::EveryoneReads && ::fchmod(fd, 0644) != 0)
        return abandon("cannot set the mode of", errno, true);
    if (!writeAll(fd, bytes)) return abandon("cannot write", errno, true);
    const bool flushed = durability == Durability::Flushed;
    if (flushed && ::fsync(fd) != 0) return abandon("cannot flush", errno, true);
    if (::close(fd) != 0) return abandon("cannot close", errno, false);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return failed(renameError, systemError("cannot replace", path, renameError));
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const int folderFd = flushed ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    if (code) *code = 0;
    return true;
}

} // namespace plat
