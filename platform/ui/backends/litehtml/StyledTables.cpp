#include "platform/ui/backends/litehtml/StyledTables.h"

#include "platform/ui/backends/litehtml/ElementWalk.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <vector>

namespace plat::litehtml_pages {

namespace {

// An element's display (a protected member, reached the way a derived class may).
struct DisplayOf : litehtml::html_tag {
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
    const int most = limits.nesting;
    const long long mostLayouts = limits.layouts;
    struct Visit {
        litehtml::element::ptr element;
        int tables;
        long long layouts;
        litehtml::style_display parent;
    };
    StyledTables result;
    long long layouts = 0;
    std::vector<Visit> todo{{root, 0, 1, litehtml::display_block}};
    while (!todo.empty()) {
        Visit visit = std::move(todo.back());
        todo.pop_back();
        const litehtml::style_display display = visit.element->get_display();
        if (isTableBox(display) || (isTablePart(display) && !holdsTableParts(visit.parent))) {
            ++visit.tables;
            visit.layouts = std::min(visit.layouts * 3, mostLayouts + 1);
        }
        layouts += visit.layouts;
        result.nesting = std::max(result.nesting, visit.tables);
        result.layouts = layouts;
        result.tooDeep = visit.tables > most;
        result.tooCostly = layouts > mostLayouts;
        if (result.tooDeep || result.tooCostly) break;
        for (size_t i = visit.element->get_children_count(); i-- > 0;)
            if (auto child = visit.element->get_child(int(i)))
                todo.push_back({std::move(child), visit.tables, visit.layouts, display});
    }
    return result;
}

void hideAll(const litehtml::element::ptr& root) {
    forEachElement(root, [](const litehtml::element::ptr& element) {
        if (auto* tag = dynamic_cast<litehtml::html_tag*>(element.get()))
            DisplayOf::of(*tag) = litehtml::display_none;
    });
}

} // namespace plat::litehtml_pages
