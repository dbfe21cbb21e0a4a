// Declarations that use CSS variables are left out before litehtml reads them: pages whose
// variables name themselves (which litehtml substituted for ever) or grow from one another
// open and lay out, from style sheets, style attributes and attributes litehtml reads as
// styles, and a page coloured by variables keeps its default colours.
#include "platform/ui/backends/litehtml/StyleVariables.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/litehtml/LaidOutPage.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using namespace plat::litehtml_pages;

namespace {

using testenv::repeated;

TEST(StyleVariables, EachDeclarationUsingAVariableIsLeftOut) {
    struct Case {
        const char* css;
        const char* kept;
    };
    const Case cases[] = {
        {"", ""},
        {"p{color:red}", "p{color:red}"},
        {"p{color:var(--a)}", "p{}"},
        {"p{color:red;background:var(--a);margin:0}", "p{color:red;margin:0}"},
        {"--a:var(--a);margin:var(--b) var(--c);padding:1px", "padding:1px"},
        {"p{color:VAR(--a)} b{--x:calc(1px + Var(--y))}", "p{} b{}"},
        // Names that merely end in "var" are no variables, to litehtml or to CSS.
        {"p{font-family:myvar(1)}", "p{font-family:myvar(1)}"},
        // Declarations end where litehtml ends them: ";" outside quotes, "}" anywhere.
        {"p{content:\"a;var(\";color:red}", "p{color:red}"},
        {"p{background:url(x;var(--a)) red}q{color:blue}", "p{background:url(x;}q{color:blue}"},
        {"@media screen{p{color:var(--a);margin:0}}", "@media screen{p{margin:0}}"},
        {"/* var(--a) } */p{color:red}", "/* var(--a) } */p{color:red}"},
        {"p{color:var(--a)", "p{"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutVariables(c.css), c.kept) << c.css;
}

// A page whose colours all come from variables keeps the browser's own colours (litehtml
// read a colour it did not know as black: black words on a black page).
TEST(StyleVariables, APageColouredByVariablesKeepsItsDefaultColours) {
    const std::string html =
        "<style>:root{--bg:#fff;--fg:#333}html{background-color:var(--bg);color:var(--fg)}"
        "</style><p style=\"color:var(--fg);margin:0\">words</p>";
    const plat::WebPageLayout page = testweb::layOutHere(html);
    bool words = false;
    for (const plat::PageItem& item : page.items) {
        if (const auto* background = std::get_if<plat::PageBackground>(&item.what)) {
            EXPECT_EQ(background->colour.alpha, 0) << "a background of the page's own";
        }
        if (const auto* text = std::get_if<plat::PageText>(&item.what)) {
            words = true;
            EXPECT_EQ(text->colour, (plat::PageColour{0, 0, 0, 255})) << text->text;
        }
    }
    EXPECT_TRUE(words);
}

TEST(StyleVariables, PagesOfVariablesNamingThemselvesOpen) {
    const std::string pages[] = {
        "<style>body{--a:var(--a)} p{color:var(--a)}</style><p>x</p>",
        "<style>p{--a:1px}</style><p style=\"--b:var(--b)\"><b style=\"margin:var(--b)\">x</b></p>",
        "<table bgcolor=\"var(background-color)\"><tr><td "
        "bgcolor=\"var(background-color)\">x</td></tr></table>",
        // Each variable four of the one before: 4^12 copies of the first.
        [] {
            std::string css = "body{--v0:x";
            for (int i = 1; i <= 12; ++i)
                css +=
                    ";--v" + std::to_string(i) + ":" + repeated("var(--v" + std::to_string(i - 1) + ") ", 4);
            return "<style>" + css + "} p{margin:var(--v12)}</style><p>x</p>";
        }(),
    };
    for (const std::string& html : pages) {
        EXPECT_GT(testweb::layOutHere(html).height, 0) << html;
    }
}

} // namespace
