#include "platform/services/NewFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Names tried before giving up: far more than anyone keeps of one stem.
constexpr int kMaxNumber = 100000;

int makeFolders(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error == std::errc::file_exists) return ENOTDIR; // a file stands where a folder should
    if (error) return error.value();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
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
                           const std::function<int(int fd)>& write) {
    auto failed = [&](int error) { return NewFileResult{"", error, describeFileError(error, folder)}; };
    if (int error = makeFolders(folder); error != 0) return failed(error);

    std::string temporary = folder + "/.incoming-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failed(errno);
    int error = write(fd);
    if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return failed(error);
    }
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string name =
            number == 1 ? stem + extension : stem + " " + std::to_string(number) + extension;
        const std::string path = folder + "/" + name;
        // renameat2 with RENAME_NOREPLACE moves the whole file in, or fails when the name is taken.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return {path, 0, ""};
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            error = errno;
            break;
        }
        // A file system without that flag: a hard link fails the same way on a taken name.
        if (::link(temporary.c_str(), path.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return {path, 0, ""};
        }
        if (errno == EEXIST) continue;
        error = errno;
        break;
    }
    ::unlink(temporary.c_str());
    return failed(error != 0 ? error : EEXIST);
}

} // namespace plat
