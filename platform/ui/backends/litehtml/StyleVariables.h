#pragma once
// CSS variables left out before litehtml (0.6) reads them. litehtml puts for each
// var(name) in a declaration the value of the property `name` on the element or its
// ancestors, and goes on while the value holds "var(": a property whose value names itself
// (--a: var(--a), or a table's bgcolor of var(background-color) under another) loops for
// ever, and values made of values grow exponentially; 45 bytes of page froze the program.
// So every declaration of the page's style sheets, style attributes and the attributes
// litehtml reads as styles that uses a variable is left out, as a browser leaves out one
// whose variable it cannot resolve: the property keeps what it inherits or starts with
// (litehtml would read an unknown colour as black, and a page whose colours all come from
// variables would be black on black). Pages are shown without their CSS variables.
#include <memory>
#include <string>

namespace litehtml {
class document;
class element;
} // namespace litehtml

namespace plat::litehtml_pages {

// The CSS text without the declarations that use a variable (its rules' selectors, at-rules
// and braces kept, so that litehtml reads the same rules).
std::string withoutVariables(std::string css);

// Leaves the declarations that use a variable out of the attributes of every element of `root`'s tree, but
// for those litehtml never reads as styles (addresses, names, values and texts of links, forms and pictures).
void withoutVariablesInAttributes(const std::shared_ptr<litehtml::element>& root);

// A style element whose sheet litehtml reads without the declarations that use a variable.
std::shared_ptr<litehtml::element> makeStyleWithoutVariables(const std::shared_ptr<litehtml::document>& doc);

} // namespace plat::litehtml_pages
