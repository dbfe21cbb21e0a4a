#pragma once
// Localised texts.
//
// Gives: localizedString(), the one route of every user-visible text. The program
// ships English only, and the English text is the key, so a lookup gives the key back.
// Leaves out: string tables and other languages (the route is there so they can be
// added), plural rules, formats of numbers and dates.
#include <string>

namespace plat {

inline std::string localizedString(const std::string& key, const std::string& /*comment*/ = {}) {
    return key;
}

} // namespace plat
