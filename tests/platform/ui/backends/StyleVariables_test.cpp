// CSS variables are made inert before litehtml reads them: pages whose variables name
// themselves (which litehtml substituted for ever) or grow from one another open and lay
// out, from style sheets, style attributes and attributes litehtml reads as styles.
#include "platform/ui/backends/litehtml/StyleVariables.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/litehtml/LaidOutPage.h"

#include <gtest/gtest.h>

#include <string>

using namespace plat::litehtml_pages;

namespace {

using testenv::repeated;

TEST(StyleVariables, EachVarBecomesInert) {
    struct Case {
        const char* css;
        const char* inert;
    };
    const Case cases[] = {
        {"", ""},
        {"p{color:red}", "p{color:red}"},
        {"p{color:var(--a)}", "p{color:xvar(--a)}"},
        {"var(var(", "xvar(xvar("},
        {"--a:var(--a);margin:var(--b) var(--c)", "--a:xvar(--a);margin:xvar(--b) xvar(--c)"},
        {"VAR(--a) xvar(--a)", "VAR(--a) xxvar(--a)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutVariables(c.css), c.inert) << c.css;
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
