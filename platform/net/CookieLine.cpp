#include "platform/net/CookieLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace plat {

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

std::optional<bool> readFlag(std::string_view field) {
    if (field == "TRUE") return true;
    if (field == "FALSE") return false;
    return std::nullopt;
}

// Tabs and line ends would split the line; control bytes have no place in a cookie.
bool clean(std::string_view field) {
    return std::none_of(field.begin(), field.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The backend drops one leading '.' from the domain field each time it reads a line (and
// marks a domain cookie by writing one back), so what follows that dot must be a name of
// its own: with a second dot, each pass through the backend would take another one off and
// the file would drift from the cookies held; with a '#', the line would be written back as
// a comment, or as an HttpOnly mark on another name; empty, the field would vanish.
bool readableDomain(std::string_view domain) {
    if (domain.starts_with('.')) domain.remove_prefix(1);
    return !domain.empty() && domain.front() != '.' && domain.front() != '#';
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

std::optional<HTTPCookie> parseCookieLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    HTTPCookie cookie;
    if (line.starts_with(kHttpOnlyPrefix)) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.empty() || line.front() == '#') {
        return std::nullopt;
    }
    std::array<std::string_view, 7> fields;
    size_t count = 0;
    for (;;) {
        const size_t tab = line.find('\t');
        if (count == fields.size()) return std::nullopt;
        fields[count++] = line.substr(0, tab);
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    if (count != fields.size()) return std::nullopt;
    for (std::string_view field : fields)
        if (!clean(field)) return std::nullopt;
    const auto subdomains = readFlag(fields[1]);
    const auto secure = readFlag(fields[3]);
    if (!readableDomain(fields[0]) || fields[5].empty() || !subdomains || !secure) return std::nullopt;
    int64_t expires = 0;
    const char* end = fields[4].data() + fields[4].size();
    auto [ptr, ec] = std::from_chars(fields[4].data(), end, expires);
    if (ec != std::errc() || ptr != end || expires < 0) return std::nullopt;
    cookie.domain = fields[0];
    cookie.includeSubdomains = *subdomains;
    // The backend writes an empty path back as "/" but keeps it apart from "/" while it
    // holds it: read as "/" at once, a cookie is the same one before and after a write.
    cookie.path = fields[2].empty() ? std::string_view("/") : fields[2];
    cookie.secure = *secure;
    cookie.expires = expires;
    cookie.name = fields[5];
    cookie.value = fields[6];
    return cookie;
}

std::string formatCookieLine(const HTTPCookie& cookie) {
    std::string line = cookie.httpOnly ? std::string(kHttpOnlyPrefix) : std::string();
    line += cookie.domain + '\t' + (cookie.includeSubdomains ? "TRUE" : "FALSE") + '\t' + cookie.path + '\t' +
            (cookie.secure ? "TRUE" : "FALSE") + '\t' + std::to_string(cookie.expires) + '\t' + cookie.name +
            '\t' + cookie.value;
    return line;
}

bool cookieDomainMatches(const HTTPCookie& cookie, std::string_view domain) {
    std::string own = lower(cookie.domain);
    std::string wanted = lower(domain);
    if (own.starts_with('.')) own.erase(0, 1);
    if (wanted.starts_with('.')) wanted.erase(0, 1);
    if (own.empty() || wanted.empty()) return false;
    return own == wanted || (own.size() > wanted.size() && own.ends_with(wanted) &&
                             own[own.size() - wanted.size() - 1] == '.');
}

} // namespace plat
