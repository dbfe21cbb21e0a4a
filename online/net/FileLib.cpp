/*
 * Fetches URLs synchronously into files or images, and reads and sets file modification times in
 * the platform's reference-date seconds. fetchSuccessfulBody is the one filter both downloads
 * share: an error, a missing response or body, or a non-2xx status yields nothing.
 */
#include "online/net/FileLib.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/net/URLConnection.h"

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

// The body of a complete 2xx answer, or nothing.
std::optional<std::string> fetchSuccessfulBody(const std::string& url) {
    plat::URLConnection::Result result = plat::URLConnection::sendSynchronousRequest(plat::URLRequest(url));
    if (result.error || !result.response || !result.body) return std::nullopt;
    const int status = result.response->statusCode;
    if (status < 200 || status > 299) return std::nullopt;
    return result.body;
}

} // namespace

bool FileLib::saveFileFromURL(const std::optional<std::string>& url, const std::string& filePath) {
    if (!url) return false;
    // Only a whole 2xx body is written: an error page or a broken-off download would
    // otherwise replace a good file.
    std::optional<std::string> body = fetchSuccessfulBody(*url);
    if (!body) return false;
    return plat::writeFileAtomically(filePath, *body);
}

plat::ImageRef FileLib::getUIImageFromURL(const std::string& url) {
    std::optional<std::string> body = fetchSuccessfulBody(url);
    if (!body) return nullptr;
    try {
        return plat::decodeImageData(body->data(), body->size(), url);
    } catch (const plat::ImageError&) {
        return nullptr;
    }
}

bool FileLib::touchFile(const std::string& path) {
    return setFileModificationDate(path, plat::now());
}

bool FileLib::setFileModificationDate(const std::string& path, double date) {
    // The date is converted to Unix seconds, then split into whole seconds and nanoseconds; floor
    // keeps the nanoseconds between 0 and 999999999 even before 1970. For example, a Unix value of
    // 100.25 gives tv_sec 100 and tv_nsec 250000000, and -1.5 gives -2 and 500000000.
    const double unix = date + plat::kReferenceDateUnixOffset;
    const double whole = std::floor(unix);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // access time unchanged
    times[1].tv_sec = time_t(whole);
    times[1].tv_nsec = long((unix - whole) * 1e9);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<double> FileLib::getFileModificationDate(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // This is the inverse of the conversion in setFileModificationDate; stat follows a link to its
    // target.
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9 - plat::kReferenceDateUnixOffset;
}

uint64_t FileLib::folderSize(const std::string& folder) {
    namespace fs = std::filesystem;
    uint64_t total = 0;
    std::error_code error;
    // The first iteration error ends the walk, and the total so far is returned; lstat counts a
    // link's own size rather than its target's.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0) total += uint64_t(info.st_size);
    }
    return total;
}
