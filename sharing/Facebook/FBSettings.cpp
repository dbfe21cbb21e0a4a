/*
 * Reads the social network's settings from the platform settings and checks them before they go
 * into URLs or messages. FBSetting treats an empty value as missing; FBServiceHost accepts only a
 * host name or bracketed IPv6 form with an optional port; FBPageIdentifier accepts only digits.
 * FBServiceURL joins a checked host and a path into an HTTPS address. Each check fills the
 * optional `error` with a client error when it fails, and a missing setting's error names every
 * unset setting of the flows, the requested one included.
 */
#include "sharing/Facebook/FBSettings.h"

#include "platform/foundation/Settings.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

bool allOf(const std::string& text, size_t from, size_t to, bool (*accepts)(unsigned char)) {
    // An empty range is false, so an empty host, bracket content or port never passes.
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (!accepts(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool isNameChar(unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-';
}
bool isV6Char(unsigned char c) {
    return std::isxdigit(c) || c == ':' || c == '.';
}
bool isDigit(unsigned char c) {
    return std::isdigit(c);
}

// host, [v6] or either followed by ":port"; nothing else may stand in a URL's authority
// that we build, so no user part, path or query can sneak in.
bool isHostAndPort(const std::string& text) {
    size_t hostEnd;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        // The bracket content is only checked for hex digits, ':' and '.': "[::1]" passes, while
        // "[]" and an unclosed "[" fail.
        if (close == std::string::npos || !allOf(text, 1, close, isV6Char)) return false;
        hostEnd = close + 1;
    } else {
        // A name runs to its first colon; a '/', '@' or '?' anywhere in it fails the name check.
        hostEnd = text.find(':');
        if (hostEnd == std::string::npos) hostEnd = text.size();
        if (!allOf(text, 0, hostEnd, isNameChar)) return false;
    }
    if (hostEnd == text.size()) return true;
    // The size limit counts the colon, so a port has 1 to 5 digits: "host:8080" passes, while
    // "host:", "host:123456" and "host:80/x" fail.
    return text[hostEnd] == ':' && text.size() - hostEnd <= 6 &&
           allOf(text, hostEnd + 1, text.size(), isDigit);
}

} // namespace

std::optional<std::string> FBSetting(const char* name, FBError* error) {
    std::optional<std::string> value = plat::Settings::shared().string(name);
    // An empty value counts as missing, like an absent one.
    if (value && !value->empty()) return value;
    if (error) *error = FBSettingMissingError(name);
    return std::nullopt;
}

FBError FBSettingMissingError(const char* name) {
    const plat::Settings& settings = plat::Settings::shared();
    // Every setting the social network's flows read, in the order messages name them.
    std::vector<std::string> missing =
        settings.missingKeys({kFBSettingLoginHost, kFBSettingAPIHost, kFBSettingVideoHost, kFBSettingAPIKey,
                              kFBSettingAPISecret, kFBSettingPageId});
    // Added at the front when the settings do not report it, so the message always names the
    // setting asked for.
    if (std::find(missing.begin(), missing.end(), name) == missing.end())
        missing.insert(missing.begin(), name);
    return {kFBClientErrorDomain,
            kFBErrorSettingMissing,
            settings.notSetUpText("The social network", missing),
            {}};
}

std::optional<std::string> FBPageIdentifier(FBError* error) {
    std::optional<std::string> page = FBSetting(kFBSettingPageId, error);
    if (!page) return std::nullopt;
    // FBSetting already turned away an empty value, so this accepts one or more digits only.
    if (allOf(*page, 0, page->size(), isDigit)) return page;
    if (error)
        *error = {kFBClientErrorDomain,
                  kFBErrorSettingInvalid,
                  std::string("The setting \"") + kFBSettingPageId +
                      "\" must be the number of a page on the social network (digits 0-9 only).",
                  {}};
    return std::nullopt;
}

std::optional<std::string> FBServiceHost(const char* hostSetting, FBError* error) {
    std::optional<std::string> host = FBSetting(hostSetting, error);
    if (!host) return std::nullopt;
    if (isHostAndPort(*host)) return host;
    if (error)
        *error = {kFBClientErrorDomain,
                  kFBErrorSettingInvalid,
                  std::string("The setting \"") + hostSetting +
                      "\" must be a host name with an optional port, without a scheme or path.",
                  {}};
    return std::nullopt;
}

std::optional<std::string> FBServiceURL(const char* hostSetting, const std::string& path, FBError* error) {
    std::optional<std::string> host = FBServiceHost(hostSetting, error);
    if (!host) return std::nullopt;
    // The path is appended unchanged, so it must begin with '/', as kAPIRestPath does.
    return "https://" + *host + path;
}
