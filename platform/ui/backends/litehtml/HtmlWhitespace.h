#pragma once
// The whitespace of HTML markup and attribute values: space, tab, line feed, form feed and
// carriage return (not the vertical tab, which C's isspace() also counts).

namespace plat::litehtml_pages {

constexpr bool isHtmlWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

} // namespace plat::litehtml_pages
