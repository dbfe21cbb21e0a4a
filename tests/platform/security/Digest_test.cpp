#include "platform/security/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct DigestCase {
    std::string input;
    const char* sha1;
    const char* md5;
};

// FIPS 180 and RFC 1321 test vectors, plus bytes no text would hold.
TEST(Digest, KnownVectorsAsLowercaseHex) {
    const DigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "8215ef0796a20bcaaae116d3876c664a"},
        {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
         "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "7707d6ae4e027c70eea2a935c2296f21"},
        {"\0\xff"s, "aa3e5dcdd77b153f2e59bd0d8794fde33cb4e486", "d07d34efac6328007ad67c7e0a985e00"},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        EXPECT_EQ(plat::sha1Hex(c.input), c.sha1);
        EXPECT_EQ(plat::md5Hex(c.input), c.md5);
    }
}

// RFC 4648 section 10, and bytes that use '+', '/' and NUL.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\x00\x3e"s, "+/8APg=="},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(plat::base64Encode(bytes), text);
        EXPECT_EQ(plat::base64Decode(text), bytes) << text;
    }
}

TEST(Base64, DecodingSkipsLineBreaksAndRefusesWhatIsNotBase64) {
    EXPECT_EQ(plat::base64Decode("Zm9v\r\nYmFy\n"), "foobar");
    EXPECT_EQ(plat::base64Decode(" Zm8= "), "fo");
    for (const char* bad :
         {"Zg", "Zg=", "Z===", "====", "Zm9v=Zm9", "Zg==Zg==", "Zm9-", "Zm9_", "Zm8=\x01", "Zh==", "Zm9="}) {
        EXPECT_EQ(plat::base64Decode(bad), std::nullopt) << bad;
    }
}

} // namespace
