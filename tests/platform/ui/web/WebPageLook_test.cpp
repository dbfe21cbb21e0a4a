// How pages look: a comma after a link stays on the link's line, a checked box shows its
// tick, a list box shows its chosen option closed, a missing picture shows its description,
// and right-to-left blocks read from the right (pixels of the rendered window). The pages'
// address is a loopback server's, so that their pictures are asked of it and no name is
// looked up.
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/platform/ui/web/WebFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using testnet::Answer;
using testnet::TestServer;
using webtest::WebFixture;

namespace {

struct InkRun {
    int left, right; // columns [left, right)
};

bool dark(const plat::Image& shot, int x, int y) {
    const plat::Rgba p = shot.rgba(x, y);
    return p.r + p.g + p.b < 3 * 160;
}

// Stretches of columns with ink in rows [top, bottom), parted by at least `gap` blank columns.
std::vector<InkRun> inkRuns(const plat::Image& shot, int top, int bottom, int gap = 3) {
    std::vector<InkRun> runs;
    int blank = gap;
    for (int x = 0; x < shot.width(); ++x) {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y)
            ink = dark(shot, x, y);
        if (ink) {
            if (blank >= gap || runs.empty())
                runs.push_back({x, x + 1});
            else
                runs.back().right = x + 1;
            blank = 0;
        } else {
            ++blank;
        }
    }
    return runs;
}

int darkPixels(const plat::Image& shot, plat::PixelRect r) {
    int count = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            count += dark(shot, x, y) ? 1 : 0;
    return count;
}

class WebPageLookTest : public ::testing::Test, public WebFixture {
  protected:
    // The window with `body` shown in a page of 20-point lines and no margins.
    plat::Image shotOf(const std::string& body) {
        web->loadHTMLString("<body style=\"margin:0;font-size:16px;line-height:20px;background:#fff\">" +
                                body + "</body>",
                            server.url("/"));
        settle();
        plat::SoftwareRenderer renderer(text);
        plat::Image shot = renderer.renderImage(*screen.window);
        plat::writePngFile(shot, scope.folder() + "/page.png"); // to look at when a test fails
        return shot;
    }

    TestServer server;
};

TEST_F(WebPageLookTest, TheCommaAfterALinkNeverStartsALine) {
    // At some of these widths the link ends its line exactly; the comma must go with it.
    for (int width = 100; width <= 200; width += 2) {
        const plat::Image shot = shotOf("<div style=\"width:" + std::to_string(width) +
                                        "px\">Read the terms of <a href=\"/t\">use</a>, then go.</div>");
        for (int line = 0; line < 4; ++line) {
            const auto runs = inkRuns(shot, line * 20, line * 20 + 20);
            if (runs.empty()) continue;
            EXPECT_GT(runs.front().right - runs.front().left, 5)
                << "a line starts with a comma at width " << width << ", line " << line;
        }
    }
}

TEST_F(WebPageLookTest, ACheckedBoxShowsItsMarkAndAnUncheckedOneStaysEmpty) {
    const plat::Image shot = shotOf("<input type=\"checkbox\" checked style=\"margin:0\"><br>"
                                    "<input type=\"checkbox\" style=\"margin:0\"><br>"
                                    "<input type=\"radio\" checked style=\"margin:0\">");
    // Each box is 13 points with a 1-point border; its inside is rows and columns 2...10.
    auto inside = [&](int line) {
        const auto runs = inkRuns(shot, line * 20, line * 20 + 20);
        EXPECT_FALSE(runs.empty()) << "line " << line;
        if (runs.empty()) return 0;
        int top = line * 20;
        while (top < line * 20 + 20 && !dark(shot, runs.front().left, top))
            ++top;
        return darkPixels(shot, {runs.front().left + 2, top + 2, 9, 9});
    };
    EXPECT_GT(inside(0), 8); // the tick
    EXPECT_EQ(inside(1), 0); // empty
    EXPECT_GT(inside(2), 8); // the dot
}

TEST_F(WebPageLookTest, AListBoxShowsItsChosenOptionClosed) {
    const std::string options[] = {
        "<option>Apples</option><option selected>Pears and quinces</option><option>Figs</option>",
        "<option>Apples</option><option>Pears and quinces</option><option>Figs</option>"};
    std::vector<int> widths;
    for (const std::string& list : options) {
        const plat::Image shot = shotOf("<select name=\"fruit\">" + list + "</select>");
        const auto runs = inkRuns(shot, 0, 24, 40); // the box and everything in it
        ASSERT_EQ(runs.size(), 1u);
        widths.push_back(runs.front().right - runs.front().left);
    }
    const auto width = [&](const std::string& words) { return text->measure(words, 14, false); };
    // The chosen option and the arrow inside a box, not all options run together.
    EXPECT_GE(widths[0], width("Pears and quinces"));
    EXPECT_LT(widths[0], width("Pears and quinces") + 40);
    EXPECT_GE(widths[1], width("Apples"));
    EXPECT_LT(widths[1], width("Apples") + 40);
}

