/*
 * Checks the JSON reader and writer built on PropertyValue. parseJSON turns text into one value or
 * gives std::nullopt, and its overload with a JSONReadError also reports the kind of failure, its
 * line and column, a message and the path of keys and indexes to it. jsonText writes a value back,
 * or gives std::nullopt when JSON cannot hold it. jsonQuoted turns any text into one string
 * literal. A compact text read and then written again must come back unchanged.
 */
#include "platform/foundation/JSON.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using plat::PropertyValue;

TEST(JSON, ReadsEveryKindIntoPropertyValues) {
    // The key "a" appears twice and the later value must win. 9223372036854775807 still fits
    // int64_t, while 18446744073709551615 is beyond its range and must come back as a double.
    // Leading bytes and blanks before the object, and the newline after it, are skipped.
    const auto value = plat::parseJSON(
        "\xEF\xBB\xBF {\"a\": [1, -2, 9223372036854775807, 18446744073709551615, 2.5, true, false, null],"
        " \"s\": \"caf\\u00e9 \\ud83d\\ude00\", \"a\": \"last wins\", \"o\": {}} \n");
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->isDictionary());
    EXPECT_EQ(*value->find("a"), PropertyValue("last wins"));
    EXPECT_EQ(*value->find("s"), PropertyValue("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_EQ(*value->find("o"), PropertyValue(PropertyValue::Dictionary{}));

    const auto array = plat::parseJSON("[1, -2, 9223372036854775807, 18446744073709551615, 2.5, true, null]");
    ASSERT_TRUE(array);
    EXPECT_EQ(*array,
              PropertyValue(PropertyValue::Array{int64_t{1}, int64_t{-2}, int64_t{9223372036854775807},
                                                 18446744073709551615.0, 2.5, true, PropertyValue()}));
}

TEST(JSON, RefusesWhatIsNotOneJSONValue) {
    // One level past kJSONMaxDepth is refused while exactly kJSONMaxDepth is read, so the limit is
    // inclusive.
    const std::string deep =
        std::string(plat::kJSONMaxDepth + 1, '[') + std::string(plat::kJSONMaxDepth + 1, ']');
    const std::string deepest = std::string(plat::kJSONMaxDepth, '[') + std::string(plat::kJSONMaxDepth, ']');
    EXPECT_TRUE(plat::parseJSON(deepest));
    // Each text breaks one rule: empty or blank input, an unclosed object, a trailing comma, a
    // missing colon, two values in a row, a cut-off literal, single quotes, a broken UTF-8
    // sequence, NaN, a comment, and nesting one level too deep.
    for (const std::string& bad :
         {std::string(""), std::string("   "), std::string("{"), std::string("[1,]"),
          std::string("{\"a\" 1}"), std::string("[1] [2]"), std::string("nul"), std::string("'a'"),
          std::string("[\"\xC3\x28\"]"), std::string("[NaN]"), std::string("/* c */ []"), deep}) {
        EXPECT_EQ(plat::parseJSON(bad), std::nullopt) << bad.substr(0, 20);
    }
}

TEST(JSON, WritesWhatItReadsAndRefusesWhatJSONCannotHold) {
    const std::string text = "{\"a\":[1,2.5,\"x\\\"y\",null,true],\"b\":{}}";
    const auto value = plat::parseJSON(text);
    ASSERT_TRUE(value);
    // The compact text must come back byte for byte, so 1 stays an integer and 2.5 a decimal.
    EXPECT_EQ(plat::jsonText(*value), text);
    // A string that is not valid UTF-8, a date anywhere inside the value, and infinity each make
    // the writer give std::nullopt instead of partial text.
    EXPECT_EQ(plat::jsonText(PropertyValue(std::string("\xff"))), std::nullopt);
    EXPECT_EQ(plat::jsonText(PropertyValue(PropertyValue::Array{PropertyValue::date(0)})), std::nullopt);
    EXPECT_EQ(plat::jsonText(PropertyValue(1.0 / 0.0)), std::nullopt);
}

} // namespace

namespace {

TEST(JSON, SaysWhyAndWhereATextWasNotRead) {
    using Kind = plat::JSONReadError::Kind;
    using Step = std::variant<std::string, size_t>;
    struct Case {
        std::string text;
        Kind kind;
        size_t line, column;
        std::string message; // its start
        std::vector<Step> path;
    };
    const Case cases[] = {
        {"{\"a\": [1,\n  2,]}",
         Kind::Syntax,
         2,
         5,
         "parse error at line 2, column 5",
         {Step("a"), Step(size_t(2))}},
        {"{\"a\": {\"b\": [0, 1e999]}}",
         Kind::Value,
         1,
         21,
         "number overflow parsing '1e999'",
         {Step("a"), Step("b"), Step(size_t(1))}},
        {"[[], \"[\", " + std::string(plat::kJSONMaxDepth, '['),
         Kind::TooDeep,
         1,
         11 + plat::kJSONMaxDepth - 1,
         "nested more than 256 levels deep",
         {}},
    };
    for (const Case& c : cases) {
        plat::JSONReadError error;
        EXPECT_EQ(plat::parseJSON(c.text, error), std::nullopt) << c.text.substr(0, 20);
        EXPECT_EQ(error.kind, c.kind) << c.text.substr(0, 20);
        EXPECT_EQ(error.line, c.line) << c.text.substr(0, 20);
        EXPECT_EQ(error.column, c.column) << c.text.substr(0, 20);
        // rfind(prefix, 0) == 0 only checks that the message starts with the expected text, so
        // whatever follows is free.
        EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
        if (c.kind != Kind::TooDeep) {
            EXPECT_EQ(error.path, c.path) << c.text.substr(0, 20);
        }
    }
}

TEST(JSON, QuotesAnyTextAsOneStringLiteral) {
    EXPECT_EQ(plat::jsonQuoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(plat::jsonQuoted("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    EXPECT_EQ(plat::jsonQuoted("bad \xFF!"), "\"bad \xEF\xBF\xBD!\"");
}

} // namespace
