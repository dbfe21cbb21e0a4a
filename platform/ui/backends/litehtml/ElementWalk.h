#pragma once
// Every element of a litehtml tree in document order, with a list rather than recursion: a
// page may nest as deep as its limits allow, deeper than the stack would bear.
#include <litehtml/litehtml.h>

#include <optional>
#include <utility>
#include <vector>

namespace plat::litehtml_pages {

// Calls `visit(element, carried)` for `root` (with `first`) and each element below it;
// what `visit` returns is what its element's children are visited with, and nothing
// leaves them out. `visit` may change an element but not which children it has.
template <typename Carried, typename Visit>
void forEachElement(const litehtml::element::ptr& root, Carried first, Visit&& visit) {
    if (!root) return;
    std::vector<std::pair<litehtml::element::ptr, Carried>> todo;
    todo.emplace_back(root, std::move(first));
    while (!todo.empty()) {
        auto [element, carried] = std::move(todo.back());
        todo.pop_back();
        const std::optional<Carried> forChildren = visit(element, carried);
        if (!forChildren) continue;
        for (size_t i = element->get_children_count(); i-- > 0;)
            if (auto child = element->get_child(int(i))) todo.emplace_back(std::move(child), *forChildren);
    }
}

// Calls `visit(element)` for `root` and each element below it.
template <typename Visit> void forEachElement(const litehtml::element::ptr& root, Visit&& visit) {
    struct Nothing {};
    forEachElement(root, Nothing{}, [&](const litehtml::element::ptr& element, Nothing) {
        visit(element);
        return std::optional<Nothing>(Nothing{});
    });
}

} // namespace plat::litehtml_pages
