#include "platform/foundation/JSON.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plat::PropertyValue;

TEST(JSON, ReadsEveryKindIntoPropertyValues) {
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
    const std::string deep =
        std::string(plat::kJSONMaxDepth + 1, '[') + std::string(plat::kJSONMaxDepth + 1, ']');
    const std::string deepest = std::string(plat::kJSONMaxDepth, '[') + std::string(plat::kJSONMaxDepth, ']');
    EXPECT_TRUE(plat::parseJSON(deepest));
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
    EXPECT_EQ(plat::jsonText(*value), text);
    EXPECT_EQ(plat::jsonText(PropertyValue(std::string("\xff"))), std::nullopt);
    EXPECT_EQ(plat::jsonText(PropertyValue(PropertyValue::Array{PropertyValue::date(0)})), std::nullopt);
    EXPECT_EQ(plat::jsonText(PropertyValue(1.0 / 0.0)), std::nullopt);
}

} // namespace
