// A line of the cookie file: any text is a cookie or nothing, a cookie written back reads
// back the same, and domain matching takes any pair of names.
#include "platform/net/CookieLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto cookie = plat::parseCookieLine(text)) {
        const std::string line = plat::formatCookieLine(*cookie);
        auto again = plat::parseCookieLine(line);
        if (!again || plat::formatCookieLine(*again) != line) std::abort();
        const size_t cut = text.find('|');
        (void)plat::cookieDomainMatches(*cookie, cut == std::string_view::npos ? text : text.substr(cut + 1));
    }
    return 0;
}
