#pragma once
// What the tables of a styled litehtml (0.6) tree cost its layout, known once the styles are
// parsed and before litehtml adds its anonymous table boxes (which, for a style sheet that
// makes every element a table, multiply the elements and cost seconds): the tables inside
// one another, counting the anonymous table around a table part that stands outside one,
// and the nodes laid out as often as the tables around them lay them out (TableLayouts.h).
// The tag scan cannot see these: any element can be made a table by style.
#include <memory>

namespace litehtml {
class element;
} // namespace litehtml

namespace plat::litehtml_pages {

struct StyledTableLimits {
    int nesting = 8;               // tables inside one another
    long long layouts = 8'000'000; // nodes laid out (about 0.1 us each: about the worker's time)
};

struct StyledTables {
    bool tooDeep = false;
    bool tooCostly = false;
    int nesting = 0;       // the most tables seen inside one another
    long long layouts = 0; // nodes laid out, as far as the walk went
};

// Walks `root`'s tree (without recursion) until a limit is passed.
StyledTables measureStyledTables(const std::shared_ptr<litehtml::element>& root,
                                 const StyledTableLimits& limits);

// Shows nothing of `root`'s tree: litehtml then adds no anonymous table boxes to it.
void hideAll(const std::shared_ptr<litehtml::element>& root);

} // namespace plat::litehtml_pages
