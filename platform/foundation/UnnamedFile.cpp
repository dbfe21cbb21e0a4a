#include "platform/foundation/UnnamedFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

std::atomic<bool> gUnnamedAllowed{true};

std::string procEntry(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

int openUnnamedFile(const std::string& folder, mode_t mode) {
    if (!gUnnamedAllowed.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        // Kernels and file systems without O_TMPFILE say so in these ways.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
        return -1;
    }
    // Without /proc the file could never be linked in.
    if (::access(procEntry(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

int linkUnnamedFile(int fd, const std::string& path) {
    if (::linkat(AT_FDCWD, procEntry(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

void setUnnamedFilesAllowed(bool allowed) {
    gUnnamedAllowed.store(allowed);
}

} // namespace plat
