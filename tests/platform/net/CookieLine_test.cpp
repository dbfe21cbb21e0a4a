/*
 * Checks the reading and writing of one cookie-file line and the domain-matching rule. A line
 * yields a cookie only when it has exactly seven tab-separated fields and every field passes its
 * check. Each cookie read must also be written back to a line that reads again into the same
 * written text.
 */
#include "platform/net/CookieLine.h"

#include <gtest/gtest.h>

namespace {

// Each row is one line. A row marked false must yield nothing; a row marked true must yield the
// listed fields and survive a write and a second read unchanged.
TEST(CookieLine, ReadsTheSevenFieldsOrNothing) {
    struct Case {
        const char* line;
        bool cookie;
        const char* domain = "";
        bool httpOnly = false;
        int64_t expires = 0;
        const char* value = "";
        const char* path = nullptr; // the line's own when not given
    };
    const Case cases[] = {
        {".example.com\tTRUE\t/\tFALSE\t4102444800\tname\tvalue\n", true, ".example.com", false, 4102444800,
         "value"},
        {"#HttpOnly_host.test\tFALSE\t/p\tTRUE\t0\tid\t", true, "host.test", true, 0, ""},
        {"host.test\tFALSE\t/\tFALSE\t1\tname\ta=b;c\r\n", true, "host.test", false, 1, "a=b;c"},
        {"# Netscape HTTP Cookie File", false},
        {"", false},
        {"host.test\tFALSE\t/\tFALSE\t1\tname", false},                    // six fields
        {"host.test\tFALSE\t/\tFALSE\t1\tname\tv\textra", false},          // eight
        {"host.test\tyes\t/\tFALSE\t1\tname\tv", false},                   // flag
        {"host.test\tFALSE\t/\tFALSE\t-5\tname\tv", false},                // expiry
        {"host.test\tFALSE\t/\tFALSE\t12x\tname\tv", false},               // expiry
        {"host.test\tFALSE\t/\tFALSE\t1\t\tv", false},                     // no name
        {"\tFALSE\t/\tFALSE\t1\tname\tv", false},                          // no domain
        {"host.test\tFALSE\t/\tFALSE\t1\tname\tv\x01w", false},            // control byte
        {"host.test\tFALSE\t/\tFALSE\t99999999999999999999\tn\tv", false}, // overflow
        // Domains the backend would change on each pass, or write back as another line.
        {"..host.test\tFALSE\t/\tFALSE\t1\tn\tv", false},
        {"#HttpOnly_..host.test\tTRUE\t/\tFALSE\t1\tn\tv", false},
        {".\tTRUE\t/\tFALSE\t1\tn\tv", false},
        {"...\tFALSE\t/\tFALSE\t1\tn\tv", false},
        {".#x\tFALSE\t/\tFALSE\t1\tn\tv", false},
        {".#HttpOnly_x\tFALSE\t/\tFALSE\t1\tn\tv", false},
        {"#HttpOnly_#HttpOnly_x\tFALSE\t/\tFALSE\t1\tn\tv", false},
        {"host.test.\tFALSE\t/\tFALSE\t1\tn\tv", true, "host.test.", false, 1, "v"},   // a trailing dot stays
        {"host.test\tFALSE\t\tFALSE\t1\tn\tv", true, "host.test", false, 1, "v", "/"}, // no path: the root's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto cookie = plat::parseCookieLine(c.line);
        // A mismatch here ends the whole test rather than just this row, since ASSERT returns from
        // the test body.
        ASSERT_EQ(cookie.has_value(), c.cookie);
        if (!cookie) continue;
        EXPECT_EQ(cookie->domain, c.domain);
        EXPECT_EQ(cookie->httpOnly, c.httpOnly);
        EXPECT_EQ(cookie->expires, c.expires);
        EXPECT_EQ(cookie->value, c.value);
        if (c.path) {
            EXPECT_EQ(cookie->path, c.path);
        }
        // The written form is a fixed point: formatting, reading back and formatting again gives
        // the same text. For example, the last row's empty path comes back as "/" and then stays
        // "/".
        auto again = plat::parseCookieLine(plat::formatCookieLine(*cookie));
        ASSERT_TRUE(again);
        EXPECT_EQ(plat::formatCookieLine(*again), plat::formatCookieLine(*cookie));
    }
}

TEST(CookieLine, DomainsMatchThemselvesAndWhatLiesBelow) {
    struct Case {
        const char* cookieDomain;
        const char* domain;
        bool matches;
    };
    const Case cases[] = {
        {".example.com", "example.com", true},      {"example.com", "example.com", true},
        {"www.example.com", "example.com", true},   {"WWW.Example.COM", ".example.com", true},
        {"notexample.com", "example.com", false},   {"example.com", "www.example.com", false},
        {"example.com.evil", "example.com", false}, {".", "", false},
    };
    // The empty domain is matched by nothing, not even by a lone dot.
    for (const Case& c : cases) {
        // Only the domain is set; every other field keeps its default.
        plat::HTTPCookie cookie;
        cookie.domain = c.cookieDomain;
        EXPECT_EQ(plat::cookieDomainMatches(cookie, c.domain), c.matches)
            << c.cookieDomain << " / " << c.domain;
    }
}

} // namespace
