// Cookies.txt as a whole file, as the cookie store reads it back at the first exchange:
// any bytes give cookies or none, never a crash; every cookie it gives writes back to a
// line that reads back the same; and the store, opened on the file, keeps exactly the
// lasting ones when it writes the file again, with the cookie it was given in place of one
// of the same domain, path and name. Which others the new cookie replaces is the backend's
// call (libcurl takes domains, names and paths alike without regard to case, and "/a/" for
// "/a"), so cookies of its domain and name, in any case, are left out of that comparison.
#include "platform/net/HTTPCookieStorage.h"
#include "tests/fuzz/ScratchFile.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The lasting cookies as lines, sorted; expired ones (and those about to expire) are left
// out, since the backend drops them when it next looks, not when they are listed.
std::vector<std::string> lastingLines(const std::vector<plat::HTTPCookie>& cookies) {
    const int64_t now = int64_t(std::time(nullptr));
    std::vector<std::string> lines;
    for (const plat::HTTPCookie& cookie : cookies)
        if (!cookie.isSessionOnly() && cookie.expires > now + 60)
            lines.push_back(plat::formatCookieLine(cookie));
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A cookie the backend may take for `mark`, whose own domain has no leading dot.
bool twinOf(const plat::HTTPCookie& cookie, const plat::HTTPCookie& mark) {
    std::string_view domain = cookie.domain;
    if (domain.starts_with('.')) domain.remove_prefix(1);
    return sameIgnoringCase(domain, mark.domain) && sameIgnoringCase(cookie.name, mark.name);
}

std::vector<plat::HTTPCookie> withoutTwinsOf(std::vector<plat::HTTPCookie> cookies,
                                             const plat::HTTPCookie& mark) {
    cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                 [&](const plat::HTTPCookie& c) { return twinOf(c, mark); }),
                  cookies.end());
    return cookies;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<plat::HTTPCookie> inFile = plat::HTTPCookieStorage::cookiesInFile(text);
    for (const plat::HTTPCookie& cookie : inFile) {
        const std::string line = plat::formatCookieLine(cookie);
        const auto again = plat::parseCookieLine(line);
        if (!again || plat::formatCookieLine(*again) != line) std::abort();
    }

    const std::string& path = fuzzsupport::scratchPath("-Cookies.txt");
    if (!fuzzsupport::writeScratch(path, data, size)) return 0;
    plat::HTTPCookieStorage& storage = plat::HTTPCookieStorage::shared();
    storage.close();
    storage.open(path);
    const std::vector<plat::HTTPCookie> kept = storage.cookies();
    for (const plat::HTTPCookie& cookie : kept)
        if (cookie.isSessionOnly()) std::abort(); // a session's cookie never comes from a file
    // Written again (a change makes the store write), the file holds what the store kept.
    const plat::HTTPCookie mark =
        *plat::parseCookieLine("fuzz.invalid\tFALSE\t/\tFALSE\t4102444800\tmark\t1");
    storage.setCookie(mark);
    std::ifstream written(path, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    const std::vector<plat::HTTPCookie> inBack = plat::HTTPCookieStorage::cookiesInFile(back);
    const std::string markLine = plat::formatCookieLine(mark);
    // The file holds one cookie of the mark's domain, path and name (as they are, case and all),
    // and that cookie is the mark, field for field.
    const auto markKey = [&](const plat::HTTPCookie& c) {
        return c.domain == mark.domain && c.path == mark.path && c.name == mark.name;
    };
    const auto found = std::find_if(inBack.begin(), inBack.end(), markKey);
    if (found == inBack.end() || std::find_if(std::next(found), inBack.end(), markKey) != inBack.end() ||
        plat::formatCookieLine(*found) != markLine)
        std::abort();
    if (lastingLines(withoutTwinsOf(inBack, mark)) != lastingLines(withoutTwinsOf(kept, mark))) std::abort();
    storage.close();
    return 0;
}
