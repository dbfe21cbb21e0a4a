// The page worker: lays web pages out for the program, in a process of its own that the
// program starts under the kernel's bounds and keeps to ask page after page
// (BoundedWorker in platform/foundation/BoundedProcess.h), reading its answers as it would a
// stranger's (platform/ui/WebPageWire.h). It opens the fonts, says it is ready, then reads
// requests one after another, each framed by its length (BoundedFrames.h), and answers each
// with the layout, or why there is none, framed the same way, keeping its fonts between them,
// until its input ends. Exit status: 0 its input ended; kExitOutOfMemory when an allocation
// failed; 2 a request it could not read; 1 anything else (the fonts could not be opened, an
// answer could not be written).
#include "platform/foundation/BoundedFrames.h"
#include "platform/foundation/BoundedProcess.h"
#include "platform/ui/WebPageWire.h"
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

#include <unistd.h>

#include <csignal>
#include <new>
#include <string>

namespace {

// The most a request takes: its markup, its other texts, and room for its pictures' sizes.
constexpr size_t kMostRequestBytes = plat::kWireMostMarkup + plat::kWireMostText + (size_t(4) << 20);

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
    if (!plat::writeReadyByte(1)) return 1;
    for (;;) {
        std::string question;
        switch (plat::readFramedQuestion(0, question, kMostRequestBytes)) {
        case plat::QuestionRead::Asked:
            break;
        case plat::QuestionRead::NoMore:
            return 0;
        case plat::QuestionRead::Broken:
            return 2;
        }
        const auto request = plat::decodeRequest(question);
        if (!request) return 2;
        question = std::string();
        std::string answer;
        try {
            answer = plat::encodeAnswer(plat::litehtml_pages::layOutPage(*request, *text));
        } catch (const plat::WebPageRefused& refused) {
            answer = plat::encodeAnswer(refused.refusal());
        }
        if (!plat::writeFramedAnswer(1, answer)) return 1;
    }
}
