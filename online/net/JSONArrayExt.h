// Tolerant reading of JSON texts and values from the maker's servers.
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

class JSONArrayExt {
  public:
    JSONArrayExt() = delete;

    // When `object` is a text that is neither empty nor exactly "null": the JSON value it
    // holds (a dictionary for an object, an array for an array), nothing for text that is
    // not JSON. Anything else (no text, a number, a dictionary, ...): nothing.
    static std::optional<plat::PropertyValue> getDictionaryFromJSONStr(const plat::PropertyValue& object);
    // The same for a text that may be missing (an answer that was not UTF-8).
    template <typename Text>
    requires std::same_as<std::remove_cvref_t<Text>, std::optional<std::string>>
    static std::optional<plat::PropertyValue> getDictionaryFromJSONStr(Text&& text) {
        return text ? getDictionaryFromJSONStr(plat::PropertyValue(*text)) : std::nullopt;
    }

    // The value under `key` of `dict` as an array: nothing when there is none (or `dict` is
    // not a dictionary), an array as it is, any other value as a one-element array.
    static std::optional<plat::PropertyValue::Array> getArrayFromJSONDict(const plat::PropertyValue& dict,
                                                                          const std::string& key);
    // getArrayFromJSONDict on the parsed text; an empty array when there is no text, the
    // text is empty or "null", it is not JSON, its value is not a dictionary, or the key
    // has no value.
    static plat::PropertyValue::Array getArrayFromJSONDictStr(const std::optional<std::string>& text,
                                                              const std::string& key);
};

// The array extensions (NSArrayQVExtensions).
namespace NSArrayQVExtensions {
// The element at `index` when it is a text; nothing otherwise, also when `index` lies
// outside the array.
std::optional<std::string> NSStringAtIndex(const plat::PropertyValue::Array& array, std::int32_t index);
} // namespace NSArrayQVExtensions
