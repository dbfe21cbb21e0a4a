#include "platform/foundation/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEncoding, AcceptsOnlyWellFormedUTF8) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {std::string("a\0b", 3), true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xc2\x80", true},              // U+0080, the least two-byte form
        {"\xdf\xbf", true},              // U+07FF
        {"\xe0\xa0\x80", true},          // U+0800, the least three-byte form
        {"\xed\x9f\xbf", true},          // U+D7FF, just below the surrogates
        {"\xee\x80\x80", true},          // U+E000, just above them
        {"\xef\xbf\xbf", true},          // U+FFFF
        {"\xf0\x90\x80\x80", true},      // U+10000, the least four-byte form
        {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF, the last code point
        {"caf\xe9", false},              // Latin-1
        {"\x80", false},                 // stray continuation
        {"a\xbf", false},                // stray continuation after a letter
        {"\xc0\xaf", false},             // overlong '/'
        {"\xc1\xbf", false},             // overlong U+007F
        {"\xe0\x80\xaf", false},         // overlong
        {"\xe0\x9f\xbf", false},         // overlong U+07FF
        {"\xf0\x8f\xbf\xbf", false},     // overlong U+FFFF
        {"\xed\xa0\x80", false},         // surrogate U+D800
        {"\xed\xbf\xbf", false},         // surrogate U+DFFF
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"\xf5\x80\x80\x80", false},     // lead byte past U+10FFFF
        {"\xf7\xbf\xbf\xbf", false},     // U+1FFFFF
        {"\xf8\x88\x80\x80\x80", false}, // five-byte form
        {"\xfc\x84\x80\x80\x80\x80", false},
        {"\xfe", false},
        {"\xff", false},
        {"\xc3", false},         // cut short at the end
        {"\xe2\x82", false},     // cut short
        {"\xf0\x9f\x98", false}, // cut short
        {"\xe2\x82x", false},    // a continuation missing within
        {"\xc3\xa9\xc3", false}, // a good letter, then one cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::isValidUTF8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

} // namespace
