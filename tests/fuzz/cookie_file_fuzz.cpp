// Cookies.txt as a whole file, as the cookie store reads it back at the first exchange:
// any bytes give cookies or none, never a crash; every cookie it gives writes back to a
// line that reads back the same; and the store, opened on the file, keeps exactly the
// lasting ones when it writes the file again.
#include "platform/net/HTTPCookieStorage.h"
#include "tests/fuzz/ScratchFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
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
    storage.setCookie(*plat::parseCookieLine("fuzz.invalid\tFALSE\t/\tFALSE\t4102444800\tmark\t1"));
    std::ifstream written(path, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    std::vector<plat::HTTPCookie> expected = kept;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const plat::HTTPCookie& c) {
                                      return c.domain == "fuzz.invalid" && c.path == "/" && c.name == "mark";
                                  }),
                   expected.end());
    expected.push_back(*plat::parseCookieLine("fuzz.invalid\tFALSE\t/\tFALSE\t4102444800\tmark\t1"));
    if (lastingLines(plat::HTTPCookieStorage::cookiesInFile(back)) != lastingLines(expected)) std::abort();
    storage.close();
    return 0;
}
