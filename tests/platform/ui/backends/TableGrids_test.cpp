// The grids of a page's tables, measured before litehtml builds them, against the grids it
// builds: table by table the same, whether the tables come from tags or from style sheets,
// with spans set to what browsers read; the work the measure counts, and where it stops;
// and pages whose grids would be too large are refused before any grid is built.
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/litehtml/TableGrids.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/litehtml/LaidOutPage.h"
#include "tests/support/litehtml/MeasuredPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace plat::litehtml_pages;

namespace {

using testenv::kTableOfColspan100000;
using testenv::repeated;
using testweb::MeasuredPage;
using testweb::TableGridCheck;

class TableGridsTest : public ::testing::Test {
  protected:
    plat::WebPageLayout page(const std::string& html) { return testweb::layOutHere(html); }

    // The grids litehtml built for `html`, each checked against the one measured for it.
    std::vector<TableGridSize> builtGrids(const std::string& html) {
        std::vector<TableGridSize> built;
        for (const TableGridCheck& check : MeasuredPage(html).grids()) {
            EXPECT_EQ(check.measured, check.built)
                << "measured " << check.measured.rows << "x" << check.measured.columns << ", built "
                << check.built.rows << "x" << check.built.columns << " in " << html.substr(0, 300);
            built.push_back(check.built);
        }
        return built;
    }
};

TEST(TableGridSpans, SpansAreReadAsBrowsersReadThem) {
    struct Case {
        const char* value;
        int most, span;
    };
    const Case cases[] = {
        {nullptr, 1000, 1},
        {"3", 1000, 3},
        {" \t7 ", 1000, 7},
        {"+5", 1000, 5},
        {"12abc", 1000, 12},
        {"abc", 1000, 1},
        {"", 1000, 1},
        {"0", 1000, 1},
        {"-0", 1000, 1},
        {"-5", 1000, 1},
        {"\v5", 1000, 1},
        {"1000", 1000, 1000},
        {"1001", 1000, 1000},
        {"100000", 1000, 1000},
        {"99999999999999999999999999", 1000, 1000},
        {"4294967297", 1000, 1000},
        {"65534", 65534, 65534},
        {"65535", 65534, 65534},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spanValue(c.value, c.most), c.span) << (c.value ? c.value : "(absent)");
}

TEST_F(TableGridsTest, TheMeasuredGridsAreTheGridsLitehtmlBuilds) {
    using Sizes = std::vector<TableGridSize>;
    struct Case {
        const char* name;
        std::string html;
        Sizes grids;
    };
    const Case cases[] = {
        {"a plain table", "<table><tr><td>a<td>b<tr><td>c<td>d<td>e</table>", Sizes{{2, 3}}},
        {"colspans", "<table><tr><td colspan=3>a<td>b<tr><td colspan=2>c</table>", Sizes{{2, 4}}},
        {"a rowspan pushes the cells below it to the right",
         "<table><tr><td rowspan=3>a<td>b<tr><td>c<tr><td>d<tr><td>e</table>", Sizes{{4, 2}}},
        {"rowspans over rowspans",
         "<table><tr><td rowspan=65534>a<tr><td rowspan=65534>b<tr><td rowspan=2>c<tr><td>d</table>",
         Sizes{{4, 4}}},
        {"a colspan of 100000 spans 1000 columns", kTableOfColspan100000, Sizes{{1, 1000}}},
        {"spans that are no numbers span one",
         "<table><tr><td colspan=0>a<td colspan=-5>b<td colspan=x>c"
         "<td rowspan=0>d<td rowspan=-3>e<tr><td colspan=' 2'>f<td>g<td>h<td>i</table>",
         Sizes{{2, 5}}},
        {"nested tables", "<table><tr><td><table><tr><td colspan=3>x</table><td>y</table>",
         Sizes{{1, 2}, {1, 3}}},
        // litehtml also wraps what is inside the head and the foot in anonymous tables.
        {"head, body, foot and caption",
         "<table><caption>c</caption><thead><tr><th>h</thead><tbody><tr><td colspan=2>x<tr><td>y</tbody>"
         "<tfoot><tr><td>f</tfoot></table>",
         Sizes{{4, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {"rows and cells by style",
         "<style>p{display:table-row} b{display:table-cell}</style><div style=\"display:table\">"
         "<p><b colspan=2>a</b><b>b</b></p><p><b>c</b></p></div>",
         Sizes{{2, 3}}},
        {"cells without a table or a row get anonymous ones",
         "<div><span style=\"display:table-cell\" colspan=5>a</span><span style=\"display:table-cell\">b"
         "</span></div>",
         Sizes{{1, 6}}},
        {"a row group inside a row gets an anonymous cell and table",
         "<div style=\"display:table\"><div style=\"display:table-row\"><div "
         "style=\"display:table-row-group\">"
         "<span style=\"display:table-cell\" colspan=3>a</span><span style=\"display:table-cell\">b</span>"
         "</div><span style=\"display:table-cell\">c</span></div></div>",
         Sizes{{1, 2}, {1, 4}}},
        {"the document itself as a table",
         "<style>html{display:table} body{display:table-row}</style><p style=\"display:table-cell\" "
         "colspan=3>x",
         Sizes{{1, 3}}},
        {"100 tables of a colspan of 100000", repeated(kTableOfColspan100000, 100),
         Sizes(100, TableGridSize{1, 1000})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(builtGrids(c.html), c.grids) << c.name;
}

TEST_F(TableGridsTest, TablesOfAnyMarkupAreMeasuredAsLitehtmlBuildsThem) {
    const char* const pieces[] = {"<table>",
                                  "</table>",
                                  "<tr>",
                                  "</tr>",
                                  "<td>",
                                  "<td colspan=3>",
                                  "<td rowspan=4>",
                                  "<td rowspan=65534 colspan=2>",
                                  "<th rowspan=2>",
                                  "</td>",
                                  "<tbody>",
                                  "<thead>",
                                  "<tfoot>",
                                  "<caption>",
                                  "<colgroup><col span=3>",
                                  "<div style=\"display:table\">",
                                  "<div style=\"display:table-row\">",
                                  "<div style=\"display:table-row-group\">",
                                  "<span style=\"display:table-cell\" colspan=2>",
                                  "<span style=\"display:table-cell\" rowspan=3>",
                                  "</span>",
                                  "</div>",
                                  "<p>",
                                  "x",
                                  " "};
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string html;
        for (int n = 5 + int(random() % 120); n > 0; --n)
            html += pieces[random() % std::size(pieces)];
        builtGrids(html); // past the nesting limit: none built
    }
}

// litehtml places a cell by looking at every row above it, once for the cell and once for
// each column before it that a cell above still covers.
TEST(TableGridMeasure, CountsARowLookForEachCoveredColumnACellIsPushedPast) {
    struct Case {
        const char* name;
        const char* html;
        long long rowLooks;
    };
    const Case cases[] = {
        {"no spans", "<table><tr><td>a<td>b<tr><td>c<td>d<tr><td>e</table>", 1 * 2 + 2 * 1},
        {"a rowspan over the rows below", "<table><tr><td rowspan=3>a<td>b<tr><td>c<tr><td>d</table>",
         1 * (1 + 1) + 2 * (1 + 1)},
        {"a rowspan between cells", "<table><tr><td>a<td rowspan=2>b<td>c<tr><td>d<td>e</table>",
         1 * (1 + 1 + 1)},
        {"rowspans over rowspans", "<table><tr><td rowspan=9>a<tr><td rowspan=9>b<tr><td>c</table>",
         1 * (1 + 1) + 2 * (2 + 1)},
    };
    for (const Case& c : cases) {
        const MeasuredPage tables(c.html);
        EXPECT_EQ(tables.gridMeasure().exceeded, GridMeasure::Exceeded::None) << c.name;
        EXPECT_EQ(tables.gridMeasure().rowLooks, c.rowLooks) << c.name;
    }
}

// Cells are read one by one: a row of 30,000 cells of 1000 columns would otherwise be read
// whole, with a column list of 30 million, before its size is checked.
TEST(TableGridMeasure, StopsAtTheCellThatPassesTheCellLimit) {
    const MeasuredPage tables("<table><tr>" + repeated("<td colspan=+1000>y", 200) + "</table>");
    EXPECT_EQ(tables.gridMeasure().exceeded, GridMeasure::Exceeded::Cells);
    // The measure sets the spans it reads to what browsers read: 100 cells fit, the 101st
    // passes the limit, the rest are never read.
    const std::vector<std::string> spans = tables.attributeValues("colspan");
    ASSERT_EQ(spans.size(), 200u);
    EXPECT_EQ(std::count(spans.begin(), spans.end(), "1000"), 101);
    EXPECT_EQ(std::count(spans.begin(), spans.end(), "+1000"), 99);
    EXPECT_TRUE(tables.grids().empty());
}

TEST_F(TableGridsTest, PagesWhoseGridsWouldCostTooMuchAreRefusedBeforeAnyIsBuilt) {
    const std::string cells = "The page's tables have too many cells to be shown.";
    const std::string nested = "The page has too many tables inside one another to be shown.";
    struct Case {
        const char* name;
        std::string html;
        std::string refusal; // empty: shown
    };
    const Case cases[] = {
        {"100000 cells", "<table><tr>" + repeated("<td colspan=1000>y", 100) + "</table>", ""},
        {"100001 cells", "<table><tr>" + repeated("<td colspan=1000>y", 100) + "<td>y</table>", cells},
        {"100000 cells in tables of one row", repeated(kTableOfColspan100000, 100), ""},
        {"300 tables of a colspan of 100000", repeated(kTableOfColspan100000, 300), cells},
        {"columns, then many rows without cells",
         "<table><tr><td colspan=1000>y" + repeated("<tr>", 100) + "</table>", cells},
        // litehtml lays a table out three times for each table around it.
        {"33333 cells in a table, in a table",
         "<table><tr><td><table><tr>" + repeated("<td colspan=1000>y", 33) +
             "<td colspan=333>y</table></table>",
         ""},
        {"33334 cells in a table, in a table",
         "<table><tr><td><table><tr>" + repeated("<td colspan=1000>y", 33) +
             "<td colspan=334>y</table></table>",
         cells},
        // Each cell is placed by a look at every row above it.
        {"4472 rows of a cell", "<table>" + repeated("<tr><td>", 4472) + "</table>", ""},
        {"4473 rows of a cell", "<table>" + repeated("<tr><td>", 4473) + "</table>", cells},
        {"rows, each pushed a column further by the rowspans above",
         "<table>" + repeated("<tr><td rowspan=65534>x", 400) + "</table>", cells},
        // 100000 cells, but each of the 3999 rows below places its cell past 24 covered
        // columns, each looked at through every row above: about 200 million looks.
        {"rows whose one cell is pushed past the columns rowspans cover",
         "<table><tr>" + repeated("<td rowspan=65534>x", 24) + "<td>x" + repeated("<tr><td>x", 3999) +
             "</table>",
         cells},
        {"9 tables inside one another by style",
         repeated("<div style=\"display:table\"><div style=\"display:table-cell\">", 9), nested},
    };
    for (const Case& c : cases) {
        try {
            page(c.html);
            EXPECT_EQ(c.refusal, "") << c.name << " was shown";
        } catch (const plat::WebPageRefused& refused) {
            EXPECT_EQ(refused.what(), c.refusal) << c.name;
        }
    }
}

} // namespace
