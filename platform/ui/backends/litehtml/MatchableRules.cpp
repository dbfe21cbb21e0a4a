#include "platform/ui/backends/litehtml/MatchableRules.h"

#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/IndexedRules.h"

#include <litehtml/litehtml.h>

#include <array>
#include <string>
#include <unordered_set>

namespace plat::litehtml_pages {

namespace {

// The tag names, classes and ids of a page's elements (as the rules' index finds them).
class PageNames {
  public:
    explicit PageNames(const litehtml::element::ptr& root) {
        forEachElement(root, [&](const litehtml::element::ptr& element) {
            if (const auto* tag = dynamic_cast<const litehtml::html_tag*>(element.get()))
                forEachKeyOf(*tag,
                             [&](RuleKey key) { names_[size_t(key.kind)].insert(std::move(key.name)); });
        });
    }

    // Whether some element may match `compound` by its tag, classes and id (a rule naming
    // what the index cannot find stays in).
    bool mayMatch(const litehtml::css_element_selector& compound) const {
        bool all = true;
        forEachNameOf(compound,
                      [&](const RuleKey& name) { all = all && names_[size_t(name.kind)].count(name.name); });
        return all;
    }

  private:
    std::array<std::unordered_set<std::string>, 4> names_; // by RuleKey::Kind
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
