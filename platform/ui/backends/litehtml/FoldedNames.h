#pragma once
// Class and id names as litehtml (0.6) compares them: without regard to ASCII case
// (strcasecmp, in the C locale the program keeps).
#include <optional>
#include <string>
#include <string_view>

namespace plat::litehtml_pages {

// `name` in ASCII lower case; nothing for a name with other bytes, which another locale
// might fold otherwise (such a name is never the reason to leave a rule out).
inline std::optional<std::string> foldedName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower;
}

} // namespace plat::litehtml_pages
