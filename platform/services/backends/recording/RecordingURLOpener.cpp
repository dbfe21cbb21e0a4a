#include "platform/services/backends/recording/RecordingURLOpener.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace plat::url_opener_backends {

namespace {

// "" when the line was appended, else why not.
std::string appendLine(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot record the URL in " + path + ": " + std::strerror(errno);
    const std::string line = text + "\n";
    size_t done = 0;
    std::string failure;
    while (done < line.size()) {
        const ssize_t written = ::write(fd, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failure = "cannot record the URL in " + path + ": " + std::strerror(written < 0 ? errno : EIO);
            break;
        }
        done += size_t(written);
    }
    ::close(fd);
    return failure;
}

} // namespace

RecordingURLOpener::RecordingURLOpener(std::string file) : file_(std::move(file)) {}

URLOpenResult RecordingURLOpener::open(const std::string& url) {
    std::lock_guard lock(mutex_);
    if (!file_.empty())
        if (std::string failure = appendLine(file_, url); !failure.empty())
            return {false, std::move(failure)};
    opened_.push_back(url);
    return {true, ""};
}

std::vector<std::string> RecordingURLOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

void RecordingURLOpener::setHandledSchemes(std::vector<std::string> schemes) {
    for (std::string& scheme : schemes)
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
    std::lock_guard lock(mutex_);
    handledSchemes_ = std::move(schemes);
}

bool RecordingURLOpener::hasHandlerForScheme(const std::string& scheme) {
    std::lock_guard lock(mutex_);
    return std::find(handledSchemes_.begin(), handledSchemes_.end(), scheme) != handledSchemes_.end();
}

} // namespace plat::url_opener_backends
