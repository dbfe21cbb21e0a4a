#pragma once
// The platform's JSON reader and writer, on property values.
//
// Gives: reading of one JSON value (RFC 8259; any kind at the top level, white space
// around it, a leading UTF-8 byte-order mark) into property values: objects as
// dictionaries (a repeated key keeps its last value), arrays, strings, numbers that fit a
// signed 64-bit integer as integers and all others as reals, booleans, and null. Text
// that is not JSON, holds ill-formed UTF-8, has anything after the value, or nests
// arrays and objects deeper than kJSONMaxDepth gives nothing. Writing gives compact
// UTF-8 text, dictionary keys in their sorted order. Safe to call from any thread.
// Leaves out: comments, NaN and infinities (a real that is not finite cannot be
// written), dates and data (cannot be written), reading streams.
#include "platform/foundation/PropertyValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr size_t kJSONMaxDepth = 256;

std::optional<PropertyValue> parseJSON(std::string_view text);
std::optional<std::string> jsonText(const PropertyValue& value);

} // namespace plat
