// The HTML a web view receives, laid out as the web view has it laid out: first by a page
// worker kept for input after input, under the worker's own bounds for each (so that an
// input costing past them is one the worker refuses, as it would in the program, and never
// a time-out here), then, when the worker answered, again in this process, where the fuzzer
// sees what the layout reached. The worker never crashes and never answers malformed; the
// layout here is the one the worker answered, whole across the wire; it draws, answers hit
// tests at a few points and at another width; a page the engine refuses is refused in both.
// The quick scan of a page's tags never counts its nesting far below the parser's tree, and
// the measure of a laid-out page's table grids is never below the grids litehtml builds for
// it, which stay within the limit. The page's address names a host only for its links to be
// resolved against: the engine fetches nothing (pictures are listed, never loaded), so no
// name is looked up.
#include "platform/foundation/BoundedProcess.h"
#include "platform/ui/WebPageWire.h"
#include "platform/ui/backends/litehtml/HtmlNesting.h"
#include "platform/ui/backends/litehtml/HtmlNestingScan.h"
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/WebPagePainting.h"
#include "tests/support/litehtml/MeasuredPage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void checkScanAgainstParser(const std::string& html) {
    using namespace plat::litehtml_pages;
    const std::string markup = defuseMarkup(html);
    // Eight times the depth and twice the work the page's own scan allows: past every page
    // it lets through, yet bounded, as each tag may walk the open elements (a work limit
    // of 2^26 took 30 s under the sanitizers on 19,500 open divs).
    const NestingScan scan = scanNesting(markup, ScanLimits{4096, 4096, 1LL << 23});
    if (scan.exceeded != NestingScan::Exceeded::None) return;
    const Nesting exact = measureNesting(markup, NestingLimits{1 << 20, 1 << 20, 1 << 20, 1LL << 40});
    if (exact.depth > 2 * scan.depth + 8) __builtin_trap();
}

// The worker's bounds here: a second of processor time, so that an input the worker lays
// out costs this process no more than about three seconds again (laid out twice and parsed
// once more), within the fuzzer's time-out of ten on a busy machine.
plat::ProcessBounds fuzzingBounds() {
    plat::ProcessBounds bounds;
    bounds.cpuSeconds = 1.0;
    bounds.wallSeconds = 3.0;
    return bounds;
}

// Whether a run ended at the worker's bounds, as an input that costs too much does.
bool endedAtItsBounds(const plat::BoundedRun& run) {
    return run.end == plat::BoundedRun::End::TooLong || run.end == plat::BoundedRun::End::TooMuchMemory ||
           run.end == plat::BoundedRun::End::AnswerTooLong;
}

// The worker's answer to `request`, or nothing when it refused the page at its bounds. One
// worker is kept for input after input, as the program keeps one for page after page, and
// started again after an input it was killed for.
std::optional<plat::WebPageAnswer> askTheWorker(const plat::WebPageRequest& request) {
    static const std::atomic<bool> never{false};
    static plat::BoundedWorker worker;
    if (!worker.alive()) {
        const plat::BoundedRun started = worker.start({JIB_PAGE_WORKER}, fuzzingBounds(), never);
        if (endedAtItsBounds(started)) return std::nullopt; // a machine too busy to start it
        if (started.end != plat::BoundedRun::End::Answered) __builtin_trap(); // it could not start
    }
    const plat::BoundedRun run = worker.ask(plat::encodeRequest(request), fuzzingBounds(), never);
    if (endedAtItsBounds(run)) return std::nullopt;
    // The worker crashed (its report is on standard error) or broke the protocol.
    if (run.end != plat::BoundedRun::End::Answered) __builtin_trap();
    auto answer = plat::decodeAnswer(run.answer);
    if (!answer) __builtin_trap(); // the worker answered something malformed
    return answer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto text = plat::sdl_ttf::makeTextRasterizer();
    static const auto painter = plat::makeWebPagePainter(text);
    const std::string html(reinterpret_cast<const char*>(data), size);
    checkScanAgainstParser(html);
    plat::WebPageRequest request;
    request.markup = html;
    request.url = "http://page.example/dir/index.html";
    const auto answered = askTheWorker(request);
    if (!answered) return 0;
    plat::WebPageLayout layout;
    try {
        layout = plat::litehtml_pages::layOutPage(request, *text);
    } catch (const plat::WebPageRefused& refused) {
        const auto* refusal = std::get_if<plat::WebPageRefusal>(&*answered);
        if (!refusal || *refusal != refused.refusal()) __builtin_trap();
        return 0;
    }
    if (!std::holds_alternative<plat::WebPageLayout>(*answered) ||
        std::get<plat::WebPageLayout>(*answered) != layout)
        __builtin_trap();
    long long cells = 0;
    for (const auto& grid : testweb::MeasuredPage(plat::litehtml_pages::defuseMarkup(html)).grids()) {
        if (grid.built.rows > grid.measured.rows || grid.built.columns > grid.measured.columns)
            __builtin_trap();
        cells += (long long)grid.built.rows * grid.built.columns;
    }
    if (cells > testweb::GridLimits{}.cells) __builtin_trap();
    request.width = 540;
    request.scale = 1.92;
    for (const plat::WebPageLayout& shown : {layout, plat::litehtml_pages::layOutPage(request, *text)}) {
        plat::Image target(160, 120);
        painter->draw(shown, std::vector<plat::ImageRef>(shown.pictures.size()), target, 0, 0, 1.92, 10.0,
                      target.bounds(), 1.0);
        for (const plat::Point p : {plat::Point{5, 5}, plat::Point{100, 40}, plat::Point{300, 400}})
            (void)shown.hitTest(p);
        for (const auto& form : shown.forms)
            if (form.method != "GET" && form.method != "POST") __builtin_trap();
    }
    return 0;
}
