#include "platform/ui/backends/litehtml/StyleVariables.h"

#include "platform/ui/backends/litehtml/ElementWalk.h"

// litehtml.h declares what el_style.h needs.
// clang-format off
#include <litehtml/litehtml.h>
#include <litehtml/el_style.h>
// clang-format on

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

class StyleWithoutVariables final : public litehtml::el_style {
  public:
    using el_style::el_style;

    bool appendChild(const litehtml::element::ptr& child) override {
        texts_.push_back(child);
        return el_style::appendChild(child);
    }

    void parse_attributes() override {
        std::string text;
        for (const auto& child : texts_)
            child->get_text(text);
        get_document()->add_stylesheet(withoutVariables(std::move(text)).c_str(), nullptr, get_attr("media"));
    }

  private:
    litehtml::elements_vector texts_;
};

} // namespace

std::string withoutVariables(std::string css) {
    for (size_t at = css.find(kVariable); at != std::string::npos;
         at = css.find(kVariable, at + std::strlen(kInert)))
        css.insert(at, 1, kInert[0]);
    return css;
}

void withoutVariablesInAttributes(const std::shared_ptr<litehtml::element>& root) {
    std::vector<std::pair<std::string, std::string>> changed;
    forEachElement(root, [&](const litehtml::element::ptr& element) {
        const auto* tag = dynamic_cast<const litehtml::html_tag*>(element.get());
        if (!tag) return;
        changed.clear();
        for (const auto& [name, value] : AttributesOf::of(*tag))
            if (!readAsData(name) && value.find(kVariable) != std::string::npos)
                changed.emplace_back(name, withoutVariables(value));
        for (const auto& [name, value] : changed)
            element->set_attr(name.c_str(), value.c_str());
    });
}

std::shared_ptr<litehtml::element> makeStyleWithoutVariables(const std::shared_ptr<litehtml::document>& doc) {
    return std::make_shared<StyleWithoutVariables>(doc);
}

} // namespace plat::litehtml_pages
