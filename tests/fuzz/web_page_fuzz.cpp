// The HTML a web view receives: any bytes parse into a page that lays out at a phone's and
// a tablet's width, draws, answers hit tests at a few points and lists its forms and
// pictures, without crashing, hanging or reading outside its memory.
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto engine = plat::litehtml_pages::makeWebPageEngine(plat::sdl_ttf::makeTextRasterizer());
    const std::string html(reinterpret_cast<const char*>(data), size);
    auto page = engine->createPage(html, "http://page.example/dir/index.html");
    for (const double width : {320.0, 540.0}) {
        page->layout(width, 480.0);
        plat::Image target(160, 120);
        page->draw(target, 0, 0, 0.5, 10.0, target.bounds(), 1.0);
        for (const plat::Point p : {plat::Point{5, 5}, plat::Point{100, 40}, plat::Point{300, 400}})
            (void)page->hitTest(p);
    }
    for (const auto& form : page->forms())
        if (form.method != "GET" && form.method != "POST") __builtin_trap();
    (void)page->imageURLs();
    (void)page->title();
    return 0;
}
