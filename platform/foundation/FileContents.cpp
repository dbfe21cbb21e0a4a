#include "platform/foundation/FileContents.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UnnamedFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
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

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLength = 6;
// A temporary lain this long was left by a process that died: writing one takes far less,
// and a younger one may be another running copy's, about to be renamed.
constexpr time_t kStaleSeconds = 3600;
// Names tried before giving up: another is taken only by chance.
constexpr int kNameAttempts = 100;

// Whether `text` is the end of a temporary's name: six letters and digits, among them a
// capital, a small letter and a digit, which the names people give (".Grid.json.backup",
// ".Grid.json.201405") seldom have.
bool isTemporaryEnd(std::string_view text) {
    if (text.size() != kRandomLength) return false;
    bool capital = false, small = false, digit = false;
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z')
            capital = true;
        else if (c >= 'a' && c <= 'z')
            small = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else
            return false;
    }
    return capital && small && digit;
}

// A name "<folder>/.<name>.XXXXXX" for a temporary, its end drawn until isTemporaryEnd holds;
// nothing when there is no randomness. The kernel's random source, not the program's, whose
// draws tests may script.
std::optional<std::string> temporaryName(const std::string& folder, const std::string& name) {
    std::string end;
    while (!isTemporaryEnd(end)) {
        unsigned char random[kRandomLength] = {};
        if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return std::nullopt;
        end.clear();
        for (const unsigned char r : random)
            end += kLetters[r % (sizeof kLetters - 1)];
    }
    return (folder == "/" ? std::string("/") : folder + "/") + "." + name + "." + end;
}

// A new file named by temporaryName (never one that was there), created with `mode` less
// the umask; -1 with errno otherwise.
int createTemporaryBeside(const std::string& folder, const std::string& name, mode_t mode,
                          std::string& temporary) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::optional<std::string> candidate = temporaryName(folder, name);
        if (!candidate) return -1;
        const int fd = ::open(candidate->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) temporary = *candidate;
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Links the unnamed file `fd` in under a name from temporaryName, which `temporary` then
// holds; 0 or an errno.
int linkTemporaryBeside(int fd, const std::string& folder, const std::string& name, std::string& temporary) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::optional<std::string> candidate = temporaryName(folder, name);
        if (!candidate) return errno;
        const int error = linkUnnamedFile(fd, *candidate);
        if (error == 0) temporary = *candidate;
        if (error != EEXIST) return error;
    }
    return EEXIST;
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
    // Unnamed while it is written, so that a process killed meanwhile leaves nothing; named
    // from the start where the file system has no unnamed files.
    const mode_t mode = access == FileAccess::ByUmask ? 0666 : 0600;
    std::string temporary; // its name, once it has one
    int fd = openUnnamedFile(folder, mode);
    if (fd < 0 && errno == EOPNOTSUPP) fd = createTemporaryBeside(folder, name, mode, temporary);
    if (fd < 0) return failed(errno, systemError("cannot create a temporary file in", folder, errno));
    auto abandon = [&](const char* what, int errorCode, bool open) {
        if (open) ::close(fd);
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return failed(errorCode, systemError(what, temporary.empty() ? path : temporary, errorCode));
    };
    // Exact modes whatever the umask: it may only take bits away.
    if (access == FileAccess::OwnerOnly && ::fchmod(fd, 0600) != 0)
        return abandon("cannot set the mode of", errno, true);
    if (access == FileAccess::EveryoneReads && ::fchmod(fd, 0644) != 0)
        return abandon("cannot set the mode of", errno, true);
    if (!writeAll(fd, bytes)) return abandon("cannot write", errno, true);
    const bool flushed = durability == Durability::Flushed;
    if (flushed && ::fsync(fd) != 0) return abandon("cannot flush", errno, true);
    // A link cannot replace a file: the whole file gets a temporary name to be renamed.
    if (temporary.empty())
        if (const int linked = linkTemporaryBeside(fd, folder, name, temporary); linked != 0) {
            ::close(fd);
            return failed(linked, systemError("cannot create a temporary file in", folder, linked));
        }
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

void removeStaleFiles(const std::string& folder, const std::function<bool(std::string_view)>& matches,
                      time_t now) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!matches(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (info.st_mtim.tv_sec + kStaleSeconds < now) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void removeLeftoverTemporaries(const std::string& folder,
                               const std::function<bool(std::string_view)>& written) {
    // File times are the wall clock's, whatever clock the run goes by.
    const auto now = time_t(SystemClock().now() + kReferenceDateUnixOffset);
    removeStaleFiles(
        folder,
        [&](std::string_view entryName) {
            // ".<name>.XXXXXX"
            if (entryName.size() < kRandomLength + 3 || entryName[0] != '.') return false;
            const size_t dot = entryName.size() - kRandomLength - 1;
            return entryName[dot] == '.' && isTemporaryEnd(entryName.substr(dot + 1)) &&
                   written(entryName.substr(1, dot - 1));
        },
        now);
}

} // namespace plat
