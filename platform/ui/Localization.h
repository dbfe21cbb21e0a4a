#pragma once
// Localised texts. The program ships English only, and the English text is the key, so a
// lookup gives the key back; code still routes every user-visible text through here so a
// string table can be added later.
#include <string>

namespace plat {

inline std::string localizedString(const std::string& key, const std::string& /*comment*/ = {}) {
    return key;
}

} // namespace plat
