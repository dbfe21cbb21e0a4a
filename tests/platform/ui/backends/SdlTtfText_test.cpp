// Text of every script the news and the web view may bring: each character drawn from a
// face that has it (never the box of a missing glyph), right-to-left scripts running right
// to left, and Arabic letters joined; and text at every size keeps few faces open.
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

#include "tests/support/HeapBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 24;
// A character no face has: what a missing glyph looks like.
const std::string kNoFaceHasIt = "\xF4\x8F\xBF\xBD"; // U+10FFFD

// The characters of UTF-8 text, each on its own.
std::vector<std::string> charactersOf(const std::string& text) {
    std::vector<std::string> out;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) out.emplace_back();
        out.back() += char(c);
    }
    return out;
}

// How far apart two coverage images are: the summed difference of their ink, the narrower
// one padded with blank columns.
long inkDistance(const plat::Image& a, const plat::Image& b) {
    long distance = 0;
    const int width = std::max(a.width(), b.width()), height = std::max(a.height(), b.height());
    auto ink = [](const plat::Image& image, int x, int y) {
        return x < image.width() && y < image.height() ? int(plat::pixelAlpha(image.pixel(x, y))) : 0;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            distance += std::abs(ink(a, x, y) - ink(b, x, y));
    return distance;
}

// Two lines side by side, as if drawn one after the other.
plat::Image sideBySide(const plat::Image& left, const plat::Image& right) {
    plat::Image both(left.width() + right.width(), std::max(left.height(), right.height()));
    for (int y = 0; y < both.height(); ++y)
        for (int x = 0; x < both.width(); ++x) {
            const plat::Image& from = x < left.width() ? left : right;
            const int fx = x < left.width() ? x : x - left.width();
            if (y < from.height())
                both.mutablePixels()[size_t(y) * size_t(both.width()) + size_t(x)] = from.pixel(fx, y);
        }
    return both;
}

class SdlTtfTextTest : public ::testing::Test {
  protected:
    plat::Image line(const std::string& text, bool bold = false) {
        return text_->renderLine(text, kSize, bold);
    }

    std::shared_ptr<plat::TextRasterizer> text_ = plat::sdl_ttf::makeTextRasterizer();
};

TEST_F(SdlTtfTextTest, EveryScriptsCharactersAreDrawnNotBoxes) {
    struct Case {
        const char* script;
        std::string characters;
    };
    const Case cases[] = {
        {"Latin", "aéßŁ"},
        {"Greek", "αβγΩ"},
        {"Cyrillic", "жщыЯ"},
        {"Hebrew", "אבגש"},
        {"Arabic", "دذرزو"},
        {"Persian", "پچژگ"},
        {"Chinese (simplified)", "你好世界这"},
        {"Chinese (traditional)", "繁體龍門書"},
        {"Japanese", "あいカキ漢"},
        {"Korean", "한국어글"},
        {"Devanagari", "कखगघ"},
        {"Thai", "กขคง"},
        {"Emoji", "😀👍🎉🚀"},
    };
    for (bool bold : {false, true}) {
        const plat::Image box = line(kNoFaceHasIt, bold);
        for (const Case& c : cases) {
            std::vector<plat::Image> drawn;
            for (const std::string& character : charactersOf(c.characters)) {
                drawn.push_back(line(character, bold));
                EXPECT_GT(inkDistance(drawn.back(), box), 255 * 10)
                    << c.script << " " << character << " bold " << bold;
                EXPECT_EQ(drawn.back().width(), text_->measure(character, kSize, bold))
                    << c.script << " " << character;
            }
            // Boxes all look alike; glyphs do not (some differ by a dot only).
            for (size_t i = 0; i < drawn.size(); ++i)
                for (size_t j = i + 1; j < drawn.size(); ++j)
                    EXPECT_GT(inkDistance(drawn[i], drawn[j]), 255 * 2)
                        << c.script << " " << i << " and " << j << " look alike, bold " << bold;
        }
    }
}

TEST_F(SdlTtfTextTest, RightToLeftScriptsRunRightToLeft) {
    struct Case {
        const char* script;
        std::string first, second; // letters that do not join
    };
    const Case cases[] = {
        {"Hebrew", "א", "ב"},
        {"Arabic", "د", "ر"},
        {"Latin (left to right)", "A", "B"},
    };
    for (const Case& c : cases) {
        const plat::Image pair = line(c.first + c.second);
        const plat::Image first = line(c.first), second = line(c.second);
        const long firstLeft = inkDistance(pair, sideBySide(first, second));
        const long firstRight = inkDistance(pair, sideBySide(second, first));
        if (std::string(c.script).find("left to right") != std::string::npos)
            EXPECT_LT(firstLeft, firstRight) << c.script;
        else
            EXPECT_LT(firstRight, firstLeft) << c.script;
    }
    // Within a left-to-right line, a Hebrew word still reads right to left.
    const plat::Image mixed = line("x אב");
    const plat::Image start = line("x ");
    const plat::Image word = line("אב");
    EXPECT_LT(inkDistance(mixed, sideBySide(start, word)),
              inkDistance(mixed, sideBySide(start, sideBySide(line("א"), line("ב")))));
}

TEST_F(SdlTtfTextTest, ArabicLettersJoin) {
    // Beh joined four times (initial, two medial, final forms) is far narrower than four
    // isolated behs, and "بب" is not two isolated behs side by side.
    const std::string beh = "ب";
    EXPECT_LT(text_->measure(beh + beh + beh + beh, kSize, false) * 4,
              text_->measure(beh, kSize, false) * 4 * 3);
    const plat::Image joined = line(beh + beh);
    const plat::Image isolated = sideBySide(line(beh), line(beh));
    EXPECT_GT(inkDistance(joined, isolated), 255 * 20);
    // The joined word is one stroke: its ink has no blank column from end to end.
    int blankColumns = 0;
    for (int x = 1; x + 1 < joined.width(); ++x) {
        int ink = 0;
        for (int y = 0; y < joined.height(); ++y)
            ink += plat::pixelAlpha(joined.pixel(x, y));
        blankColumns += ink == 0 ? 1 : 0;
    }
    EXPECT_EQ(blankColumns, 0);
}

} // namespace

// Text at every size there is (a page may ask for any) keeps only the faces of a few sizes
// open: each open face holds its own FreeType face and glyph cache, about half a megabyte.
TEST(SdlTtfTextFaces, TextAtEverySizeKeepsFewFacesOpen) {
    auto text = plat::sdl_ttf::makeTextRasterizer();
    const size_t before = testenv::heapBytes();
    for (int size = 10; size < 610; ++size) // Latin, Hebrew and Chinese: three faces a size
        text->measure("Hello \xD7\x90 \xE4\xB8\xAD", size, size % 2 == 0);
    EXPECT_LT(testenv::heapBytes() - before, size_t(64) << 20);
}
