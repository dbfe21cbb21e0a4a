/*
 * Checks the JSON helpers that turn text or property values into parsed values, reporting failure
 * as nullopt or as an empty array rather than as an error.
 */
#include "online/net/JSONArrayExt.h"

#include <gtest/gtest.h>

namespace {

using plat::PropertyValue;
using Array = PropertyValue::Array;
using Dictionary = PropertyValue::Dictionary;

// Only string inputs are parsed; any other value, a dictionary included, gives nullopt. The exact
// text "null" gives nullopt, but " null" parses to a null value. An array or a bare number is
// returned as it is, despite the function's name.
TEST(JSONArrayExt, DictionaryFromJSONTextIsTolerant) {
    const std::pair<PropertyValue, std::optional<PropertyValue>> cases[] = {
        {"", std::nullopt},
        {"null", std::nullopt},
        {" null", PropertyValue()}, // only the exact text "null" is turned away beforehand
        {PropertyValue(), std::nullopt},
        {int64_t{42}, std::nullopt},
        {Dictionary{{"ad", "x"}}, std::nullopt},
        {"{\"ad\": [1]}", Dictionary{{"ad", Array{int64_t{1}}}}},
        {"[{\"a\": 1}]", Array{Dictionary{{"a", int64_t{1}}}}},
        {"{\"ad\": [1]", std::nullopt},
        {"<html>500</html>", std::nullopt},
        {"42", int64_t{42}},
    };
    for (const auto& [input, expected] : cases) {
        // Labels each case by its text, or by a placeholder when the input is not a string.
        SCOPED_TRACE(input.isString() ? input.asString() : "(not a text)");
        EXPECT_EQ(JSONArrayExt::getDictionaryFromJSONStr(input), expected);
    }
    // The optional-string overload gives nullopt for an absent text and an empty array for "[]".
    EXPECT_EQ(JSONArrayExt::getDictionaryFromJSONStr(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(JSONArrayExt::getDictionaryFromJSONStr(std::optional<std::string>("[]")),
              PropertyValue(Array{}));
}

// A key holding anything but an array is wrapped in a one-element array, a null included; a
// missing key, or an input that is not a dictionary, gives nullopt.
TEST(JSONArrayExt, ArrayFromDictionaryWrapsASingleValue) {
    const PropertyValue dict = Dictionary{{"ads", Array{"a", "b"}},
                                          {"ad", Dictionary{{"img", "i.png"}}},
                                          {"none", PropertyValue()},
                                          {"n", int64_t{3}}};
    EXPECT_EQ(JSONArrayExt::getArrayFromJSONDict(dict, "ads"), (Array{"a", "b"}));
    EXPECT_EQ(JSONArrayExt::getArrayFromJSONDict(dict, "ad"), (Array{Dictionary{{"img", "i.png"}}}));
    EXPECT_EQ(JSONArrayExt::getArrayFromJSONDict(dict, "none"), (Array{PropertyValue()}));
    EXPECT_EQ(JSONArrayExt::getArrayFromJSONDict(dict, "n"), (Array{int64_t{3}}));
    EXPECT_EQ(JSONArrayExt::getArrayFromJSONDict(dict, "missing"), std::nullopt);
    EXPECT_EQ(JSONArrayExt::getArrayFromJSONDict(PropertyValue(Array{"ads"}), "ads"), std::nullopt);
    EXPECT_EQ(JSONArrayExt::getArrayFromJSONDict(PropertyValue(), "ads"), std::nullopt);
}

// The text variant returns an empty array for every failure: absent or empty text, "null",
// unparsable text, a top-level array, or a missing key.
TEST(JSONArrayExt, ArrayFromJSONTextIsNeverMissing) {
    const std::pair<std::optional<std::string>, Array> cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"null", {}},
        {"not json", {}},
        {"[\"ad\"]", {}}, // an array has no keys
        {"{\"other\": 1}", {}},
        {"{\"ad\": {\"img\": \"a\"}}", {Dictionary{{"img", "a"}}}},
        {"{\"ad\": [1, 2]}", {int64_t{1}, int64_t{2}}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(JSONArrayExt::getArrayFromJSONDictStr(text, "ad"), expected) << text.value_or("(none)");
}

// A text comes back only at an index that holds a string; a number, a null, index 3 past the end,
// or -1 all give nullopt.
TEST(NSArrayQVExtensions, StringAtIndexOnlyForTexts) {
    const Array array{"zero", int64_t{1}, PropertyValue()};
    EXPECT_EQ(NSArrayQVExtensions::NSStringAtIndex(array, 0), "zero");
    for (int32_t index : {1, 2, 3, -1})
        EXPECT_EQ(NSArrayQVExtensions::NSStringAtIndex(array, index), std::nullopt) << index;
}

} // namespace
