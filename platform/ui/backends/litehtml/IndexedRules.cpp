#include "platform/ui/backends/litehtml/IndexedRules.h"

#include "platform/ui/backends/litehtml/ElementClasses.h"
#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/FoldedNames.h"

#include <litehtml/el_anchor.h>
#include <litehtml/el_before_after.h>
#include <litehtml/litehtml.h>

#include <algorithm>
#include <bitset>
#include <functional>
#include <map>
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
    static litehtml::element::ptr before(litehtml::html_tag& tag) {
        return (tag.*(&Inside::get_element_before))();
    }
    static litehtml::element::ptr after(litehtml::html_tag& tag) {
        return (tag.*(&Inside::get_element_after))();
    }
    static litehtml::used_selector::vector& usedStyles(litehtml::html_tag& tag) {
        return tag.*(&Inside::m_used_styles);
    }
    static litehtml::string_vector& pseudoClasses(litehtml::html_tag& tag) {
        return tag.*(&Inside::m_pseudo_classes);
    }
    static litehtml::style& style(litehtml::html_tag& tag) { return tag.*(&Inside::m_style); }
};

// Each rule's declarations parsed once, rather than again at every element it styles (as
// litehtml's add_style does). Parsing depends on the element only through CSS variables
// (which the web view's style sheets no longer hold: StyleVariables.h); a rule with one is
// parsed at each element as litehtml parses it.
class ParsedDeclarations {
  public:
    void addTo(litehtml::html_tag& tag, const litehtml::css_selector& rule) {
        if (rule.m_style.find("var(") != litehtml::tstring::npos)
            return tag.add_style(rule.m_style, rule.m_baseurl);
        auto [at, added] = parsed_.try_emplace(&rule);
        if (added) at->second.add(rule.m_style.c_str(), rule.m_baseurl.c_str(), nullptr);
        Inside::style(tag).combine(at->second);
    }

  private:
    std::unordered_map<const litehtml::css_selector*, litehtml::style> parsed_;
};

// The names of an element's ancestors, as bits of a Bloom filter (as browsers keep them):
// a rule whose left compounds name what no ancestor has cannot match the element.
class AncestorNames {
  public:
    void add(const RuleKey& key) {
        const size_t hash = hashOf(key);
        bits_.set(hash % kBits);
        bits_.set((hash / kBits) % kBits);
    }
    bool mayHave(size_t hash) const { return bits_.test(hash % kBits) && bits_.test((hash / kBits) % kBits); }
    static size_t hashOf(const RuleKey& key) {
        return std::hash<std::string>{}(key.name) * 4 + size_t(key.kind);
    }

  private:
    static constexpr size_t kBits = 256;
    std::bitset<kBits> bits_;
};

// The names a rule's left compounds need among an element's ancestors: each compound it
// reaches from the rightmost through descendant and child combinators only (the ancestors
// litehtml searches), up to the first sibling combinator.
std::vector<size_t> ancestorNamesNeeded(const litehtml::css_selector& rule) {
    std::vector<size_t> needed;
    for (const litehtml::css_selector* link = &rule; link->m_left; link = link->m_left.get()) {
        if (link->m_combinator != litehtml::combinator_descendant &&
            link->m_combinator != litehtml::combinator_child)
            break;
        forEachNameOf(link->m_left->m_right,
                      [&](const RuleKey& name) { needed.push_back(AncestorNames::hashOf(name)); });
    }
    return needed;
}

// The sheet's rules by their keys, as their places in the sheet.
class RuleIndex {
  public:
    explicit RuleIndex(const litehtml::css& sheet) {
        const auto& rules = sheet.selectors();
        for (int at = 0; at < int(rules.size()); ++at) {
            if (!rules[size_t(at)]) {
                needed_.emplace_back();
                continue;
            }
            needed_.push_back(ancestorNamesNeeded(*rules[size_t(at)]));
            RuleKey key = ruleKeyOf(rules[size_t(at)]->m_right);
            if (key.kind == RuleKey::Kind::Everywhere)
                everywhere_.push_back(at);
            else
                byKey_[key.kind][std::move(key.name)].push_back(at);
        }
    }

