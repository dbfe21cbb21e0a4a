#pragma once
// A page parsed by litehtml with the web view's style sheet, its root and style elements
// (PageRoot.h, StyleVariables.h): the root measures the work of matching each style sheet
// (the default one, then the page's) just before litehtml applies it (SelectorWork.h), and
// the grids of the page's tables just before litehtml builds them (TableGrids.h), each grid
// litehtml built then set beside the one measured for its table. Past a limit litehtml
// does neither. The page is neither laid out nor drawn. Its markup should have passed the
// web view's nesting limits (HtmlNesting.h): litehtml recurses.
#include "platform/ui/backends/litehtml/SelectorWork.h"
#include "platform/ui/backends/litehtml/StyledTables.h"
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
using plat::litehtml_pages::SelectorWork;
using plat::litehtml_pages::TableGrid;
using plat::litehtml_pages::TableGridSize;

struct TableGridCheck {
    TableGridSize measured, built; // measured: zero for a table nobody measured
};

class MeasuredPage {
  public:
    // Past `selectorLimits` the page is styled and its grids built no further.
    explicit MeasuredPage(const std::string& html, const GridLimits& limits = {},
                          const plat::litehtml_pages::SelectorLimits& selectorLimits = {});
    ~MeasuredPage();
    MeasuredPage(const MeasuredPage&) = delete;
    MeasuredPage& operator=(const MeasuredPage&) = delete;

    // Over the default style sheet and the page's, with the web view's limit.
    const SelectorWork& selectorWork() const;
    const GridMeasure& gridMeasure() const;
    const plat::litehtml_pages::StyledTables& styledTables() const;
    // The page's root element (nullptr: none), its anonymous table boxes added.
    std::shared_ptr<litehtml::element> root() const;
    // Each grid litehtml built, in document order, with the one measured for its table.
    std::vector<TableGridCheck> grids() const;
    // The values of the attribute `name` of the page's elements that have it, in document
    // order (as the grids' measure left them: it sets spans to what browsers read).
    std::vector<std::string> attributeValues(const char* name) const;

  private:
    struct Parsed;
    std::unique_ptr<Parsed> parsed_;
};

// The grids litehtml built in `root`'s tree, in document order.
std::vector<TableGrid> builtTableGrids(const std::shared_ptr<litehtml::element>& root);

} // namespace testweb
