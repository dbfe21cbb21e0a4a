#pragma once
// The grids litehtml builds for a page's tables, each beside the grid TableGrids.h measured
// for its table. The page is parsed by litehtml with the web view's style sheet, and its
// root measures the grids just before litehtml builds them, as the web view's root does
// (past a limit litehtml builds none); the page is neither laid out nor drawn. Its markup
// should have passed the web view's nesting limits (HtmlNesting.h): litehtml recurses.
#include "platform/ui/backends/litehtml/TableGrids.h"

#include <memory>
#include <string>
#include <vector>

namespace litehtml {
class document;
class element;
} // namespace litehtml

namespace testweb {

using plat::litehtml_pages::GridLimits;
using plat::litehtml_pages::GridMeasure;
using plat::litehtml_pages::TableGrid;
using plat::litehtml_pages::TableGridSize;

struct TableGridCheck {
    TableGridSize measured, built; // measured: zero for a table nobody measured
};

class MeasuredTables {
  public:
    explicit MeasuredTables(const std::string& html, const GridLimits& limits = {});
    ~MeasuredTables();
    MeasuredTables(const MeasuredTables&) = delete;
    MeasuredTables& operator=(const MeasuredTables&) = delete;

    const GridMeasure& measure() const;
    // Each grid litehtml built, in document order, with the one measured for its table.
    std::vector<TableGridCheck> grids() const;
    // The values of the attribute `name` of the page's elements that have it, in document
    // order (as the measure left them: it sets spans to what browsers read).
    std::vector<std::string> attributeValues(const char* name) const;

  private:
    struct Parsed;
    std::unique_ptr<Parsed> parsed_;
};

// The grids litehtml built in `root`'s tree, in document order.
std::vector<TableGrid> builtTableGrids(const std::shared_ptr<litehtml::element>& root);

} // namespace testweb
