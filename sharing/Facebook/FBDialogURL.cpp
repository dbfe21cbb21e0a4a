/*
 * Parses and checks the URLs the dialog sees, using plain string scans. It tells whether a URL
 * reports an outcome and which, pulls out a URL's query and one value from it, and tests whether a
 * URL is an HTTPS page on a given host. The functions are free and keep no state; only schemes and
 * hosts are compared case-insensitively.
 */
#include "sharing/Facebook/FBDialogURL.h"

#include <algorithm>
#include <cctype>

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "host:port" with the port 443 written out, lower case.
std::string withPort(std::string_view authority) {
    // Lower-cases the authority and adds the HTTPS port when none is written, so "Host" and
    // "host:443" compare equal. A colon before a closing bracket belongs to an address literal,
    // not a port.
    std::string out(authority);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t bracket = out.rfind(']');
    const size_t colon = out.rfind(':');
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!hasPort) out += ":443";
    return out;
}

} // namespace

FBOutcome FBOutcomeOf(std::string_view url) {
    constexpr std::string_view kScheme = "fbconnect:";
    // Only the exact rest "cancel" means cancel. Anything else after the scheme, even nothing,
    // counts as success.
    if (url.size() < kScheme.size() || !equalsIgnoringCase(url.substr(0, kScheme.size()), kScheme))
        return FBOutcome::None;
    return url.substr(kScheme.size()) == "cancel" ? FBOutcome::Cancel : FBOutcome::Success;
}

std::optional<std::string> FBQueryOf(std::string_view url) {
    const size_t hash = url.find('#');
    // Only a '?' before any '#' starts a query: "p?a=1#f" gives "a=1", "p#f?a" gives nothing, and
    // "p?" gives an empty query.
    const size_t question = url.substr(0, hash).find('?');
    if (question == std::string_view::npos) return std::nullopt;
    const size_t end = hash == std::string_view::npos ? url.size() : hash;
    return std::string(url.substr(question + 1, end - question - 1));
}

std::optional<std::string> FBQueryValue(std::string_view query, std::string_view name) {
    size_t start = 0;
    // The first pair whose name matches exactly wins, pairs without '=' are skipped, and the value
    // comes back undecoded. start runs to size() + 1, so a final empty part is still checked.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return std::string(pair.substr(equals + 1));
        start = end + 1;
    }
    return std::nullopt;
}

bool FBURLIsOnHost(std::string_view url, std::string_view host) {
    constexpr std::string_view kScheme = "https://";
    if (host.empty() || url.size() < kScheme.size() ||
        !equalsIgnoringCase(url.substr(0, kScheme.size()), kScheme))
        return false;
    const std::string_view rest = url.substr(kScheme.size());
    // The authority ends at the first '/', '?' or '#'.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // A user part ("host@elsewhere") would make the text before '@' look like the host.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    return withPort(authority) == withPort(host);
}

std::string FBURLWithoutQuery(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}
