#pragma once
// The platform's JSON reader and writer, on property values.
//
// Gives: reading of one JSON value (RFC 8259; any kind at the top level, white space
// around it, a leading UTF-8 byte-order mark) into property values: objects as
// dictionaries (a repeated key keeps its last value), arrays, strings, numbers that fit a
// signed 64-bit integer as integers and all others as reals, booleans, and null. Text
// that is not JSON, holds ill-formed UTF-8, has anything after the value, holds a number
// too large for a real, or nests arrays and objects deeper than kJSONMaxDepth gives
// nothing, and on request a JSONReadError saying what and where. Writing gives compact
// UTF-8 text, dictionary keys in their sorted order, and single string literals for text
// built by hand. Safe to call from any thread. Backed by nlohmann-json.
// Leaves out: comments, NaN and infinities (a real that is not finite cannot be
// written), dates and data (cannot be written), the order of an object's keys, reading
// streams.
#include "platform/foundation/PropertyValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plat {

inline constexpr size_t kJSONMaxDepth = 256;

// Why a text was not read.
struct JSONReadError {
    enum class Kind {
        Syntax,  // not JSON, or not UTF-8
        Value,   // well-formed, but a number too large for a real
        TooDeep, // arrays and objects nested deeper than kJSONMaxDepth
    };
    Kind kind = Kind::Syntax;
    // Where reading stopped, counted from 1; the column in bytes.
    size_t line = 1;
    size_t column = 1;
    // What was wrong, as a phrase that never quotes more than the offending token:
    // "parse error at line 1, column 31: syntax error while parsing object key - ...",
    // "number overflow parsing '1e999'", "nested more than 256 levels deep". A string left
    // open is one token up to the end of the text: for a text that may hold secrets, say
    // only where (describeJSONErrorPlace).
    std::string message;
    // The object keys and array indexes leading from the top to the value being read.
    std::vector<std::variant<std::string, size_t>> path;
};

std::optional<PropertyValue> parseJSON(std::string_view text);
// As above; when nothing is read, `error` says why.
std::optional<PropertyValue> parseJSON(std::string_view text, JSONReadError& error);

// Where reading stopped, "line 4, column 3", quoting nothing of the text.
inline std::string describeJSONErrorPlace(const JSONReadError& error) {
    return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
}

std::optional<std::string> jsonText(const PropertyValue& value);
// `text` as one JSON string literal, quotes included; bytes that are not UTF-8 become
// U+FFFD, so that a value of doubtful origin is still written.
std::string jsonQuoted(std::string_view text);

} // namespace plat
