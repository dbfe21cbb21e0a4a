#include "platform/ui/backends/litehtml/StyleVariables.h"

#include "platform/ui/backends/litehtml/ElementWalk.h"

// litehtml.h declares what el_style.h needs.
// clang-format off
#include <litehtml/litehtml.h>
#include <litehtml/el_style.h>
// clang-format on

#include <cctype>
#include <string_view>
#include <vector>

namespace plat::litehtml_pages {

namespace {

// Whether `text` holds a "var(" that litehtml substitutes: one that follows no letter or
// digit (CSS names functions without regard to case).
bool usesVariable(std::string_view text) {
    for (size_t at = 0; at + 4 <= text.size(); ++at) {
        if (text[at + 3] != '(' || (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]))))
            continue;
        const std::string_view name = text.substr(at, 3);
        if (std::tolower(static_cast<unsigned char>(name[0])) == 'v' &&
            std::tolower(static_cast<unsigned char>(name[1])) == 'a' &&
            std::tolower(static_cast<unsigned char>(name[2])) == 'r')
            return true;
    }
    return false;
}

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
    if (!usesVariable(css)) return css;
    // Cut where litehtml does: a rule's declarations run from "{" to the next "}" whatever
    // they hold, and end at each ";" outside quotes; comments are taken out first.
    std::string kept;
    kept.reserve(css.size());
    size_t from = 0; // the declaration (or selector) being read
    char quote = 0;
    auto endDeclaration = [&](size_t end) {
        if (!usesVariable(std::string_view(css).substr(from, end - from))) kept.append(css, from, end - from);
        from = end;
    };
    for (size_t at = 0; at < css.size(); ++at) {
        const char c = css[at];
        if (c == '/' && at + 1 < css.size() && css[at + 1] == '*') {
            const size_t close = css.find("*/", at + 2);
            at = close == std::string::npos ? css.size() - 1 : close + 1;
        } else if (c == '{') {
            kept.append(css, from, at + 1 - from); // a selector or an at-rule's prelude
            from = at + 1;
            quote = 0;
        } else if (c == '}') {
            endDeclaration(at);
            quote = 0;
        } else if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            endDeclaration(at + 1);
        }
    }
    endDeclaration(css.size());
    return kept;
}

void withoutVariablesInAttributes(const std::shared_ptr<litehtml::element>& root) {
    std::vector<std::pair<std::string, std::string>> changed;
    forEachElement(root, [&](const litehtml::element::ptr& element) {
        const auto* tag = dynamic_cast<const litehtml::html_tag*>(element.get());
        if (!tag) return;
        changed.clear();
        for (const auto& [name, value] : AttributesOf::of(*tag))
            if (!readAsData(name) && usesVariable(value)) changed.emplace_back(name, withoutVariables(value));
        for (const auto& [name, value] : changed)
            element->set_attr(name.c_str(), value.c_str());
    });
}

std::shared_ptr<litehtml::element> makeStyleWithoutVariables(const std::shared_ptr<litehtml::document>& doc) {
    return std::make_shared<StyleWithoutVariables>(doc);
}

} // namespace plat::litehtml_pages
