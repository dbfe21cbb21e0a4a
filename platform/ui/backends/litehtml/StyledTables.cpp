/*
 * Measures, on a styled tree before litehtml adds its anonymous table boxes, how deeply tables
 * nest and how many node layouts they cause, and can hide the whole tree. measureStyledTables
 * walks the tree, passing each child the tables around it, how often they lay it out, and its
 * parent's display. The walk stops adding once either limit is passed. hideAll writes display_none
 * straight into each html_tag.
 */
#include "platform/ui/backends/litehtml/StyledTables.h"

#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/TableLayouts.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <vector>

namespace plat::litehtml_pages {

namespace {

// An element's display (a protected member, reached the way a derived class may).
struct DisplayOf : litehtml::html_tag {
    // Returns a reference, so hideAll can assign the display through it.
    static litehtml::style_display& of(litehtml::html_tag& element) {
        return element.*(&DisplayOf::m_display);
    }
};

bool isTableBox(litehtml::style_display display) {
    return display == litehtml::display_table || display == litehtml::display_inline_table;
}

// Parts that sit inside a table's own boxes (a cell's or a caption's content does not).
bool holdsTableParts(litehtml::style_display display) {
    return isTableBox(display) || display == litehtml::display_table_row_group ||
           display == litehtml::display_table_header_group ||
           display == litehtml::display_table_footer_group || display == litehtml::display_table_row;
}

bool isTablePart(litehtml::style_display display) {
    return holdsTableParts(display) || display == litehtml::display_table_cell ||
           display == litehtml::display_table_caption || display == litehtml::display_table_column ||
           display == litehtml::display_table_column_group;
}

} // namespace

StyledTables measureStyledTables(const litehtml::element::ptr& root, const StyledTableLimits& limits) {
    struct Around {
        int tables;
        long long layouts;
        litehtml::style_display parent;
    };
    StyledTables result;
    bool passed = false;
    // The root starts inside no table, laid out once, under a block, so a table part at the top
    // counts as a table.
    forEachElement(root, Around{0, 1, litehtml::display_block},
                   [&](const litehtml::element::ptr& element, Around around) -> std::optional<Around> {
                       // Once a limit is passed, every later element returns nullopt and leaves
                       // the results as they were.
                       if (passed) return std::nullopt;
                       const litehtml::style_display display = element->get_display();
                       // A cell under a block, say, counts as a table: the anonymous one litehtml
                       // would wrap around it.
                       if (isTableBox(display) || (isTablePart(display) && !holdsTableParts(around.parent))) {
                           ++around.tables;
                           around.layouts = layoutsInsideTable(around.layouts, limits.layouts);
                       }
                       result.layouts += around.layouts;
                       result.nesting = std::max(result.nesting, around.tables);
                       // Reassigned at each node, but a true value stops the walk, so it is kept.
                       result.tooDeep = around.tables > limits.nesting;
                       result.tooCostly = result.layouts > limits.layouts;
                       passed = result.tooDeep || result.tooCostly;
                       // The children get the updated counts and this element's display as their
                       // parent's.
                       return Around{around.tables, around.layouts, display};
                   });
    return result;
}

void hideAll(const litehtml::element::ptr& root) {
    forEachElement(root, [](const litehtml::element::ptr& element) {
        if (auto* tag = dynamic_cast<litehtml::html_tag*>(element.get()))
            DisplayOf::of(*tag) = litehtml::display_none;
    });
}

} // namespace plat::litehtml_pages
