// Web pages: laying out and drawing the bundle's about page in the phone's about web view
// (280x440 points), and a 200 KiB page of headings, paragraphs, links, lists and tables in
// a 320x480 view. Target: under 16 ms per frame (layout and drawing) for the about page on
// one core, so the page opens within a frame.
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string aboutPage() {
    std::ifstream in(std::string(JIB_TEST_BUNDLE_DIR) + "/about.html");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// About 200 KiB of ordinary markup.
std::string bigPage() {
    std::string page = "<html><head><title>Big</title></head><body>";
    for (int i = 0; page.size() < 200 * 1024; ++i) {
        page += "<h2>Section " + std::to_string(i) + "</h2><p>Some text of section " + std::to_string(i) +
                " with a <a href=\"/s" + std::to_string(i) +
                "\">link</a>, <b>bold words</b> and a sentence long "
                "enough to wrap across the width of a phone screen at least once or twice.</p>"
                "<ul><li>first item</li><li>second item</li></ul>"
                "<table><tr><td>cell one</td><td>cell two</td></tr></table>";
    }
    return page + "</body></html>";
}

// The page's pictures, from the built bundle.
void givePictures(plat::WebPage& page) {
    for (const std::string& url : page.imageURLs()) {
        const std::string name = url.substr(url.rfind('/') + 1);
        page.setImage(url, plat::decodeImageFile(std::string(JIB_TEST_BUNDLE_DIR) + "/" + name));
    }
}

void frames(benchmark::State& state, const std::string& html, double width, double height,
            bool layoutEachFrame) {
    static const auto engine = plat::litehtml_pages::makeWebPageEngine(plat::sdl_ttf::makeTextRasterizer());
    auto page = engine->createPage(html, "file:///bundle/about.html");
    givePictures(*page);
    page->layout(width, height);
    plat::Image target{int(width), int(height)};
    for (auto _ : state) {
        if (layoutEachFrame) page->layout(width, height);
        page->draw(target, 0, 0, 1.0, 0.0, target.bounds(), 1.0);
        benchmark::DoNotOptimize(target.pixels());
    }
    state.counters["page_bytes"] = double(html.size());
}

void BM_AboutPageLayoutAndDraw(benchmark::State& state) {
    frames(state, aboutPage(), 280, 440, true);
}
BENCHMARK(BM_AboutPageLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_AboutPageOpen(benchmark::State& state) {
    static const auto engine = plat::litehtml_pages::makeWebPageEngine(plat::sdl_ttf::makeTextRasterizer());
    const std::string html = aboutPage();
    plat::Image target(280, 440);
    for (auto _ : state) {
        auto page = engine->createPage(html, "file:///bundle/about.html");
        givePictures(*page);
        page->layout(280, 440);
        page->draw(target, 0, 0, 1.0, 0.0, target.bounds(), 1.0);
        benchmark::DoNotOptimize(target.pixels());
    }
}
BENCHMARK(BM_AboutPageOpen)->Unit(benchmark::kMillisecond);

void BM_BigPageLayoutAndDraw(benchmark::State& state) {
    frames(state, bigPage(), 320, 480, true);
}
BENCHMARK(BM_BigPageLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_BigPageDraw(benchmark::State& state) {
    frames(state, bigPage(), 320, 480, false);
}
BENCHMARK(BM_BigPageDraw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
