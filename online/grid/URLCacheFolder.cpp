/*
 * Keeps each URL's bytes in one folder under a hashed name. Every function opens the folder
 * through openFolder, which fails for a link or a non-folder, and then works with the *at calls
 * relative to that descriptor. Descriptor closes each descriptor it holds on every return path.
 */
#include "online/grid/URLCacheFolder.h"

#include "online/net/QVURLUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Icons and buttons are small; anything larger is not one of ours.
constexpr off_t kMaxCachedFile = 16 * 1024 * 1024;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

int openFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// write may take only part of the bytes, so it loops; an interrupted call is retried, and a result
// of 0 counts as failure so the loop cannot spin.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

} // namespace

namespace URLCacheFolder {

std::string fileNameForURL(const std::string& url) {
    return QVURLUtils::sha1StringWithString(url);
}

bool ensureFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return Descriptor(openFolder(folder)).valid();
}

std::optional<std::string> read(const std::string& folder, const std::string& url) {
    const Descriptor dir(openFolder(folder));
    if (!dir.valid()) return std::nullopt;
    // O_NONBLOCK keeps the open from waiting when the name is a FIFO; the fstat below then turns
    // it away as not a regular file.
    const Descriptor file(
        ::openat(dir.get(), fileNameForURL(url).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxCachedFile)
        return std::nullopt;
    // The buffer is sized from fstat, so it holds at most kMaxCachedFile bytes; the resize after
    // the loop trims it when the file yields fewer bytes than fstat reported.
    std::string bytes(size_t(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

bool write(const std::string& folder, const std::string& url, std::string_view bytes) {
    const Descriptor dir(openFolder(folder));
    if (!dir.valid()) return false;
    const std::string name = fileNameForURL(url);
    // A leftover temporary would make the O_EXCL open fail, so it is unlinked first. For a name h
    // the temporary is ".h.new" in the same folder, so renameat stays within that one folder.
    const std::string temporary = "." + name + ".new";
    ::unlinkat(dir.get(), temporary.c_str(), 0);
    bool written = false;
    {
        const Descriptor file(::openat(dir.get(), temporary.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) return false;
        written = writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    }
    if (written && ::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) == 0) return true;
    ::unlinkat(dir.get(), temporary.c_str(), 0);
    return false;
}

bool contains(const std::string& folder, const std::string& url) {
    const Descriptor dir(openFolder(folder));
    struct stat info {};
    return dir.valid() &&
           ::fstatat(dir.get(), fileNameForURL(url).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

bool remove(const std::string& folder, const std::string& url) {
    const Descriptor dir(openFolder(folder));
    // A folder that does not exist holds no entry, which counts as removed; any other failure to
    // open the folder does not.
    if (!dir.valid()) return errno == ENOENT;
    return ::unlinkat(dir.get(), fileNameForURL(url).c_str(), 0) == 0 || errno == ENOENT;
}

} // namespace URLCacheFolder
