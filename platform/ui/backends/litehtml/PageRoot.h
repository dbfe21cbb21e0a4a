#pragma once
// The root element of a web page's litehtml document. Before litehtml matches a style sheet
// to the page's elements (all of them, from the root: the default style sheet, then the
// page's), it leaves out the rules that cannot match any of them (MatchableRules.h) and
// measures the work the rest cost (SelectorWork.h). Its display is a block whatever the
// style sheets say, unless it shows nothing, as browsers make it. Once the styles are parsed,
// no inline element clips what it holds (overflow applies to blocks only), and, before
// litehtml adds its anonymous table boxes, it measures the tables the style sheets made
// (StyledTables.h); before litehtml builds the grids of the page's tables, it sets their
// cells' spans to what browsers read and measures the grids (TableGrids.h). Past a limit it
// lets litehtml do none of what follows, and the page is to be refused. Before the first
// sheet it leaves the declarations that use CSS variables out of the page's attributes
// (StyleVariables.h).
#include "platform/ui/backends/litehtml/SelectorWork.h"
#include "platform/ui/backends/litehtml/StyledTables.h"
#include "platform/ui/backends/litehtml/TableGrids.h"

#include <memory>

namespace litehtml {
class document;
class element;
} // namespace litehtml

namespace plat::litehtml_pages {

struct PageMeasures {
    SelectorWork selectors; // over the default style sheet and the page's
    StyledTables styledTables;
    GridMeasure grids;
};

std::shared_ptr<litehtml::element> makePageRoot(const std::shared_ptr<litehtml::document>& doc,
                                                const GridLimits& gridLimits,
                                                const SelectorLimits& selectorLimits = {});

// What `root` measured, if makePageRoot made it; nullptr otherwise.
const PageMeasures* pageMeasuresOf(const litehtml::element* root);

} // namespace plat::litehtml_pages
