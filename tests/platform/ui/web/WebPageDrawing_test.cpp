// Drawing a page costs what its view shows, not what the page holds: a word too long to
// break, at any font size, is rendered only where the view shows it, and a picture shown
// far larger than the view is never scaled whole. Each page is drawn as the window draws
// the about page (280x440 points at 1.92 and 2 pixels a point, at two scroll positions).
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/WebPagePainting.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/litehtml/LaidOutPage.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

namespace {

using testenv::repeated;

// The system font, noting the largest line it rendered and all it rendered, in pixels.
struct CountingText : plat::TextRasterizer {
    std::shared_ptr<plat::TextRasterizer> fonts = plat::sdl_ttf::makeTextRasterizer();
    size_t largestPixels = 0, renderedPixels = 0;

    LineMetrics metrics(int pixelSize, bool bold) override { return fonts->metrics(pixelSize, bold); }
    int measure(const std::string& text, int pixelSize, bool bold) override {
        return fonts->measure(text, pixelSize, bold);
    }
    plat::Image renderLine(const std::string& text, int pixelSize, bool bold) override {
        // Asked of the font only when small enough not to exhaust the test's memory.
        const size_t pixels = size_t(std::max(0, fonts->measure(text, pixelSize, bold))) *
                              size_t(std::max(0, fonts->metrics(pixelSize, bold).height));
        largestPixels = std::max(largestPixels, pixels);
        renderedPixels += pixels;
        return pixels <= (size_t(16) << 20) ? fonts->renderLine(text, pixelSize, bold) : plat::Image(0, 0);
    }
};

struct Case {
    const char* name;
    std::string markup;
};

const Case kPages[] = {
    {"2000 letters at 256 px", "<p style=\"font-size:256px\">" + repeated("m", 2000)},
    {"3000 letters at 180 px", "<p style=\"font-size:180px\">" + repeated("m", 3000)},
    {"8000 letters at 256 px", "<p style=\"font-size:256px\">" + repeated("m", 8000)},
    {"520,000 letters at the normal size", "<p>" + repeated("m", 520000)},
    {"a letter and 87,000 non-breaking spaces", "<p>m" + repeated("&nbsp;", 87000)},
    {"a right-to-left word of 2000 letters at 256 px",
     "<p dir=rtl style=\"font-size:256px\">" + repeated("\xD7\x90", 2000)},
};

// The layouts' pictures, each `picture`.
std::vector<plat::ImageRef> everyPicture(const plat::WebPageLayout& layout, const plat::ImageRef& picture) {
    return std::vector<plat::ImageRef>(layout.pictures.size(), picture);
}

// The page laid out and drawn at the window's scales and scroll positions, `picture` given
// for each it asks for.
template <typename Draw>
void drawAsTheWindowDoes(plat::WebPagePainter& painter, const std::string& markup, Draw&& draw,
                         const plat::ImageRef& picture = nullptr) {
    for (const double scale : {1.92, 2.0}) {
        std::vector<plat::PictureSize> sizes;
        if (picture) sizes.push_back({"http://127.0.0.1/p.png", picture->width(), picture->height()});
        const plat::WebPageLayout layout = testweb::layOutHere(markup, 280, 440, scale, sizes);
        const auto pictures = everyPicture(layout, picture);
        for (const double scrollY : {0.0, 150.0}) {
            plat::Image target(int(280 * scale), int(440 * scale));
            painter.draw(layout, pictures, target, 0, 0, scale, scrollY, target.bounds(), 1.0);
            draw(target);
        }
    }
}

int inkedPixels(const plat::Image& shot) {
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += shot.rgba(x, y).a > 128 ? 1 : 0;
    return count;
}

TEST(WebPageDrawingTest, WordsTooLongToBreakAreRenderedOnlyWhereTheViewShowsThem) {
    auto text = std::make_shared<CountingText>();
    for (const Case& c : kPages) {
        const auto painter = plat::makeWebPagePainter(text);
        text->largestPixels = text->renderedPixels = 0;
        int inked = 0;
        drawAsTheWindowDoes(*painter, c.markup,
                            [&](const plat::Image& shot) { inked = std::max(inked, inkedPixels(shot)); });
        // Each frame is 538x845 or 560x880 pixels: a few frames' worth of text in all.
        EXPECT_LE(text->largestPixels, size_t(2) << 20) << c.name;
        EXPECT_LE(text->renderedPixels, size_t(16) << 20) << c.name;
        EXPECT_GT(inked, 100) << c.name << ": the word is shown";
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define JIB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JIB_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef JIB_ADDRESS_SANITIZER
// The process's address space in bytes.
size_t addressSpace() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// Whether a child process, held to `room` bytes of address space above this one's, lays
// out and shows `markup` (with `picture` given for each it asks for) as the window does.
bool showsWithin(const std::string& markup, const plat::ImageRef& picture, size_t room) {
    const auto painter = plat::makeWebPagePainter(testweb::systemText());
    const pid_t child = fork();
    if (child == 0) {
        try {
            const rlimit limit{addressSpace() + room, addressSpace() + room};
            setrlimit(RLIMIT_AS, &limit);
            drawAsTheWindowDoes(
                *painter, markup, [](const plat::Image&) {}, picture);
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif

TEST(WebPageDrawingTest, PagesAreShownWithinAFewHundredMegabytes) {
#ifdef JIB_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
    auto picture = std::make_shared<plat::Image>(40, 40);
    std::vector<Case> pages(std::begin(kPages), std::end(kPages));
    pages.push_back({"a picture shown 12,000 points square", "<img src=\"p.png\" width=12000 height=12000>"});
    for (const Case& c : pages)
        EXPECT_TRUE(showsWithin(c.markup, picture, size_t(384) << 20)) << c.name;
#endif
}

// A tiled background is drawn from the tiles the view shows, wherever the page is
// scrolled or its box begins.
TEST(WebPageDrawingTest, ATiledBackgroundFillsTheViewWhereverThePageIsScrolled) {
    const auto painter = plat::makeWebPagePainter(testweb::systemText());
    auto tile = std::make_shared<plat::Image>(4, 4);
    std::fill(tile->mutablePixels(), tile->mutablePixels() + 16, plat::packPixel({255, 0, 0, 255}));
    const Case pages[] = {
        {"the body's",
         "<body style=\"margin:0;background:url(p.png) repeat\"><div style=\"height:30000px\">"},
        {"a box's reaching far left",
         "<body style=\"margin:0\"><div style=\"margin-left:-20000px;width:40000px;height:30000px;"
         "background:url(p.png) repeat\">"},
    };
    for (const Case& c : pages)
        for (const double scrollY : {0.0, 5000.0, 20000.0}) {
            const plat::WebPageLayout layout =
                testweb::layOutHere(c.markup, 280, 440, 1.92, {{"http://127.0.0.1/p.png", 4, 4}});
            plat::Image target(538, 845);
            painter->draw(layout, everyPicture(layout, tile), target, 0, 0, 1.92, scrollY, target.bounds(),
                          1.0);
            int red = 0;
            for (int y = 0; y < target.height(); ++y)
                for (int x = 0; x < target.width(); ++x)
                    red += target.rgba(x, y).r == 255 ? 1 : 0;
            EXPECT_EQ(red, target.width() * target.height())
                << c.name << " background, scrolled to " << scrollY;
        }
}

} // namespace
