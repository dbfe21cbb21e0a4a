#include "frontend/ErrorReport.h"

#include "frontend/QuotedText.h"

#include <fcntl.h>
#include <unistd.h>

namespace frontend {

namespace {
int gKeptError = -1;
} // namespace

void keepErrorStream() {
    if (gKeptError < 0) gKeptError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
}

void reportError(const std::string& message) {
    const std::string line = "jibberloo: " + withControlsEscaped(message) + "\n";
    const int fd = gKeptError >= 0 ? gKeptError : STDERR_FILENO;
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = write(fd, line.data() + written, line.size() - written);
        if (n <= 0) return; // nowhere left to say it
        written += size_t(n);
    }
}

} // namespace frontend
