#pragma once
// Every element of a litehtml tree in document order, with a list rather than recursion: a
// page may nest as deep as its limits allow, deeper than the stack would bear.
#include <litehtml/litehtml.h>

#include <utility>
#include <vector>

namespace plat::litehtml_pages {

// Calls `visit(const litehtml::element::ptr&)` for `root` and each element below it; `visit`
// may change an element but not which children it has.
template <typename Visit> void forEachElement(const litehtml::element::ptr& root, Visit&& visit) {
    if (!root) return;
    std::vector<litehtml::element::ptr> todo{root};
    while (!todo.empty()) {
        const litehtml::element::ptr element = std::move(todo.back());
        todo.pop_back();
        visit(element);
        for (size_t i = element->get_children_count(); i-- > 0;)
            if (auto child = element->get_child(int(i))) todo.push_back(std::move(child));
    }
}

} // namespace plat::litehtml_pages
