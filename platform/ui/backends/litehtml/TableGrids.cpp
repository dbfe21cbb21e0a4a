#include "platform/ui/backends/litehtml/TableGrids.h"

#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/TableLayouts.h"

#include "platform/ui/backends/litehtml/HtmlWhitespace.h"

#include <litehtml/litehtml.h>
// litehtml.h declares what iterators.h needs.
#include <litehtml/iterators.h>

#include <algorithm>
#include <string>

namespace plat::litehtml_pages {

namespace {

bool isTable(const litehtml::element& element) {
    const litehtml::style_display display = element.get_display();
    return (display == litehtml::display_table || display == litehtml::display_inline_table) &&
           dynamic_cast<const litehtml::html_tag*>(&element); // the elements whose init() builds a grid
}

// The cell's span as browsers read it, written back where litehtml would read another.
int settleSpan(litehtml::element& cell, const char* name, int most) {
    const char* value = cell.get_attr(name);
    if (!value) return 1; // litehtml's default
    const int span = spanValue(value, most);
    const std::string written = std::to_string(span);
    if (written != value) cell.set_attr(name, written.c_str());
    return span;
}

class TableMeasure {
  public:
    TableMeasure(const GridLimits& limits, GridMeasure& measure) : limits_(limits), measure_(measure) {}

    // The table's rows and cells as html_tag::init() walks them, placed as table_grid places
    // them: each row starts at column 0, skips the columns a cell of a row above still
    // covers, and each cell takes its colspan's columns. Each cell counts `weight` times.
    // Returns false past a limit.
    bool measure(const litehtml::element::ptr& table, long long weight) {
        litehtml::go_inside_table groups;
        litehtml::table_rows_selector rowSelector;
        litehtml::table_cells_selector cellSelector;
        litehtml::elements_iterator rows(table, &groups, &rowSelector);
        TableGridSize size;
        // For each column, the last row a cell placed there covers by its rowspan.
        std::vector<int> coveredThrough;
        for (litehtml::element::ptr row = rows.next(false); row; row = rows.next(false)) {
            const int r = size.rows++;
            int length = 0;
            long long looks = 0; // table_grid::is_rowspanned() calls, each going through the rows above
            litehtml::elements_iterator cells(row, &groups, &cellSelector);
            for (litehtml::element::ptr cell = cells.next(); cell; cell = cells.next(false)) {
                const int colspan = settleSpan(*cell, "colspan", kMostColumnsSpanned);
                const int rowspan = settleSpan(*cell, "rowspan", kMostRowsSpanned);
                while (size_t(length) < coveredThrough.size() && coveredThrough[size_t(length)] >= r) {
                    ++length;
                    ++looks;
                }
                ++looks;
                if (coveredThrough.size() < size_t(length) + size_t(colspan))
                    coveredThrough.resize(size_t(length) + size_t(colspan), -1);
                if (rowspan > 1)
                    coveredThrough[size_t(length)] =
                        std::max(coveredThrough[size_t(length)], r + rowspan - 1);
                length += colspan;
                if (!within(size.rows, std::max(size.columns, length), weight)) return false;
            }
            size.columns = std::max(size.columns, length);
            if (!within(size.rows, size.columns, weight)) return false;
            measure_.rowLooks += looks * r;
            if (measure_.rowLooks > limits_.rowLooks) {
                measure_.exceeded = GridMeasure::Exceeded::RowLooks;
                return false;
            }
        }
        measure_.cells += (long long)size.rows * size.columns * weight;
        measure_.tables.push_back({table.get(), size});
        return true;
    }

  private:
    bool within(int rows, int columns, long long weight) {
        if (measure_.cells + (long long)rows * columns * weight <= limits_.cells) return true;
        measure_.exceeded = GridMeasure::Exceeded::Cells;
        return false;
    }

    const GridLimits& limits_;
    GridMeasure& measure_;
};

} // namespace

int spanValue(const char* value, int most) {
    if (!value) return 1;
    const char* at = value;
    while (isHtmlWhitespace(*at))
        ++at;
    if (*at == '-') return 1; // negative, or -0: no span
    if (*at == '+') ++at;
    if (*at < '0' || *at > '9') return 1;
    long long span = 0;
    for (; *at >= '0' && *at <= '9'; ++at)
        span = std::min<long long>(span * 10 + (*at - '0'), most);
    return span == 0 ? 1 : int(span);
}

GridMeasure measureTableGrids(const std::shared_ptr<litehtml::element>& root, const GridLimits& limits) {
    GridMeasure measure;
    TableMeasure table(limits, measure);
    struct Around {
        int tables;        // tables around it
        long long layouts; // how often those lay it out
    };
    bool stopped = false;
    forEachElement(root, Around{0, 1},
                   [&](const litehtml::element::ptr& element, Around around) -> std::optional<Around> {
                       if (stopped || !isTable(*element))
                           return stopped ? std::nullopt : std::optional(around);
                       measure.nesting = std::max(measure.nesting, ++around.tables);
                       if (around.tables > limits.nesting) {
                           measure.exceeded = GridMeasure::Exceeded::Nesting;
                           stopped = true;
                       } else {
                           stopped = !table.measure(element, around.layouts);
                       }
                       if (stopped) return std::nullopt;
                       return Around{around.tables, layoutsInsideTable(around.layouts, limits.cells)};
                   });
    return measure;
}

} // namespace plat::litehtml_pages
