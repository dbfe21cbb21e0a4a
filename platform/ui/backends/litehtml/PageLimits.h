#pragma once
// The limits the page engine holds a page's markup to before litehtml sees it, and the
// grids of its tables to: in one place, for the engine and for what measures pages beside
// them.
#include "platform/ui/backends/litehtml/HtmlNesting.h"
#include "platform/ui/backends/litehtml/HtmlNestingScan.h"
#include "platform/ui/backends/litehtml/TableGrids.h"

namespace plat::litehtml_pages {

// What a page may ask of litehtml, whose passes over the element tree recurse and cost the
// node count times the depth, and whose table layout triples with each nested table: past
// these limits the worker could not lay the page out within its bounds anyway (litehtml
// takes about 20 ms and 2.3 MB for a thousand ordinary elements, so 64,000 cost about 1.3 s;
// 12 million of nesting work, about 1.3 s), so such a page is refused at once rather than
// after the worker's whole time; and the depth keeps litehtml's recursion within the
// stack. The quick scan of the tags lets through up to twice the depth the parser's exact
// tree is then held to (its estimate can fall short of odd markup's real tree by about
// that much).
inline constexpr NestingLimits kPageLimits{
    .depth = 512, .tables = 8, .inlines = 128, .work = 12'000'000, .elements = 64'000};
inline constexpr ScanLimits kScanLimits{.depth = 2 * kPageLimits.depth,
                                        .tables = 2 * kPageLimits.tables,
                                        .work = kPageLimits.work * 3 / 2,
                                        .elements = 2 * kPageLimits.elements};
// What the grids of a page's tables may cost litehtml (TableGrids.h).
inline constexpr GridLimits kGridLimits{kPageLimits.tables};

} // namespace plat::litehtml_pages