    // Whether an element whose ancestors have `names` may match the rule at `at`.
    bool ancestorsMayMatch(int at, const AncestorNames& names) const {
        const std::vector<size_t>& needed = needed_[size_t(at)];
        return std::all_of(needed.begin(), needed.end(), [&](size_t hash) { return names.mayHave(hash); });
    }

    // The places of the rules an element of `keys` (forEachKeyOf) may match, in the sheet's
    // order.
    void candidates(const std::vector<RuleKey>& keys, std::vector<int>& out) const {
        out.assign(everywhere_.begin(), everywhere_.end());
        for (const RuleKey& key : keys) {
            const auto named = byKey_.find(key.kind);
            if (named == byKey_.end()) continue;
            if (auto found = named->second.find(key.name); found != named->second.end())
                out.insert(out.end(), found->second.begin(), found->second.end());
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    std::map<RuleKey::Kind, std::unordered_map<std::string, std::vector<int>>> byKey_;
    std::vector<int> everywhere_;
    std::vector<std::vector<size_t>> needed_; // by place in the sheet
};

// litehtml's application of one rule to one element (html_tag::apply_stylesheet's loop).
void applyRule(litehtml::html_tag& tag, const litehtml::css_selector::ptr& rule,
               ParsedDeclarations& declarations) {
    const int apply = tag.select(*rule, false);
    if (apply == litehtml::select_no_match) return;
    auto used = std::make_unique<litehtml::used_selector>(rule, false);
    // A rule with pseudo-classes is tested again with them before it applies.
    const bool applies =
        rule->is_media_valid() && (!(apply & litehtml::select_match_pseudo_class) || tag.select(*rule, true));
    if (applies) {
        const auto styleOf = [&](const litehtml::element::ptr& element) {
            if (element) element->add_style(rule->m_style, rule->m_baseurl);
        };
        if (apply & litehtml::select_match_with_after) {
            styleOf(Inside::after(tag));
        } else if (apply & litehtml::select_match_with_before) {
            styleOf(Inside::before(tag));
        } else {
            declarations.addTo(tag, *rule);
            used->m_used = true;
        }
    }
    Inside::usedStyles(tag).push_back(std::move(used));
}

} // namespace

RuleKey ruleKeyOf(const litehtml::css_element_selector& rightmost) {
    for (const litehtml::css_attribute_selector& test : rightmost.m_attrs)
        if (test.condition == litehtml::select_equal && test.attribute == "id")
            if (auto id = foldedName(test.val)) return {RuleKey::Kind::Id, std::move(*id)};
    for (const litehtml::css_attribute_selector& test : rightmost.m_attrs)
        if (test.condition == litehtml::select_equal && test.attribute == "class" && !test.class_val.empty())
            if (auto name = foldedName(test.class_val.front()))
                return {RuleKey::Kind::Class, std::move(*name)};
    if (!rightmost.m_tag.empty() && rightmost.m_tag != "*") return {RuleKey::Kind::Tag, rightmost.m_tag};
    return {};
}

void applyIndexedRules(const litehtml::element::ptr& root, const litehtml::css& sheet) {
    const RuleIndex index(sheet);
    const auto& rules = sheet.selectors();
    ParsedDeclarations declarations;
    std::vector<int> candidates;
    std::vector<RuleKey> keys;
    forEachElement(root, AncestorNames{},
                   [&](const litehtml::element::ptr& element,
                       const AncestorNames& ancestors) -> std::optional<AncestorNames> {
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
                       keys.clear();
                       forEachKeyOf(*tag, [&](RuleKey key) { keys.push_back(std::move(key)); });
                       index.candidates(keys, candidates);
                       for (const int at : candidates)
                           if (index.ancestorsMayMatch(at, ancestors))
                               applyRule(*tag, rules[size_t(at)], declarations);
                       AncestorNames below = ancestors;
                       for (const RuleKey& key : keys)
                           below.add(key);
                       return below;
                   });
}

} // namespace plat::litehtml_pages
