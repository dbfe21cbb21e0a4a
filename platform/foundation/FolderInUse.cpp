#include "platform/foundation/FolderInUse.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

int openFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Takes the lock on the open folder `fd`, waiting for none; true when it is ours and the
// folder is still the one at `folder` (another process may have put a new one there).
bool lockedAt(int fd, const std::string& folder) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    struct stat held {
    }, there{};
    return ::fstat(fd, &held) == 0 && ::lstat(folder.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

} // namespace

std::unique_ptr<FolderInUse> FolderInUse::claim(const std::string& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) return nullptr;
    if (!lockedAt(fd, folder)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FolderInUse>(new FolderInUse(fd));
}

FolderInUse::~FolderInUse() {
    ::close(fd_);
}

bool FolderInUse::removeUnclaimed(const std::string& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) return errno == ENOENT;
    bool removed = false;
    if (lockedAt(fd, folder)) {
        // Held while it goes, so that no claim starts on it meanwhile.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        removed = !error;
    }
    ::close(fd);
    return removed;
}

} // namespace plat
