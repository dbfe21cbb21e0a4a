/*
 * Lays out markup in this process through litehtml_pages::layOutPage, the way the page worker
 * does, with one text rasterizer shared by every call.
 */
#include "tests/support/litehtml/LaidOutPage.h"

#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

namespace testweb {

std::shared_ptr<plat::TextRasterizer> systemText() {
    // A function-local static, so the rasterizer is made once, on the first call, and every later
    // layout reuses it.
    static const std::shared_ptr<plat::TextRasterizer> text = plat::sdl_ttf::makeTextRasterizer();
    return text;
}

plat::WebPageLayout layOutHere(const std::string& markup, int width, int height, double scale,
                               const std::vector<plat::PictureSize>& pictures) {
    plat::WebPageRequest request;
    request.markup = markup;
    request.url = "http://127.0.0.1/";
    request.width = width;
    request.viewportHeight = height;
    request.scale = scale;
    request.pictures = pictures;
    // Any WebPageRefused that layOutPage throws passes straight to the caller.
    return plat::litehtml_pages::layOutPage(request, *systemText());
}

} // namespace testweb
