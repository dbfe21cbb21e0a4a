#include "platform/ui/backends/litehtml/MatchableRules.h"

#include "platform/ui/backends/litehtml/ElementClasses.h"
#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/FoldedNames.h"

#include <litehtml/litehtml.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace plat::litehtml_pages {

namespace {

// The tag names, classes and ids of a page's elements.
class PageNames {
  public:
    explicit PageNames(const litehtml::element::ptr& root) {
        forEachElement(root, [&](const litehtml::element::ptr& element) {
            if (const char* tag = element->get_tagName()) tags_.insert(tag);
            if (const char* id = element->get_attr("id")) add(ids_, id);
            if (const auto* tag = dynamic_cast<const litehtml::html_tag*>(element.get()))
                for (const litehtml::tstring& name : ElementClasses::of(*tag))
                    add(classes_, name);
        });
    }

    // Whether some element may match `compound` by its tag, classes and id.
    bool mayMatch(const litehtml::css_element_selector& compound) const {
        if (!compound.m_tag.empty() && compound.m_tag != "*" && !tags_.count(compound.m_tag)) return false;
        for (const litehtml::css_attribute_selector& condition : compound.m_attrs) {
            if (condition.condition != litehtml::select_equal) continue;
            if (condition.attribute == "class") {
                for (const litehtml::tstring& name : condition.class_val)
                    if (!has(classes_, name)) return false;
            } else if (condition.attribute == "id" && !has(ids_, condition.val)) {
                return false;
            }
        }
        return true;
    }

  private:
    using Names = std::unordered_set<std::string>;

    static void add(Names& names, std::string_view name) {
        // Only folded names are looked for (a rule naming another stays in).
        if (auto lower = foldedName(name)) names.insert(std::move(*lower));
    }

    static bool has(const Names& names, std::string_view name) {
        const auto lower = foldedName(name);
        return !lower || names.count(*lower);
    }

    std::unordered_set<std::string> tags_;
    Names classes_, ids_;
};

} // namespace

litehtml::css matchableRules(const litehtml::element::ptr& root, const litehtml::css& sheet) {
    litehtml::css kept;
    if (!root) return kept;
    const PageNames names(root);
    // litehtml gives no way to add a parsed rule to a sheet; the list of a sheet of ours
    // may be changed in place.
    auto& rules = const_cast<litehtml::css_selector::vector&>(kept.selectors());
    for (const litehtml::css_selector::ptr& rule : sheet.selectors())
        if (rule && names.mayMatch(rule->m_right)) rules.push_back(rule);
    return kept;
}

} // namespace plat::litehtml_pages
