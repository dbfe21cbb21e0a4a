// Lines of text drawn through a clip: only the pieces the clip shows are rendered, whatever
// the line's length and size, and the drawn lines kept never pass their bytes.
#include "platform/graphics/PixelMath.h"
#include "platform/ui/render/CachedTextLines.h"
#include "tests/support/HeapBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using plat::CachedTextLines;
using plat::Image;
using plat::PixelRect;

// Every character half as wide as the size and as tall as it, all ink; notes what it renders.
struct BlockText : plat::TextRasterizer {
    std::vector<std::string> rendered;
    size_t largestPixels = 0, renderedPixels = 0;

    LineMetrics metrics(int pixelSize, bool) override { return {pixelSize, pixelSize}; }
    int measure(const std::string& text, int pixelSize, bool) override {
        return int(text.size()) * std::max(1, pixelSize / 2);
    }
    Image renderLine(const std::string& text, int pixelSize, bool bold) override {
        rendered.push_back(text);
        Image line(measure(text, pixelSize, bold), pixelSize);
        std::fill(line.mutablePixels(), line.mutablePixels() + size_t(line.width()) * size_t(line.height()),
                  plat::packPixel({255, 255, 255, 255}));
        const size_t pixels = size_t(line.width()) * size_t(line.height());
        largestPixels = std::max(largestPixels, pixels);
        renderedPixels += pixels;
        return line;
    }
};

constexpr uint32_t kBlack = plat::packPixel({0, 0, 0, 255});

TEST(CachedTextLinesTest, OnlyThePiecesTheClipShowsAreRendered) {
    struct Case {
        const char* name;
        int size;
        size_t letters;
        bool rightToLeft;
    };
    const Case cases[] = {
        {"2000 letters at 256 px", 256, 2000, false},
        {"8000 letters at 512 px", 512, 8000, false},
        {"520,000 letters at 16 px", 16, 520000, false},
        {"2000 letters at 256 px, right to left", 256, 2000, true},
    };
    for (const Case& c : cases) {
        BlockText text;
        CachedTextLines lines(text, size_t(32) << 20);
        Image target(600, 800);
        const std::string line(c.letters, c.rightToLeft ? 'r' : 'l');
        const int width = text.measure(line, c.size, false);
        // The line's start, then its far end, in the view.
        const int x = c.rightToLeft ? 600 - width : 0;
        for (const int shift : {0, c.rightToLeft ? width - 600 : 600 - width})
            lines.draw(target, {line, c.size, false, c.rightToLeft, kBlack}, x + shift, 10, 1.0,
                       target.bounds());
        EXPECT_LE(text.largestPixels, 2 * CachedTextLines::kPiecePixels) << c.name;
        EXPECT_LE(text.renderedPixels, 4 * CachedTextLines::kPiecePixels) << c.name;
        // Where the view shows the line, its ink is there.
        EXPECT_EQ(target.pixel(0, 10 + c.size / 2), kBlack) << c.name;
        EXPECT_EQ(target.pixel(599, 10 + c.size / 2), kBlack) << c.name;
        // The first piece drawn is the line's start, at the right of a right-to-left line.
        ASSERT_FALSE(text.rendered.empty()) << c.name;
        EXPECT_EQ(text.rendered.front(), line.substr(0, text.rendered.front().size())) << c.name;
    }
}

TEST(CachedTextLinesTest, ALineOutsideTheClipIsNeitherMeasuredNorRendered) {
    BlockText text;
    CachedTextLines lines(text, size_t(32) << 20);
    Image target(100, 100);
    const std::string line(100000, 'x');
    lines.draw(target, {line, 64, false, false, kBlack}, 0, 200, 1.0, target.bounds()); // below
    lines.draw(target, {line, 64, false, false, kBlack}, 100, 0, 1.0, target.bounds()); // right
    EXPECT_TRUE(text.rendered.empty());
}

TEST(CachedTextLinesTest, TheLinesKeptNeverPassTheirBytes) {
    BlockText text;
    const size_t most = size_t(4) << 20;
    CachedTextLines lines(text, most);
    Image target(400, 300);
    text.rendered.reserve(1000);
    const size_t before = testenv::heapBytes();
    size_t largest = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string word = "word" + std::to_string(i);
        lines.draw(target, {word, 100 + i % 50, i % 2 == 1, false, kBlack}, 0, 0, 1.0, target.bounds());
        largest = std::max(largest, testenv::heapBytes() - before);
    }
    // What is kept, and the one line being drawn beside it (at most 75x149 pixels), with
    // room for the cache's own tables.
    EXPECT_LE(largest, most + (size_t(256) << 10));
    EXPECT_GT(largest, most / 2); // they are kept until then
    // A line drawn again while kept is not rendered again.
    const size_t rendered = text.rendered.size();
    lines.draw(target, {"word299", 149, true, false, kBlack}, 0, 0, 1.0, target.bounds());
    EXPECT_EQ(text.rendered.size(), rendered);
}

} // namespace
