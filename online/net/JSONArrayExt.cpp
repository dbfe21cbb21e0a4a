/*
 * Turns server texts into property values and picks typed elements out of arrays, answering
 * nothing or an empty array instead of failing.
 */
#include "online/net/JSONArrayExt.h"

#include "platform/foundation/JSON.h"

std::optional<plat::PropertyValue> JSONArrayExt::getDictionaryFromJSONStr(const plat::PropertyValue& object) {
    // Empty text and the literal "null" are turned away here, so neither reaches parseJSON.
    if (!object.isString() || object.asString().empty() || object.asString() == "null") return std::nullopt;
    return plat::parseJSON(object.asString());
}

std::optional<plat::PropertyValue::Array> JSONArrayExt::getArrayFromJSONDict(const plat::PropertyValue& dict,
                                                                             const std::string& key) {
    const plat::PropertyValue* value = dict.find(key);
    if (!value) return std::nullopt;
    if (value->isArray()) return value->asArray();
    // A single value is wrapped: under {"a": 5} the key "a" gives [5], while an array such as [5]
    // comes back unchanged.
    return plat::PropertyValue::Array{*value};
}

plat::PropertyValue::Array JSONArrayExt::getArrayFromJSONDictStr(const std::optional<std::string>& text,
                                                                 const std::string& key) {
    const std::optional<plat::PropertyValue> parsed = getDictionaryFromJSONStr(text);
    if (!parsed) return {};
    return getArrayFromJSONDict(*parsed, key).value_or(plat::PropertyValue::Array{});
}

namespace NSArrayQVExtensions {

std::optional<std::string> NSStringAtIndex(const plat::PropertyValue::Array& array, std::int32_t index) {
    // The negative test comes first, so the cast to size_t cannot turn -1 into a huge index that
    // passes the size check.
    if (index < 0 || static_cast<size_t>(index) >= array.size() || !array[index].isString())
        return std::nullopt;
    return array[index].asString();
}

} // namespace NSArrayQVExtensions
