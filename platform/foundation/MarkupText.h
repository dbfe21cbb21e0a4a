#pragma once
// Text placed into XML or HTML made by the program.
//
// Gives: escaping for element content and quoted attribute values alike.
// Leaves out: parsing, entity decoding, and escaping for scripts, styles or URLs.
#include <string>
#include <string_view>

namespace plat {

// `text` with &, <, >, " and ' written as entities, so it never becomes markup of its own.
std::string escapeMarkup(std::string_view text);

} // namespace plat
