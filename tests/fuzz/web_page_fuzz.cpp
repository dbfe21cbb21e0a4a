// The HTML a web view receives: any bytes parse into a page that lays out at a phone's and
// a tablet's width, draws, answers hit tests at a few points and lists its forms and
// pictures, or are refused, without crashing, hanging or reading outside its memory. The
// quick scan of a page's tags never counts its nesting far below the parser's tree, and the
// measure of a shown page's table grids is never below the grids litehtml builds for it,
// which stay within the limit. The page's address names a host only for its links to be
// resolved against: the engine fetches nothing (pictures are listed, never loaded), so no
// name is looked up.
#include "platform/ui/backends/litehtml/HtmlNesting.h"
#include "platform/ui/backends/litehtml/HtmlNestingScan.h"
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "tests/support/litehtml/MeasuredPage.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto engine = plat::litehtml_pages::makeWebPageEngine(plat::sdl_ttf::makeTextRasterizer());
    const std::string html(reinterpret_cast<const char*>(data), size);
    checkScanAgainstParser(html);
    std::unique_ptr<plat::WebPage> page;
    try {
        page = engine->createPage(html, "http://page.example/dir/index.html");
    } catch (const plat::WebPageRefused&) {
        return 0;
    }
    // The grids are compared on a second parse of the page, which a style sheet near the
    // matching limit makes cost seconds under the sanitizers: such a page is styled no
    // further there (and its grids not built), so that the whole input stays well within
    // the fuzzer's time-out.
    plat::litehtml_pages::SelectorLimits cheaperStyles;
    cheaperStyles.work /= 8;
    long long cells = 0;
    for (const auto& grid :
         testweb::MeasuredPage(plat::litehtml_pages::defuseMarkup(html), {}, cheaperStyles).grids()) {
        if (grid.built.rows > grid.measured.rows || grid.built.columns > grid.measured.columns)
            __builtin_trap();
        cells += (long long)grid.built.rows * grid.built.columns;
    }
    if (cells > testweb::GridLimits{}.cells) __builtin_trap();
    for (const double width : {320.0, 540.0}) {
        page->layout(width, 480.0);
        plat::Image target(160, 120);
        page->draw(target, 0, 0, 1.0, 10.0, target.bounds(), 1.0);
        for (const plat::Point p : {plat::Point{5, 5}, plat::Point{100, 40}, plat::Point{300, 400}})
            (void)page->hitTest(p);
    }
    for (const auto& form : page->forms())
        if (form.method != "GET" && form.method != "POST") __builtin_trap();
    (void)page->imageURLs();
    (void)page->title();
    return 0;
}
