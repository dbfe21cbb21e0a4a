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

namespace litehtml {
class css;
class element;
} // namespace litehtml

namespace plat::litehtml_pages {

// Applies `sheet` to `root` and every element below it, as root->apply_stylesheet(sheet)
// does in litehtml.
void applyIndexedRules(const std::shared_ptr<litehtml::element>& root, const litehtml::css& sheet);

} // namespace plat::litehtml_pages
