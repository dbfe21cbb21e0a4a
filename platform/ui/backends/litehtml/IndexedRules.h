#pragma once
// A style sheet applied to a page's elements as browsers apply one: the rules indexed by
// their rightmost compound (its id, else a class, else its tag name; the rest, such as
// `*`, attribute tests and pseudo-classes alone, always tried), so that each element tries
// only the rules its id, classes and tag name may match, rather than litehtml's every rule
// at every element. The rules an element tries are those litehtml (0.6) would have found
// matching there, tried in the sheet's order with litehtml's own tests, and applied as
// litehtml applies them (the same styles, ::before and ::after elements, pseudo-classes
// and record of the rules used, which restyling reads), down the tree with a list rather
// than by recursion. Names are compared as litehtml compares them: tag names exactly (both
// lower case), classes and ids without regard to ASCII case; a rule whose key has other
// bytes is always tried.
#include <memory>
#include <string>

namespace litehtml {
class css;
class css_element_selector;
class element;
class html_tag;
} // namespace litehtml

namespace plat::litehtml_pages {

// What a rule is found by: its rightmost compound's id, else one of its classes, else its
// tag name (classes and ids folded to lower case); a rule of none is tried everywhere.
struct RuleKey {
    enum class Kind { Everywhere, Id, Class, Tag };
    Kind kind = Kind::Everywhere;
    std::string name;
    bool operator==(const RuleKey&) const = default;
};

RuleKey ruleKeyOf(const litehtml::css_element_selector& rightmost);

// Calls `add(RuleKey)` for each key of `tag` a rule may be found by: its tag name, its id,
// its classes.
template <typename Add> void forEachKeyOf(const litehtml::html_tag& tag, Add&& add);

// Calls `add(RuleKey)` for each name an element must have to match `compound`: its tag name
// (unless `*`), its id and each of its classes (folded; a name with other bytes, which the
// index never finds, is left out).
template <typename Add> void forEachNameOf(const litehtml::css_element_selector& compound, Add&& add);

// Applies `sheet` to `root` and every element below it, as root->apply_stylesheet(sheet)
// does in litehtml.
void applyIndexedRules(const std::shared_ptr<litehtml::element>& root, const litehtml::css& sheet);

} // namespace plat::litehtml_pages

// forEachKeyOf's and forEachNameOf's bodies need litehtml's element and selector classes.
#include "platform/ui/backends/litehtml/ElementClasses.h"
#include "platform/ui/backends/litehtml/FoldedNames.h"

namespace plat::litehtml_pages {

template <typename Add> void forEachKeyOf(const litehtml::html_tag& tag, Add&& add) {
    if (const char* name = tag.get_tagName()) add(RuleKey{RuleKey::Kind::Tag, name});
    if (const char* id = tag.get_attr("id"))
        if (auto key = foldedName(id)) add(RuleKey{RuleKey::Kind::Id, std::move(*key)});
    for (const auto& name : ElementClasses::of(tag))
        if (auto key = foldedName(name)) add(RuleKey{RuleKey::Kind::Class, std::move(*key)});
}

template <typename Add> void forEachNameOf(const litehtml::css_element_selector& compound, Add&& add) {
    if (!compound.m_tag.empty() && compound.m_tag != "*") add(RuleKey{RuleKey::Kind::Tag, compound.m_tag});
    for (const litehtml::css_attribute_selector& test : compound.m_attrs) {
        if (test.condition != litehtml::select_equal) continue;
        if (test.attribute == "id") {
            if (auto id = foldedName(test.val)) add(RuleKey{RuleKey::Kind::Id, std::move(*id)});
        } else if (test.attribute == "class") {
            for (const litehtml::tstring& name : test.class_val)
                if (auto folded = foldedName(name)) add(RuleKey{RuleKey::Kind::Class, std::move(*folded)});
        }
    }
}

} // namespace plat::litehtml_pages
