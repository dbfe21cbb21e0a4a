// A page's layout drawn into a view: the view shows exactly what the whole page drawn at
// the same scroll shows there, however the view is clipped and wherever it is scrolled
// (only what reaches the view is drawn, and nothing that reaches it is left out); and the
// pictures kept scaled never pass their bytes, however many sizes one picture is shown at.
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/ui/render/WebPagePainting.h"
#include "tests/support/HeapBytes.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/litehtml/LaidOutPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using testenv::repeated;

std::string aboutPage() {
    std::ifstream in(std::string(JIB_TEST_BUNDLE_DIR) + "/about.html");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A page laid out with its pictures from the bundle, as a web view shows it.
struct ShownPage {
    plat::WebPageLayout layout;
    std::vector<plat::ImageRef> pictures;
};

ShownPage shown(const std::string& markup, double scale) {
    const std::string bundle = JIB_TEST_BUNDLE_DIR;
    std::map<std::string, plat::ImageRef> images;
    std::vector<plat::PictureSize> sizes;
    for (const std::string& url : testweb::layOutHere(markup, 280, 440, scale).pictures) {
        const std::string name = url.substr(url.rfind('/') + 1);
        std::ifstream probe(bundle + "/" + name);
        if (!probe) continue;
        images[url] = plat::decodeImageFile(bundle + "/" + name);
        sizes.push_back({url, images[url]->width(), images[url]->height()});
    }
    ShownPage page{testweb::layOutHere(markup, 280, 440, scale, sizes), {}};
    for (const std::string& url : page.layout.pictures)
        page.pictures.push_back(images.count(url) ? images[url] : nullptr);
    return page;
}

bool samePixels(const plat::Image& a, const plat::Image& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.pixels(), a.pixels() + size_t(a.width()) * size_t(a.height()), b.pixels());
}

TEST(WebPagePainting, AViewShowsWhatTheWholePageShowsThereHoweverItIsClipped) {
    const std::string pages[] = {
        aboutPage(),
        "<body style=\"background:url(aboutBack.png) repeat\"><ul><li>one<li><u>under</u> <s>struck</s></ul>"
        "<p dir=rtl>\xD7\x90 \xD7\x91\xD7\x91</p><img src=missing.png alt=\"Company logo\">"
        "<div style=\"overflow:hidden;height:30px;border:1px solid #000\"><p "
        "style=\"font-size:40px\">Clipped "
        "words</p></div><table border=1><tr><td>a<td style=\"background:#cfc\">b</table>"
        "<form><input type=checkbox checked> <input type=radio checked> <input type=submit></form>" +
            repeated("<p>Words <b>of</b> a <a href=x>long</a> page.</p>", 60),
    };
    for (const std::string& markup : pages) {
        for (const double scale : {1.0, 1.92}) {
            const ShownPage page = shown(markup, scale);
            const auto painter = plat::makeWebPagePainter(testweb::systemText());
            for (const double scrollY : {0.0, 37.0, 150.4, 600.0}) {
                // The whole page below the scroll, and the view's box of it.
                const int width = int(std::lround(280 * scale));
                plat::Image whole(width, int(std::lround((page.layout.height - scrollY + 1) * scale)));
                painter->draw(page.layout, page.pictures, whole, 0, 0, scale, scrollY, whole.bounds(), 1.0);
                const plat::PixelRect view{0, 0, width, int(std::lround(440 * scale))};
                for (const plat::PixelRect clip :
                     {view, plat::PixelRect{0, 0, width, 40}, plat::PixelRect{17, 300, 60, 33},
                      plat::PixelRect{width - 50, view.height - 70, 50, 70}}) {
                    plat::Image shot(view.width, view.height);
                    painter->draw(page.layout, page.pictures, shot, 0, 0, scale, scrollY, clip, 1.0);
                    plat::Image expected(view.width, view.height);
                    plat::drawImage(expected, plat::crop(whole, clip), clip.x, clip.y);
                    EXPECT_TRUE(samePixels(shot, expected))
                        << "scale " << scale << ", scrolled to " << scrollY << ", clip " << clip.x << ","
                        << clip.y << " " << clip.width << "x" << clip.height << " of "
                        << markup.substr(0, 60);
                }
            }
        }
    }
}

TEST(WebPagePainting, PicturesKeptScaledNeverPassTheirBytes) {
    auto picture = std::make_shared<plat::Image>(300, 300);
    std::fill(picture->mutablePixels(), picture->mutablePixels() + 300 * 300,
              plat::packPixel({0, 0, 255, 255}));
    plat::WebPageLayout layout;
    layout.width = layout.height = 1000;
    layout.pictures = {"http://127.0.0.1/p.png"};
    const auto painter = plat::makeWebPagePainter(testweb::systemText());
    plat::Image target(200, 200);
    const size_t before = testenv::heapBytes();
    size_t largest = 0;
    // The picture at 200 sizes (each copy 1 to 3.5 MiB), as a page of many pictures of one
    // address would show it, or one page laid out at many scales.
    for (int side = 500; side < 700; ++side) {
        plat::PageBackground background;
        background.box = {0, 0, side, side};
        background.picture = 0;
        background.tile = {0, 0, side, side};
        layout.items = {{-1, background}};
        painter->draw(layout, {picture}, target, 0, 0, 1.0, 0.0, target.bounds(), 1.0);
        largest = std::max(largest, testenv::heapBytes() - before);
    }
    // 32 MiB kept, the copy being made beside them, and room for the cache's own tables.
    EXPECT_LE(largest, size_t(36) << 20);
    EXPECT_EQ(target.rgba(100, 100).b, 255) << "the picture is drawn";
}

} // namespace
