#include "platform/services/NewFile.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/UnnamedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Names tried before giving up: far more than anyone keeps of one stem.
constexpr int kMaxNumber = 100000;
constexpr char kIncomingPrefix[] = ".incoming-";

// Like `mkdir -p`, new folders made with `mode` (less the umask). 0 or an errno.
int makeFolders(const std::string& folder, mode_t mode) {
    int lastError = 0;
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string partial = folder.substr(0, slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) lastError = errno;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return errno == ENOENT && lastError != 0 ? lastError : errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR; // a file stands where a folder should
}

// Narrows `folder` to its owner when it grants others anything; never through a link.
int makePrivate(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0)
        error = errno;
    ::close(fd);
    return error;
}

// The process's umask, read without changing it (umask() would, for every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return 022;
}

// The name for attempt `number`: "<stem><ext>", then "<stem> 2<ext>"...
std::string candidate(const std::string& folder, const std::string& stem, const std::string& extension,
                      int number) {
    return folder + "/" + (number == 1 ? stem + extension : stem + " " + std::to_string(number) + extension);
}

// Writes, sets the mode of and flushes the open new file; 0 or an errno.
int fill(int fd, mode_t mode, const std::function<int(int fd)>& write) {
    if (::fchmod(fd, mode) != 0) return errno;
    if (const int error = write(fd); error != 0) return error;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

// The unnamed way: nothing has a name until the whole file is linked in. -1 when the file
// system cannot do it (nothing was written then).
int writeUnnamed(const std::string& folder, const std::string& stem, const std::string& extension,
                 mode_t mode, const std::function<int(int fd)>& write, std::string& path) {
    const int fd = openUnnamedFile(folder, mode);
    if (fd < 0) return errno == EOPNOTSUPP ? -1 : errno;
    int error = fill(fd, mode, write);
    for (int number = 1; error == 0 && number <= kMaxNumber; ++number) {
        const std::string name = candidate(folder, stem, extension, number);
        const int linked = linkUnnamedFile(fd, name);
        if (linked == 0) {
            path = name;
            break;
        }
        if (linked != EEXIST)
            error = linked;
        else if (number == kMaxNumber)
            error = EEXIST;
    }
    ::close(fd); // flushed already; unlinked, it goes with the descriptor
    return error;
}

// The named way, for file systems without unnamed files.
int writeNamed(const std::string& folder, const std::string& stem, const std::string& extension, mode_t mode,
               const std::function<int(int fd)>& write, std::string& path) {
    std::string temporary = folder + "/" + kIncomingPrefix + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    // What a killed writer left: our prefix, an hour older than our own new file by the file
    // system's clock.
    if (struct stat own{}; ::fstat(fd, &own) == 0)
        removeStaleFiles(
            folder, [](std::string_view name) { return name.starts_with(kIncomingPrefix); },
            own.st_mtim.tv_sec);
    int error = fill(fd, mode, write);
    if (::close(fd) != 0 && error == 0) error = errno;
    for (int number = 1; error == 0 && number <= kMaxNumber; ++number) {
        const std::string name = candidate(folder, stem, extension, number);
        // renameat2 with RENAME_NOREPLACE moves the whole file in, or fails when the name is taken.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            path = name;
            return 0;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            error = errno;
            break;
        }
        // A file system without that flag: a hard link fails the same way on a taken name.
        if (::link(temporary.c_str(), name.c_str()) == 0) {
            ::unlink(temporary.c_str());
            path = name;
            return 0;
        }
        if (errno != EEXIST) error = errno;
    }
    ::unlink(temporary.c_str());
    return error != 0 ? error : EEXIST;
}

} // namespace

std::string describeFileError(int error, const std::string& folder) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "There is not enough free space on the disk.";
    case EACCES:
    case EPERM:
        return "The folder \"" + folder + "\" may not be written to.";
    case EROFS:
        return "The folder \"" + folder + "\" is on a disk that cannot be written to.";
    case ENOTDIR:
        return "\"" + folder + "\" or a folder above it is a file, not a folder.";
    case EEXIST:
        return "The folder \"" + folder + "\" holds too many files of that name.";
    case ENOENT:
        return "The folder \"" + folder + "\" does not exist.";
    default:
        return "The file could not be written to \"" + folder + "\" (" + std::strerror(error) + ").";
    }
}

NewFileResult writeNewFile(const std::string& folder, const std::string& stem, const std::string& extension,
                           NewFileAccess access, const std::function<int(int fd)>& write) {
    auto failed = [&](int error) { return NewFileResult{"", error, describeFileError(error, folder)}; };
    const bool owner = access == NewFileAccess::OwnerOnly;
    if (int error = makeFolders(folder, owner ? 0700 : 0777); error != 0) return failed(error);
    if (owner)
        if (int error = makePrivate(folder); error != 0) return failed(error);
    // fchmod does not apply the umask: it is applied here.
    const mode_t mode = owner ? 0600 : 0666 & ~currentUmask();

    std::string path;
    int error = writeUnnamed(folder, stem, extension, mode, write, path);
    if (error < 0) error = writeNamed(folder, stem, extension, mode, write, path);
    if (error != 0) return failed(error);
    // The new name reaches the disk as the file did.
    flushFolderEntries(folder);
    return {path, 0, ""};
}

} // namespace plat
