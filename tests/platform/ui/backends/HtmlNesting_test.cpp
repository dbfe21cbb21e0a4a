// The quick scan of a page's tags against the parser's real tree: whatever the markup, the
// tree is never much deeper than the scan says (the engine lets the scan through up to
// twice the depth it allows the tree), and markup that made the parser abort is defused.
#include "platform/ui/backends/litehtml/HtmlNesting.h"
#include "platform/ui/backends/litehtml/HtmlNestingScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace plat::litehtml_pages;

namespace {

// Every scan limit is set far beyond any page built here, so no limit cuts the scan's depth short
// and the comparison below sees its full value.
constexpr ScanLimits kNoScanLimit{1 << 20, 1 << 20, 1LL << 50};
// The tree's limits are likewise out of reach. The calls at the end of the second test show their
// order: depth, tables, inlines and work. With these limits, exceeded stays None.
constexpr NestingLimits kNoLimit{1 << 20, 1 << 20, 1 << 20, 1LL << 50};

// The tags the parser treats most differently: formatting elements it reopens, tables
// and their parts, list boxes, SVG and MathML with their HTML islands, raw text, scripts
// with escaped parts, comments, CDATA, templates and frame sets.
const char* const kPieces[] = {"<div>",
                               "</div>",
                               "<b>",
                               "</b>",
                               "<i>",
                               "</i>",
                               "<a href=x>",
                               "</a>",
                               "<p>",
                               "</p>",
                               "<table>",
                               "</table>",
                               "<td>",
                               "</td>",
                               "<tr>",
                               "</tr>",
                               "<li>",
                               "</li>",
                               "<ul>",
                               "<span>",
                               "</span>",
                               "<select>",
                               "</select>",
                               "<option>",
                               "<svg>",
                               "</svg>",
                               "<foreignObject>",
                               "</foreignObject>",
                               "<desc>",
                               "<math>",
                               "<mi>",
                               "<style>",
                               "</style>",
                               "<script>",
                               "</script>",
                               "<!--",
                               "-->",
                               "<script><!--<script>",
                               "<title>",
                               "</title>",
                               "<textarea>",
                               "<font color=red>",
                               "</font>",
                               "<b id=1>",
                               "<b id=2>",
                               "<nobr>",
                               "</nobr>",
                               "<button>",
                               "</button>",
                               "<template>",
                               "</template>",
                               "<caption>",
                               "<tbody>",
                               "<h1>",
                               "</h1>",
                               "<h2>",
                               "<dd>",
                               "<dt>",
                               "<object>",
                               "</object>",
                               "<xmp>",
                               "<![CDATA[",
                               "]]>",
                               "<br>",
                               "</br>",
                               "x",
                               " ",
                               "<p/>",
                               "<div a='>'>",
                               "<div a=\">\">",
                               "<em>",
                               "</em>",
                               "<annotation-xml encoding=text/html>",
                               "<frameset>",
                               "</frameset>",
                               "<noscript>",
                               "</noscript>",
                               "<iframe>",
                               "</iframe>",
                               "<image>",
                               "<col>",
                               "<colgroup>",
                               "<form>",
                               "</form>",
                               "<marquee>",
                               "<applet>",
                               "<body>",
                               "</body>",
                               "<head>",
                               "<input>",
                               "<keygen>",
                               "<a>",
                               "<s>",
                               "<u>",
                               "<plaintext>"};

// Both the scan and the parser read the same defused markup, so the raw soup may hold sequences
// that once aborted the parser. The tree may be up to twice as deep as the scan, plus 8. For
// example, a scan depth of 3 lets the tree reach 14, which absorbs the levels the parser adds even
// to empty markup (depth 2 for "").
void expectTreeWithinScan(const std::string& raw, const std::string& label) {
    const std::string markup = defuseMarkup(raw);
    const NestingScan scan = scanNesting(markup, kNoScanLimit);
    const Nesting tree = measureNesting(markup, kNoLimit);
    // The label and the defused markup go into the failure message, so a failing page can be
    // pasted back and replayed.
    EXPECT_LE(tree.depth, 2 * scan.depth + 8) << label << "\n" << markup;
}

TEST(HtmlNesting, TheParsersTreeIsNeverMuchDeeperThanTheScanSays) {
    // A fixed seed makes every run build the same soups, so a failure reproduces.
    std::mt19937 random(7);
    auto piece = [&] { return std::string(kPieces[random() % std::size(kPieces)]); };
    // There are 600 random soups. Each has 5 to 154 pieces, since random() % 150 gives 0 to 149.
    for (int round = 0; round < 600; ++round) {
        std::string soup;
        for (int n = 5 + int(random() % 150); n > 0; --n)
            soup += piece();
        expectTreeWithinScan(soup, "soup " + std::to_string(round));
    }
    // Short patterns repeated, where any slip of the scan adds up.
    for (int round = 0; round < 300; ++round) {
        std::string pattern;
        // Each pattern has 2 to 9 pieces. Repeated 60 times below, it makes a page of 120 to 540
        // pieces.
        for (int n = 2 + int(random() % 8); n > 0; --n)
            pattern += piece();
        std::string page;
        for (int k = 0; k < 60; ++k)
            page += pattern;
        expectTreeWithinScan(page, "pattern " + std::to_string(round));
    }
}

TEST(HtmlNesting, MeasuresDepthTablesInlinesAndWorkOfTheParsersTree) {
    struct Case {
        const char* html;
        int depth, tables, inlines;
    };
    const Case cases[] = {
        {"", 2, 0, 0},     // html > head, body
        {"<p>x", 4, 0, 0}, // html > body > p > text
        {"<div><div><div>x</div></div></div>", 6, 0, 0},
        {"<p>a<p>b<p>c", 4, 0, 0}, // each p closes the one before
        {"<ul><li>a<li>b<li>c", 5, 0, 0},
        {"<b id=1><b id=2><p>x</p><p>y", 6, 0, 2}, // both reopened inside each p
        {"<table><td><table><td>x", 11, 2, 0},     // table > tbody > tr > td, twice
        {"<span><a href=x><i>x</i></a></span><em>y</em>", 6, 0, 3},
    };
    for (const Case& c : cases) {
        // With no limit in reach, each case is measured in full, so exceeded must be None.
        const Nesting tree = measureNesting(c.html, kNoLimit);
        EXPECT_EQ(tree.depth, c.depth) << c.html;
        EXPECT_EQ(tree.tables, c.tables) << c.html;
        EXPECT_EQ(tree.inlines, c.inlines) << c.html;
        EXPECT_EQ(tree.exceeded, Nesting::Exceeded::None) << c.html;
    }
    // Two divs around text reach depth 5 (html, body, div, div, text), past the first limit of 3.
    EXPECT_EQ(measureNesting(std::string(600, 'x').insert(0, "<div><div>"), {3, 8, 128, 1000}).exceeded,
              Nesting::Exceeded::Depth);
    // The depth here is only 6, well under 512. Three inline elements pass the third limit of 2,
    // and that is still reported as Depth, not as a kind of its own.
    EXPECT_EQ(measureNesting("<b><i><span>x", {512, 8, 2, 1000}).exceeded, Nesting::Exceeded::Depth);
    // Two nested tables pass the second limit of 1.
    EXPECT_EQ(measureNesting("<table><td><table><td>x", {512, 1, 128, 1000}).exceeded,
              Nesting::Exceeded::Tables);
    // Only the fourth limit is low enough to reach on this short paragraph, so the result must be
    // Work.
    EXPECT_EQ(measureNesting("<p>one two three four five six", {512, 8, 128, 60}).exceeded,
              Nesting::Exceeded::Work);
}

TEST(HtmlNesting, MarkupThatMadeTheParserAbortIsDefused) {
    // Only "<![CDATA[" changes: a hyphen goes in after "<!". The tags and the text around it stay
    // as they are.
    EXPECT_EQ(defuseMarkup("<table><svg><title><![CDATA[a]]>b"), "<table><svg><title><!-[CDATA[a]]>b");
    // Template tags are matched in any case. The open and close tags both become lowercase
    // noframes tags, and the content between them is kept.
    EXPECT_EQ(defuseMarkup("<TEMPLATE><tr></Template>"), "<noframes><tr></noframes>");
    // Frameset tags in any case become div tags, and the frame inside is left as written.
    EXPECT_EQ(defuseMarkup("<frameset><frame></FRAMESET>"), "<div><frame></div>");
    // Markup without these constructs comes back byte for byte.
    EXPECT_EQ(defuseMarkup("plain <b>text</b> & <a href=x>links</a>"),
              "plain <b>text</b> & <a href=x>links</a>");
    // Parsing them now returns (it aborted the program before).
    EXPECT_GT(measureNesting(defuseMarkup("<table><svg><title><![CDATA[a]]>b"), kNoLimit).depth, 0);
    // A depth above zero only shows that measuring returned a tree.
    EXPECT_GT(measureNesting(defuseMarkup("<template><tr><svg><td><foreignObject><template></template>"
                                          "<template></template></tr>"),
                             kNoLimit)
                  .depth,
              0);
}

} // namespace
