#include "platform/foundation/FileReplacement.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UnnamedFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLength = 6;
// A temporary lain this long was left by a process that died: writing one takes far less,
// and a younger one may be another running copy's, about to be renamed.
constexpr time_t kStaleSeconds = 3600;
// Names tried before giving up: another is taken only by chance.
constexpr int kNameAttempts = 100;

// Whether `text` is the end of a temporary's name: six letters and digits, among them a
// capital, a small letter and a digit, which the names people give (".Grid.json.backup",
// ".Grid.json.Backup", ".Grid.json.201405") seldom have.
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

} // namespace

FileReplacement::FileReplacement(std::string path, FileAccess access, Durability durability)
    : path_(std::move(path)), folder_(Paths::deletingLastPathComponent(path_)),
      name_(path_.substr(path_.find_last_of('/') + 1)), // npos + 1 == 0
      durability_(durability) {
    // Unnamed while it is written, so that a process killed meanwhile leaves nothing; named
    // from the start where the file system has no unnamed files.
    const mode_t mode = access == FileAccess::ByUmask ? 0666 : 0600;
    fd_ = openUnnamedFile(folder_, mode);
    if (fd_ < 0 && errno == EOPNOTSUPP) fd_ = createTemporaryBeside(folder_, name_, mode, temporary_);
    if (fd_ < 0) {
        fail("cannot create a temporary file in", folder_, errno);
        return;
    }
    // Exact modes whatever the umask: it may only take bits away.
    const mode_t exact = access == FileAccess::OwnerOnly       ? 0600
                         : access == FileAccess::EveryoneReads ? 0644
                                                               : 0;
    if (exact != 0 && ::fchmod(fd_, exact) != 0) fail("cannot set the mode of", path_, errno);
}

FileReplacement::~FileReplacement() {
    abandon();
}

bool FileReplacement::fail(const char* what, const std::string& file, int error) {
    error_ = error != 0 ? error : EIO;
    problem_ = std::string(what) + " " + file + ": " + std::strerror(error_);
    abandon();
    errno = error_; // for callers that read why from errno
    return false;
}

void FileReplacement::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool FileReplacement::write(std::string_view bytes) {
    if (!ok()) return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return fail("cannot write", path_, errno);
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

bool FileReplacement::commit() {
    if (!ok()) return false;
    const bool flushed = durability_ == Durability::Flushed;
    if (flushed && ::fsync(fd_) != 0) return fail("cannot flush", path_, errno);
    // A link cannot replace a file: the whole file gets a temporary name to be renamed.
    if (temporary_.empty())
        if (const int linked = linkTemporaryBeside(fd_, folder_, name_, temporary_); linked != 0)
            return fail("cannot create a temporary file in", folder_, linked);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail("cannot close", path_, errno);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail("cannot replace", path_, errno);
    temporary_.clear();
    // Make the rename itself durable; a failure here leaves a complete file either way.
    if (flushed) flushFolderEntries(folder_);
    return true;
}

void flushFolderEntries(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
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
