/*
 * Tests three things: percent-encoding of URL components, building query strings from an ordered
 * dictionary, and SHA-1 digests rendered as text.
 */
#include "online/net/QVURLUtils.h"
#include "online/net/URLEncoding.h"

#include <gtest/gtest.h>

namespace {

// Only letters, digits and - _ . ~ pass unchanged. Every other byte, including each byte of a
// multi-byte UTF-8 sequence, becomes % followed by two uppercase hex digits.
TEST(URLEncoding, ComponentEncodingEscapesReservedAndUnsafeCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b&c/d", "a%20b%26c%2Fd"},
        {"!*'\"();:@&=+$,/?%#[]", "%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"<>{}|\\^`\t\n", "%3C%3E%7B%7D%7C%5C%5E%60%09%0A"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf%C3%A9%20%E2%82%AC"},
        {"http://host.example/v?id=1&x=y", "http%3A%2F%2Fhost.example%2Fv%3Fid%3D1%26x%3Dy"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(URL_UTF8EncodedString(text), encoded) << text;
}

// Values are escaped more lightly than components. Space, quote, angle brackets, # and % are
// encoded, while characters such as / ? : @ and - _ . ! ~ * ' ( ) stay as they are. Numbers print
// plainly, with -1e21 as -1e+21, and an empty key with an empty value gives "=".
TEST(QVURLUtils, QueryStringKeepsOrderAndReservedCharacters) {
    using Dict = QVURLUtils::QueryDictionary;
    EXPECT_EQ(QVURLUtils::createQueryStringFromDict(nullptr), "");
    EXPECT_EQ(QVURLUtils::createQueryStringFromDict(Dict{}), "");
    const std::pair<Dict, std::string> cases[] = {
        {{{"format", int64_t{21}}}, "format=21"},
        {{{"z", "last"}, {"a", "first"}}, "z=last&a=first"}, // the given order, never sorted
        {{{"q", "a b\"<x>#%"}}, "q=a%20b%22%3Cx%3E%23%25"},
        {{{"u", "http://h.example/p?x=1&y=+/:@$,;"}}, "u=http://h.example/p?x=1&y=+/:@$,;"},
        {{{"v", "-_.!~*'()"}}, "v=-_.!~*'()"},
        {{{"ratio", 0.5}, {"big", -1e21}, {"neg", int64_t{-7}}}, "ratio=0.5&big=-1e+21&neg=-7"},
        {{{"lang", "\xC3\xBC"}, {"", ""}}, "lang=%C3%BC&="},
    };
    for (const auto& [dict, query] : cases)
        EXPECT_EQ(QVURLUtils::createQueryStringFromDict(dict), query) << query;
}

// Covers the empty input and a long salted input as well as a short one.
TEST(QVURLUtils, SHA1TextIsFortyLowercaseHexDigits) {
    EXPECT_EQ(QVURLUtils::sha1StringWithString(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(QVURLUtils::sha1StringWithString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A salt followed by a device identifier, as the house ads send it.
    EXPECT_EQ(QVURLUtils::sha1StringWithString("0123456789abcdefghijkl0123456789abcdef0123456789abcdef01"),
              "0e405d458b9c7902c24bc8a0780d1e1a080c507c");
}

} // namespace
