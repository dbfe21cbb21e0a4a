#pragma once
// One cookie as a line of the Netscape cookie file, the form the cookie store keeps on
// disk and exchanges with its backend.
//
// Gives: reading a line (seven tab-separated fields: domain, include-subdomains flag,
// path, secure flag, expiry in seconds since 1970 (0 for a cookie of one session), name,
// value; a "#HttpOnly_" prefix on the domain) and writing one back; domain matching.
// Leaves out: comment lines (read as no cookie), the older formats, and domains that the
// backend would not write back as read: empty, only dots, two leading dots, or a '#' after
// the leading dot (each such line is read as no cookie).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

struct HTTPCookie {
    std::string domain; // as stored: a leading '.' for a domain cookie
    bool includeSubdomains = false;
    std::string path = "/";
    bool secure = false;
    int64_t expires = 0; // seconds since 1970; 0: ends with the session
    std::string name;
    std::string value;
    bool httpOnly = false;

    bool isSessionOnly() const { return expires == 0; }
};

// Nothing for a comment, an empty line or a line that is not a cookie.
std::optional<HTTPCookie> parseCookieLine(std::string_view line);
std::string formatCookieLine(const HTTPCookie& cookie);

// True when the cookie's domain is `domain` or lies below it ("www.example.com" and
// ".example.com" for "example.com"); letters compared without regard to case.
bool cookieDomainMatches(const HTTPCookie& cookie, std::string_view domain);

} // namespace plat
