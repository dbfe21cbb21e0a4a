// The page worker: lays one web page out for the program, in a process of its own that the
// program starts under the kernel's bounds (platform/foundation/BoundedProcess.h) and reads
// as it would a stranger (platform/ui/WebPageWire.h). It opens the fonts, says it is ready,
// reads the request until its end, and writes the layout, or why there is none, then ends.
// Exit status: 0 answered; kExitOutOfMemory when an allocation failed; 2 a request it could
// not read; 1 anything else (the fonts could not be opened, the answer could not be written).
#include "platform/foundation/BoundedProcess.h"
#include "platform/ui/WebPageWire.h"
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>

namespace {

bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= size_t(written);
    }
    return true;
}

// Standard input until its end, or nothing past `most` bytes.
bool readAll(int fd, std::string& out, size_t most) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (out.size() + size_t(got) > most) return false;
        out.append(buffer, size_t(got));
    }
}

} // namespace

int main() {
    std::set_new_handler([] { ::_exit(plat::kExitOutOfMemory); });
    std::signal(SIGPIPE, SIG_IGN); // a program that gave up: the write fails instead
    std::shared_ptr<plat::TextRasterizer> text;
    try {
        text = plat::sdl_ttf::makeTextRasterizer();
    } catch (const std::exception&) {
        return 1;
    }
    if (!writeAll(1, &plat::kReadyByte, 1)) return 1;
    std::string question;
    if (!readAll(0, question, plat::kWireMostMarkup + plat::kWireMostText + (size_t(4) << 20))) return 2;
    const auto request = plat::decodeRequest(question);
    if (!request) return 2;
    question = std::string();
    std::string answer;
    try {
        answer = plat::encodeAnswer(plat::litehtml_pages::layOutPage(*request, *text));
    } catch (const plat::WebPageRefused& refused) {
        answer = plat::encodeAnswer(refused.refusal());
    }
    return writeAll(1, answer.data(), answer.size()) ? 0 : 1;
}
