#pragma once
// The rules of a style sheet that can match an element of a page. litehtml (0.6) tries every
// rule of a sheet at every element; browsers index the rules by their rightmost compound
// (its id, a class, its tag) and try at an element only those its id, classes and tag name.
// Here a rule whose rightmost compound names a tag, a class or an id that no element of the
// page has is left out before litehtml applies the sheet, so that matching costs what the
// page uses rather than what the sheet holds.
//
// A rule left out is one litehtml would never match, now or later: the rightmost compound
// is tested at the element the rule styles (a ::before or ::after rule at the element it
// adds to), with litehtml's own comparisons (tag names as parsed, lower case; classes
// and ids without regard to ASCII case, as strcasecmp in the C locale the program keeps;
// a name with other bytes is never the reason to leave a rule out), and a rule that never
// matched is not tried again when litehtml restyles an element (refresh_styles tries only
// the rules that matched it). :not(), attributes other than id and class, pseudo-classes
// and the universal selector leave a rule in. The elements litehtml makes while applying
// a sheet (::before and ::after) have no tag, class or id a rule can name; its anonymous
// table boxes are made after the sheets are applied.
#include <memory>

namespace litehtml {
class css;
class element;
} // namespace litehtml

namespace plat::litehtml_pages {

// The rules of `sheet` whose rightmost compound some element of `root`'s tree may match,
// in the sheet's order.
litehtml::css matchableRules(const std::shared_ptr<litehtml::element>& root, const litehtml::css& sheet);

} // namespace plat::litehtml_pages
