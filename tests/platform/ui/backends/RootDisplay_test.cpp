// The root element is a block however a page styles it, as browsers make it: a root styled
// as a table's row or cell (litehtml would put a table around it, and it has no parent to
// hold one) shows its page, through every way a style sheet reaches it; and every display
// on the root, head, body, the elements in them and the boxes litehtml adds to them lays
// out and draws (or is refused for its nesting). Once styled, no inline element clips what it
// holds, as overflow applies to blocks only.
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/render/WebPagePainting.h"
#include "tests/support/litehtml/LaidOutPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace {

class RootDisplayTest : public ::testing::Test {
  protected:
    // Lays the page out at two widths and draws it; its height at the last.
    double open(const std::string& html) {
        double height = 0;
        for (const int width : {320, 540}) {
            const plat::WebPageLayout layout = testweb::layOutHere(html, width, 480);
            plat::Image target(160, 120);
            painter->draw(layout, std::vector<plat::ImageRef>(layout.pictures.size()), target, 0, 0, 1.0, 0.0,
                          target.bounds(), 1.0);
            (void)layout.hitTest({5, 5});
            height = layout.height;
        }
        return height;
    }

    std::unique_ptr<plat::WebPagePainter> painter = plat::makeWebPagePainter(testweb::systemText());
};

TEST_F(RootDisplayTest, ARootStyledAsATablePartShowsItsPage) {
    const char* const pages[] = {
        "<style>html{display:table-cell}</style>x",
        "<style>html{display:table-row}</style>x",
        "<style>*{display:table-row}</style>x",
        "<style>*{display:table-cell}</style>x<p>y</p>",
        "<html style=\"display:table-row\">x",
        "<html style=\"display:table-cell !important\">x",
        "<style>:root{display:table-cell}</style>x",
        "<style>[lang]{display:table-row}</style><html lang=en>x",
        "<style>.page{display:table-cell}</style><html class=page>x",
        "<style>#page{display:table-row}</style><html id=page>x",
        "<style>@media screen{html{display:table-cell}}</style>x",
        "<style>html{display:TABLE-ROW;position:relative}</style>x",
        "<style>html{display:table-cell;float:left}</style>x",
        "<style>html{display:table-row;position:absolute}body{display:table-cell}</style>x",
    };
    for (const char* html : pages)
        EXPECT_GT(open(html), 0.0) << html;
}

TEST_F(RootDisplayTest, EveryDisplayOnTheTopElementsLaysOut) {
    const char* const displays[] = {"none",
                                    "block",
                                    "inline",
                                    "inline-block",
                                    "inline-table",
                                    "list-item",
                                    "table",
                                    "table-caption",
                                    "table-cell",
                                    "table-column",
                                    "table-column-group",
                                    "table-footer-group",
                                    "table-header-group",
                                    "table-row",
                                    "table-row-group",
                                    "inline-text",
                                    "flex",
                                    "contents",
                                    "inherit"};
    const char* const targets[] = {
        "html",       "head",      "body",   "title",  "style", "meta",         "p",
        "*",          "html>*",    "body>*", "head>*", ":root", "html::before", "body::after",
        "td::before", "tr::after", "br,img"};
    for (const char* display : displays) {
        for (const char* target : targets) {
            const std::string html =
                std::string("<html lang=en><head><title>T</title><meta charset=utf-8><style>") + target +
                "{display:" + display +
                ";content:'z'}</style></head><body><p>x <b>y</b><br><img alt=i src=i.png></p>"
                "<table><tr><td>c</td></tr></table><ul><li>i</li></ul></body></html>";
            SCOPED_TRACE(html);
            try {
                open(html);
            } catch (const plat::WebPageRefused&) {
                // Every element a table nests them past the limit: refused, which is also fine.
                EXPECT_STREQ(target, "*");
            }
        }
    }
}

// The words of `html` that its clips leave to be seen.
int wordsSeen(const std::string& html) {
    const plat::WebPageLayout layout = testweb::layOutHere(html);
    int seen = 0;
    for (const plat::PageItem& item : layout.items) {
        const auto* text = std::get_if<plat::PageText>(&item.what);
        if (!text || text->text.find_first_not_of(' ') == std::string::npos) continue;
        const plat::PageBox clip = item.clip < 0 ? text->box : layout.clips[size_t(item.clip)];
        seen += clip.x < text->box.x + text->box.width && text->box.x < clip.x + clip.width &&
                clip.y < text->box.y + text->box.height && text->box.y < clip.y + clip.height;
    }
    return seen;
}

TEST(InlineOverflow, AnInlineElementClipsNothingAndABlockStillDoes) {
    struct Case {
        const char* html;
        int seen;
    };
    const Case cases[] = {
        // A flex box is inline to litehtml: it held the whole page in a box of no size.
        {"<div style=\"display:flex;overflow:hidden\"><p>one two</p><p>three</p></div>", 3},
        {"<span style=\"overflow:hidden\"><p>one</p>two</span>", 2},
        {"<div style=\"display:inline;overflow:auto\">one <b>two</b></div>", 2},
        {"<div style=\"overflow:hidden;height:0\"><p>one</p></div><p>two</p>", 1},
        {"<div style=\"display:inline-block;overflow:hidden;width:0\">one</div>two", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wordsSeen(c.html), c.seen) << c.html;
}

TEST_F(RootDisplayTest, ARootThatShowsNothingStaysEmpty) {
    EXPECT_EQ(open("<style>html{display:none}</style>x"), 0.0);
}

} // namespace
