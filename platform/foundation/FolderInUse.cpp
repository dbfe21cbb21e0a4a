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

// Whether the open folder `fd` is still the one at `folder` (another process may have put a
// new one there).
bool stillAt(int fd, const std::string& folder) {
    struct stat held {
    }, there{};
    return ::fstat(fd, &held) == 0 && ::lstat(folder.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

// Takes the lock on the open folder `fd`, waiting for none; true when it is ours and the
// folder is still the one at `folder`. Otherwise errno is EWOULDBLOCK when a claim holds it.
bool lockedAt(int fd, const std::string& folder) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    errno = 0;
    return stillAt(fd, folder);
}

// Removes `folder` and all in it, never through a link; true when it went.
bool removeAll(const std::string& folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}

} // namespace

std::unique_ptr<FolderInUse> FolderInUse::claim(const std::string& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) return nullptr;
    if (!lockedAt(fd, folder)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FolderInUse>(new FolderInUse(fd, folder));
}

FolderInUse::~FolderInUse() {
    ::close(fd_);
}

bool FolderInUse::removeUnclaimed(const std::string& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) return errno == ENOENT;
    // Held while it goes, so that no claim starts on it meanwhile.
    const bool removed = lockedAt(fd, folder) && removeAll(folder);
    ::close(fd);
    return removed;
}

bool FolderInUse::isClaimed(const std::string& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) return false;
    const bool claimed = !lockedAt(fd, folder) && errno == EWOULDBLOCK;
    ::close(fd);
    return claimed;
}

bool FolderInUse::removeFolder() {
    return stillAt(fd_, folder_) && removeAll(folder_);
}

} // namespace plat
