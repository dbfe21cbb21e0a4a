#pragma once
// CSS variables made inert before litehtml (0.6) reads them. litehtml puts for each
// var(name) in a declaration the value of the property `name` on the element or its
// ancestors, and goes on while the value holds "var(": a property whose value names itself
// (--a: var(--a), or a table's bgcolor of var(background-color) under another) loops for
// ever, and values made of values grow exponentially; 45 bytes of page froze the program.
// So every "var(" of the page's style sheets, style attributes and the attributes litehtml
// reads as styles becomes "xvar(", at which litehtml's substitution stops: pages are shown
// without their CSS variables.
#include <memory>
#include <string>

namespace litehtml {
class document;
class element;
} // namespace litehtml

namespace plat::litehtml_pages {

// The CSS text with each "var(" made inert.
std::string withoutVariables(std::string css);

// Makes the variables inert in the attributes of every element of `root`'s tree, but for
// those litehtml never reads as styles (addresses, names, values and texts of links, forms
// and pictures).
void withoutVariablesInAttributes(const std::shared_ptr<litehtml::element>& root);

// A style element whose sheet litehtml reads with its CSS variables made inert.
std::shared_ptr<litehtml::element> makeStyleWithoutVariables(const std::shared_ptr<litehtml::document>& doc);

} // namespace plat::litehtml_pages