TEST_F(WebPageLookTest, AMissingPictureShowsItsDescription) {
    server.answer("/missing.png", Answer::text("No such picture", 404));
    const plat::Image with = shotOf("<img src=\"/missing.png\" alt=\"Company logo\">");
    EXPECT_GT(darkPixels(with, {0, 0, 320, 24}), 60);
    const auto runs = inkRuns(with, 0, 24, 8);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs.front().right - runs.front().left, text->measure("Company logo", 14, false), 4);
    const plat::Image without = shotOf("<img src=\"/missing.png\">");
    EXPECT_EQ(darkPixels(without, {0, 0, 320, 24}), 0);
    // Both pages asked the loopback server for the picture: it had no other address to go to.
    const auto asked = server.received();
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& request : asked)
        EXPECT_EQ(request.path, "/missing.png");
}

TEST_F(WebPageLookTest, RightToLeftBlocksReadFromTheRight) {
    // Words of one, two, three and four letters: the first word stands rightmost.
    const std::string hebrew = "א בב גגג דדדד";
    const std::string arabic = "و في ذلك أيضاً";
    for (const std::string& block : {"<p dir=\"rtl\" style=\"margin:0\">" + hebrew + "</p>",
                                     "<div dir=\"rtl\"><p style=\"margin:0\">" + hebrew + "</p></div>",
                                     "<p style=\"margin:0\">" + hebrew + "</p>"}) {
        const plat::Image shot = shotOf(block);
        const auto runs = inkRuns(shot, 0, 20);
        ASSERT_EQ(runs.size(), 4u) << block;
        for (size_t i = 0; i + 1 < runs.size(); ++i)
            EXPECT_GT(runs[i].right - runs[i].left, runs[i + 1].right - runs[i + 1].left) << block;
        const bool rtlBlock = block.find("dir=") != std::string::npos;
        if (rtlBlock) {
            EXPECT_GT(runs.back().right, 310) << "right-aligned: " << block;
        } else {
            EXPECT_LT(runs.front().left, 10) << "left-aligned: " << block;
        }
    }
    // Arabic the same way, and a left-to-right word inside keeps its place in the sentence.
    const plat::Image shot = shotOf("<p dir=\"rtl\" style=\"margin:0\">" + arabic + " ABC</p>");
    const auto runs = inkRuns(shot, 0, 20);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_GT(runs.back().right, 310);
    // "ABC" comes last in reading order: leftmost.
    const plat::Image abc = shotOf("<p style=\"margin:0\">ABC</p>");
    const auto abcRuns = inkRuns(abc, 0, 20);
    ASSERT_EQ(abcRuns.size(), 1u);
    EXPECT_NEAR(runs.front().right - runs.front().left, abcRuns.front().right - abcRuns.front().left, 2);
}

// Blank stretches of columns between the ink of rows [top, bottom), left to right.
std::vector<int> blankGaps(const plat::Image& shot, int top, int bottom) {
    const auto runs = inkRuns(shot, top, bottom, 1);
    std::vector<int> gaps;
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        gaps.push_back(runs[i + 1].left - runs[i].right);
    return gaps;
}

// A line the font renders at once, black on white: the spacing its words are meant to have.
plat::Image drawnAtOnce(plat::TextRasterizer& text, const std::string& line, int pixelSize) {
    plat::Image shot = text.renderLine(line, pixelSize, false);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const auto paper = uint8_t(255 - shot.rgba(x, y).a);
            shot.mutablePixels()[size_t(y) * size_t(shot.width()) + size_t(x)] =
                plat::packPixel({paper, paper, paper, 255});
        }
    return shot;
}

TEST_F(WebPageLookTest, WordsKeepTheirSpacingAtEveryScale) {
    // Words the about page ran together at the window's scale, a line each.
    const std::string lines[] = {"it splits in two things get", "a little crazy it touches"};
    web->loadHTMLString("<body style=\"margin:0;font-size:16px;line-height:20px;background:#fff\">"
                        "<p style=\"margin:0;white-space:nowrap\">" +
                            lines[0] + "<br>" + lines[1] + "</p></body>",
                        server.url("/"));
    settle();
    plat::SoftwareRenderer renderer(text);
    for (const double scale : {1.0, 1.5, 1.92, 2.0, 2.5, 3.0}) {
        // The first drawing at a scale asks for the page's words to be measured for it.
        renderer.renderImage(*screen.window, scale);
        settle();
        const plat::Image shot = renderer.renderImage(*screen.window, scale);
        plat::writePngFile(shot, scope.folder() + "/spacing.png"); // to look at when a test fails
        for (int row = 0; row < 2; ++row) {
            const std::vector<int> shown =
                blankGaps(shot, int(std::lround(row * 20 * scale)), int(std::lround((row + 1) * 20 * scale)));
            const plat::Image meant = drawnAtOnce(*text, lines[row], int(std::lround(16 * scale)));
            ASSERT_LT(meant.width(), shot.width());
            const std::vector<int> gaps = blankGaps(meant, 0, meant.height());
            // Letter by letter the same gaps, those between words to within a point (words
            // and their places round to whole points).
            ASSERT_EQ(shown.size(), gaps.size()) << "line " << row << " at " << scale;
            for (size_t i = 0; i < gaps.size(); ++i)
                EXPECT_NEAR(shown[i], gaps[i], scale + 1.0)
                    << "gap " << i << " of line " << row << " at " << scale;
        }
    }
}

} // namespace
