/*
 * Checks percentEncoded and percentDecoded. Every byte that is not a letter, a digit or one of the
 * chosen set of marks is written as %XX in upper case. SpaceAs chooses between + and %20 for a
 * space. Decoding accepts hex of either case, copies a malformed escape unchanged, and undoes
 * encoding for all 256 byte values.
 */
#include "platform/foundation/PercentEncoding.h"

#include <gtest/gtest.h>

#include <string>

using plat::SpaceAs;

namespace {

// Every printable ASCII mark, a letter of each case, a digit, a two-byte UTF-8 letter and a
// control byte: what each set keeps shows in one line.
const std::string kProbe = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~aZ9\xC3\xA9\x01";

// keep lists the marks kept besides letters and digits, which every set keeps. name only labels a
// failing case.
struct EncodeCase {
    const char* name;
    std::string_view keep;
    SpaceAs space;
    std::string expected;
};

TEST(PercentEncoding, EachSetKeepsItsCharactersAndEscapesTheRestInUpperCase) {
    // All five sets encode one probe. Only the path set keeps / among the first marks. The form
    // set keeps * but escapes ~ and writes a space as +. The query-value set keeps # [ and ],
    // which the standard set escapes.
    const EncodeCase cases[] = {
        {"unreserved", plat::kURLUnreservedMarks, SpaceAs::Percent20,
         "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~aZ9%C3%"
         "A9%01"},
        {"path", plat::kURLPathMarks, SpaceAs::Percent20,
         "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C-./"
         "%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~aZ9%C3%A9%01"},
        {"form", plat::kFormMarks, SpaceAs::Plus,
         "+%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D%7EaZ9%C3%A9%"
         "01"},
        {"query value", plat::kURLQueryValueMarks, SpaceAs::Percent20,
         "%20!%22#$%25&'()*+,-./:;%3C=%3E?@[%5C]%5E_%60%7B%7C%7D~aZ9%C3%A9%01"},
        {"standard", plat::kURLStandardMarks, SpaceAs::Percent20,
         "%20!%22%23$%25&'()*+,-./:;%3C=%3E?@%5B%5C%5D%5E_%60%7B%7C%7D~aZ9%C3%A9%01"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(plat::percentEncoded(kProbe, c.keep, c.space), c.expected) << c.name;
}

TEST(PercentEncoding, EscapesNulAndHighBytesAndKeepsEmptyTextEmpty) {
    // Without a set, NUL and 0xFF are escaped while letters stay as they are. The string_view with
    // an explicit length is what makes the NUL part of the input.
    EXPECT_EQ(plat::percentEncoded(std::string_view("a\0b\xFF", 4)), "a%00b%FF");
    EXPECT_EQ(plat::percentEncoded(""), "");
    EXPECT_EQ(plat::percentEncoded("a b", plat::kURLUnreservedMarks), "a%20b");
}

struct DecodeCase {
    std::string encoded;
    SpaceAs space;
    std::string expected;
};

TEST(PercentEncoding, DecodesEscapesOfEitherCaseAndLeavesBrokenOnesAlone) {
    // A % not followed by two hex digits is copied and scanning goes on from the next byte, so
    // "%%41" gives "%A" and "%4%41" gives "%4A". A + becomes a space only under SpaceAs::Plus,
    // while %2B always gives +.
    const DecodeCase cases[] = {
        {"%41%4a%4B", SpaceAs::Percent20, "AJK"},
        {"a+b%20c", SpaceAs::Percent20, "a+b c"},
        {"a+b%20c", SpaceAs::Plus, "a b c"},
        {"%2B+", SpaceAs::Plus, "+ "},
        {"%C3%A9", SpaceAs::Percent20, "\xC3\xA9"},
        {"%zz%4", SpaceAs::Percent20, "%zz%4"},
        {"100%", SpaceAs::Plus, "100%"},
        {"%%41", SpaceAs::Percent20, "%A"},
        {"%4%41", SpaceAs::Percent20, "%4A"},
        {"%00", SpaceAs::Percent20, std::string(1, '\0')},
        {"", SpaceAs::Plus, ""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(plat::percentDecoded(c.encoded, c.space), c.expected) << c.encoded;
}

TEST(PercentEncoding, DecodingUndoesEncodingOfEveryByte) {
    // Every byte value, NUL and high bytes included, must survive encoding then decoding, both
    // with the default set and with the form set.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += char(c);
    EXPECT_EQ(plat::percentDecoded(plat::percentEncoded(all)), all);
    EXPECT_EQ(plat::percentDecoded(plat::percentEncoded(all, plat::kFormMarks, SpaceAs::Plus), SpaceAs::Plus),
              all);
}

} // namespace
