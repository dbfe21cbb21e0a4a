#include "platform/ui/backends/litehtml/StyleVariables.h"

#include <litehtml/litehtml.h>

#include <cstring>
#include <vector>

namespace plat::litehtml_pages {

namespace {

// litehtml's substitution stops at a "var(" that follows a letter or digit.
constexpr const char* kVariable = "var(";
constexpr const char* kInert = "xvar(";

// An element's attributes (a protected member, reached the way a derived class may).
struct AttributesOf : litehtml::html_tag {
    static const litehtml::string_map& of(const litehtml::html_tag& tag) {
        return tag.*(&AttributesOf::m_attrs);
    }
};

bool readAsData(const std::string& name) {
    static const char* const kData[] = {"href", "src",   "action", "value", "name",
                                        "alt",  "title", "id",     "class"};
    for (const char* data : kData)
        if (name == data) return true;
    return false;
}

} // namespace

std::string withoutVariables(std::string css) {
    for (size_t at = css.find(kVariable); at != std::string::npos;
         at = css.find(kVariable, at + std::strlen(kInert)))
        css.insert(at, 1, kInert[0]);
    return css;
}

void withoutVariablesInAttributes(const std::shared_ptr<litehtml::element>& root) {
    std::vector<litehtml::element::ptr> todo{root};
    std::vector<std::pair<std::string, std::string>> changed;
    while (!todo.empty()) {
        const litehtml::element::ptr element = std::move(todo.back());
        todo.pop_back();
        for (size_t i = 0; i < element->get_children_count(); ++i)
            if (auto child = element->get_child(int(i))) todo.push_back(std::move(child));
        const auto* tag = dynamic_cast<const litehtml::html_tag*>(element.get());
        if (!tag) continue;
        changed.clear();
        for (const auto& [name, value] : AttributesOf::of(*tag))
            if (!readAsData(name) && value.find(kVariable) != std::string::npos)
                changed.emplace_back(name, withoutVariables(value));
        for (const auto& [name, value] : changed)
            element->set_attr(name.c_str(), value.c_str());
    }
}

} // namespace plat::litehtml_pages
