#pragma once
// The grids litehtml (0.6) builds for a page's tables, measured before it builds them.
// Each table gets a grid of its rows times its columns, a span counted as every column it
// covers (a rowspan adds no rows, but pushes the cells of the rows it covers to the right),
// held as 64-byte cells; and litehtml places each cell by looking at every row above it. A
// colspan of 100000 costs 10 MB, a table of many rows the square of its rows in time. Any
// element can be a table, a row or a cell by its style, so the grids are measured on
// litehtml's styled tree, just before it builds them: with litehtml's own iterators over a
// table's rows and a row's cells and its rules for where a cell goes, so the measure is
// the grid litehtml then builds.
//
// The cells' spans are first set to what browsers read from them: a colspan of 1 to 1000,
// a rowspan of 1 to 65534, and 1 for a value that is no number or below 1 (litehtml reads
// 0 and negative spans as they stand and reads outside its columns for them). A rowspan of
// 0, which browsers stretch to the end of its row group, spans one row: litehtml's grid
// has no groups.
#include <memory>
#include <vector>

namespace litehtml {
class element;
}

namespace plat::litehtml_pages {

constexpr int kMostColumnsSpanned = 1000;
constexpr int kMostRowsSpanned = 65534;

// The span a browser reads from a colspan or rowspan attribute's value (nullptr: absent).
int spanValue(const char* value, int most);

struct GridLimits {
    int nesting = 8;                 // tables inside one another
    long long cells = 100'000;       // over the page's tables, each one's rows times its columns,
                                     // as often as the tables it lies in lay it out
                                     // (TableLayouts.h)
    long long rowLooks = 10'000'000; // rows looked at while placing cells (every row above, for
                                     // each cell and each column a cell above still covers)
};

struct TableGridSize {
    int rows = 0;
    int columns = 0;
    bool operator==(const TableGridSize&) const = default;
};

struct TableGrid {
    const litehtml::element* table = nullptr;
    TableGridSize size;
};

struct GridMeasure {
    enum class Exceeded { None, Nesting, Cells, RowLooks };
    Exceeded exceeded = Exceeded::None; // the first limit passed; the measure stopped there
    int nesting = 0;
    long long cells = 0; // as the limit counts them
    long long rowLooks = 0;
    std::vector<TableGrid> tables; // in document order, as litehtml builds them
};

// Sets the spans of the cells of every table in `root`'s tree to what browsers read, and
// measures the grids litehtml's init() will build for them.
GridMeasure measureTableGrids(const std::shared_ptr<litehtml::element>& root, const GridLimits& limits);

} // namespace plat::litehtml_pages
