// The tables a page's style sheets make, measured once its styles are parsed: a table part
// standing outside a table (a cell in a block) gets a table of litehtml's own around it,
// which counts as one, nested as deep and laid out as often as any other; one inside its
// table does not.
#include "tests/support/RepeatedText.h"
#include "tests/support/litehtml/MeasuredPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testenv::repeated;
using testweb::MeasuredPage;

std::string styled(const std::string& css, const std::string& body) {
    return "<style>" + css + "</style>" + body;
}

TEST(StyledTables, ATablePartOutsideATableCountsTheTableLitehtmlPutsAroundIt) {
    struct Case {
        const char* name;
        std::string html;
        int nesting;
    };
    const Case cases[] = {
        {"cells inside their tables", repeated("<div class=t><div class=c>", 3) + "x", 3},
        {"a cell alone", "<div class=c>x</div>", 1},
        {"7 cells inside one another", repeated("<div class=c>", 7) + "x", 7},
        {"a row alone, its cell inside it", "<div class=r><div class=c>x</div></div>", 1},
        {"a caption alone inside a cell alone", "<div class=c><div class=p>x</div></div>", 2},
        {"a group of rows in a table", "<div class=t><div class=g><div class=r>x</div></div></div>", 1},
    };
    const std::string css = ".t{display:table} .c{display:table-cell} .r{display:table-row}"
                            " .p{display:table-caption} .g{display:table-row-group}";
    for (const Case& c : cases)
        EXPECT_EQ(MeasuredPage(styled(css, c.html)).styledTables().nesting, c.nesting) << c.name;

    // Seven cells inside one another around 2,000 words: each word laid out 3^7 times, far
    // past what the measure lets through (litehtml took seconds over it).
    const MeasuredPage cells(styled(css, repeated("<div class=c>", 7) + repeated("word ", 2000)));
    EXPECT_TRUE(cells.styledTables().tooCostly);
}

} // namespace
