// What a page worker answers, as the program reads it (from a process that may have gone
// wrong in any way): any bytes give a layout whose every count, index, number and text was
// checked, or nothing, without crashing or reading outside its memory; a layout taken is
// drawn at the window's scale and answers hit tests. The first byte picks the answer or,
// past 0xF0, the request the worker reads.
#include "platform/ui/WebPageWire.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/WebPagePainting.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto painter = plat::makeWebPagePainter(plat::sdl_ttf::makeTextRasterizer());
    static const auto picture = std::make_shared<plat::Image>(7, 5);
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] >= 0xF0) {
        if (auto request = plat::decodeRequest(bytes))
            if (plat::decodeRequest(plat::encodeRequest(*request)) != request) __builtin_trap();
        return 0;
    }
    const auto answer = plat::decodeAnswer(bytes);
    if (!answer) return 0;
    const auto* layout = std::get_if<plat::WebPageLayout>(&*answer);
    if (!layout) return 0;
    if (plat::decodeAnswer(plat::encodeAnswer(*layout)) != answer) __builtin_trap();
    // Every other picture has come; a missing one shows its description.
    std::vector<plat::ImageRef> pictures;
    for (size_t i = 0; i < layout->pictures.size(); ++i)
        pictures.push_back(i % 2 ? picture : nullptr);
    plat::Image target(120, 90);
    for (const double scrollY : {0.0, 250.5})
        painter->draw(*layout, pictures, target, 3, -4, 1.92, scrollY, plat::PixelRect{0, 0, 100, 90}, 0.5);
    for (const plat::Point p : {plat::Point{5, 5}, plat::Point{100, 40}, plat::Point{-3, 1e9}})
        (void)layout->hitTest(p);
    return 0;
}
