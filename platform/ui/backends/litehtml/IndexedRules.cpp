#include "platform/ui/backends/litehtml/IndexedRules.h"

#include "platform/ui/backends/litehtml/ElementClasses.h"
#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/FoldedNames.h"

#include <litehtml/el_anchor.h>
#include <litehtml/el_before_after.h>
#include <litehtml/litehtml.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat::litehtml_pages {

namespace {


// What litehtml keeps protected in each element and does at the start of applying a sheet
// to it, reached the way a derived class may.
struct Inside : litehtml::html_tag {
    static void removeBeforeAfter(litehtml::html_tag& tag) { (tag.*(&Inside::remove_before_after))(); }
    static litehtml::element::ptr before(litehtml::html_tag& tag) { return (tag.*(&Inside::get_element_before))(); }
    static litehtml::element::ptr after(litehtml::html_tag& tag) { return (tag.*(&Inside::get_element_after))(); }
    static litehtml::used_selector::vector& usedStyles(litehtml::html_tag& tag) {
        return tag.*(&Inside::m_used_styles);
    }
    static litehtml::string_vector& pseudoClasses(litehtml::html_tag& tag) {
        return tag.*(&Inside::m_pseudo_classes);
    }
};

// The sheet's rules by the key of their rightmost compound, as their places in the sheet.
class RuleIndex {
  public:
    explicit RuleIndex(const litehtml::css& sheet) {
        const auto& rules = sheet.selectors();
        for (int at = 0; at < int(rules.size()); ++at) {
            if (!rules[size_t(at)]) continue;
            const litehtml::css_element_selector& right = rules[size_t(at)]->m_right;
            if (auto id = idOf(right)) {
                ids_[*id].push_back(at);
            } else if (auto name = classOf(right)) {
                classes_[*name].push_back(at);
            } else if (!right.m_tag.empty() && right.m_tag != "*") {
                tags_[right.m_tag].push_back(at);
            } else {
                always_.push_back(at);
            }
        }
    }

    // The places of the rules `tag` may match, in the sheet's order.
    void candidates(const litehtml::html_tag& tag, std::vector<int>& out) const {
        out.assign(always_.begin(), always_.end());
        const auto add = [&](const Buckets& buckets, const std::string& key) {
            if (auto found = buckets.find(key); found != buckets.end())
                out.insert(out.end(), found->second.begin(), found->second.end());
        };
        if (const char* name = tag.get_tagName()) add(tags_, name);
        if (const char* id = tag.get_attr("id"))
            if (auto key = foldedName(id)) add(ids_, *key);
        for (const litehtml::tstring& name : ElementClasses::of(tag))
            if (auto key = foldedName(name)) add(classes_, *key);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    using Buckets = std::unordered_map<std::string, std::vector<int>>;

    // The id an element must have for the compound to match it.
    static std::optional<std::string> idOf(const litehtml::css_element_selector& compound) {
        for (const litehtml::css_attribute_selector& test : compound.m_attrs)
            if (test.condition == litehtml::select_equal && test.attribute == "id") return foldedName(test.val);
        return std::nullopt;
    }

    // A class an element must have for the compound to match it.
    static std::optional<std::string> classOf(const litehtml::css_element_selector& compound) {
        for (const litehtml::css_attribute_selector& test : compound.m_attrs)
            if (test.condition == litehtml::select_equal && test.attribute == "class" && !test.class_val.empty())
                return foldedName(test.class_val.front());
        return std::nullopt;
    }

    Buckets ids_, classes_, tags_;
    std::vector<int> always_;
};

// litehtml's application of one rule to one element (html_tag::apply_stylesheet's loop).
void applyRule(litehtml::html_tag& tag, const litehtml::css_selector::ptr& rule) {
    const int apply = tag.select(*rule, false);
    if (apply == litehtml::select_no_match) return;
    auto used = std::make_unique<litehtml::used_selector>(rule, false);
    if (rule->is_media_valid()) {
        const auto styleOf = [&](const litehtml::element::ptr& element) {
            if (element) element->add_style(rule->m_style, rule->m_baseurl);
        };
        if (apply & litehtml::select_match_pseudo_class) {
            if (tag.select(*rule, true)) {
                if (apply & litehtml::select_match_with_after) {
                    styleOf(Inside::after(tag));
                } else if (apply & litehtml::select_match_with_before) {
                    styleOf(Inside::before(tag));
                } else {
                    tag.add_style(rule->m_style, rule->m_baseurl);
                    used->m_used = true;
                }
            }
        } else if (apply & litehtml::select_match_with_after) {
            styleOf(Inside::after(tag));
        } else if (apply & litehtml::select_match_with_before) {
            styleOf(Inside::before(tag));
        } else {
            tag.add_style(rule->m_style, rule->m_baseurl);
            used->m_used = true;
        }
    }
    Inside::usedStyles(tag).push_back(std::move(used));
}

} // namespace

void applyIndexedRules(const litehtml::element::ptr& root, const litehtml::css& sheet) {
    const RuleIndex index(sheet);
    const auto& rules = sheet.selectors();
    std::vector<int> candidates;
    struct Nothing {};
    forEachElement(root, Nothing{}, [&](const litehtml::element::ptr& element, Nothing) -> std::optional<Nothing> {
        // What litehtml's apply_stylesheet does at each kind of element: nothing at words,
        // comments, scripts and style elements, nor at the ::before and ::after elements;
        // a link with an address is a :link first.
        auto* tag = dynamic_cast<litehtml::html_tag*>(element.get());
        if (!tag || element->get_display() == litehtml::display_inline_text ||
            dynamic_cast<litehtml::el_before_after_base*>(tag))
            return std::nullopt;
        if (dynamic_cast<litehtml::el_anchor*>(tag) && tag->get_attr("href"))
            Inside::pseudoClasses(*tag).push_back("link");
        Inside::removeBeforeAfter(*tag);
        index.candidates(*tag, candidates);
        for (const int at : candidates)
            applyRule(*tag, rules[size_t(at)]);
        return Nothing{};
    });
}

} // namespace plat::litehtml_pages
