// The platform's JSON reader and writer over nlohmann-json: its SAX parser feeds property
// values straight in, and its serializer writes them.
#include "platform/foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace plat {

namespace {

using nlohmann::json;

// Builds property values straight from the parser's events, so that the depth limit
// holds before anything deep is built.
class Builder {
  public:
    PropertyValue root;

    bool null() { return put(PropertyValue()); }
    bool boolean(bool value) { return put(PropertyValue(value)); }
    bool number_integer(json::number_integer_t value) { return put(PropertyValue(value)); }
    bool number_unsigned(json::number_unsigned_t value) {
        if (value <= static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return put(PropertyValue(static_cast<std::int64_t>(value)));
        return put(PropertyValue(static_cast<double>(value)));
    }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(PropertyValue(value)); }
    bool string(json::string_t& value) { return put(PropertyValue(std::move(value))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(PropertyValue::Dictionary{}); }
    bool key(json::string_t& value) {
        key_ = value;
        keys_.back() = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(PropertyValue::Array{}); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        failedAt = position;
        failure = e.what();
        valueError = e.id == 406; // out_of_range: a number too large for a real
        return false;
    }

    // Where the parser stopped: the characters it had read, and its message.
    std::size_t failedAt = 0;
    std::string failure;
    bool valueError = false;
    bool tooDeep = false;

    // The keys and indexes down to the value being read when reading stopped.
    std::vector<std::variant<std::string, size_t>> path() const {
        std::vector<std::variant<std::string, size_t>> steps;
        for (size_t i = 0; i < open_.size(); ++i) {
            const PropertyValue& container = *open_[i];
            if (container.isArray()) {
                // Every open container but the innermost is the last element of its parent.
                const size_t count = container.asArray().size();
                steps.emplace_back(i + 1 < open_.size() && count > 0 ? count - 1 : count);
            } else if (keys_[i]) {
                steps.emplace_back(*keys_[i]);
            }
        }
        return steps;
    }

  private:
    PropertyValue* place(PropertyValue value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        PropertyValue& container = *open_.back();
        if (container.isArray()) {
            container.asArray().push_back(std::move(value));
            return &container.asArray().back();
        }
        PropertyValue& slot = container.asDictionary()[key_];
        slot = std::move(value);
        return &slot;
    }
    bool put(PropertyValue value) {
        place(std::move(value));
        return true;
    }
    bool open(PropertyValue container) {
        if (open_.size() >= kJSONMaxDepth) {
            tooDeep = true;
            return false;
        }
        // Elements of the open containers never move: only the innermost one grows.
        open_.push_back(place(std::move(container)));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }

    std::vector<PropertyValue*> open_;
    std::vector<std::optional<std::string>> keys_; // per open container, the key last read in it
    std::string key_;
};

std::optional<json> toJSON(const PropertyValue& value) {
    switch (value.type()) {
    case PropertyValue::Type::Null:
        return json(nullptr);
    case PropertyValue::Type::Bool:
        return json(value.asBool());
    case PropertyValue::Type::Integer:
        return json(value.asInteger());
    case PropertyValue::Type::Real:
        if (!std::isfinite(value.asReal())) return std::nullopt;
        return json(value.asReal());
    case PropertyValue::Type::String:
        return json(value.asString());
    case PropertyValue::Type::Array: {
        json array = json::array();
        for (const PropertyValue& element : value.asArray()) {
            auto converted = toJSON(element);
            if (!converted) return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return array;
    }
    case PropertyValue::Type::Dictionary: {
        json object = json::object();
        for (const auto& [key, element] : value.asDictionary()) {
            auto converted = toJSON(element);
            if (!converted) return std::nullopt;
            object[key] = std::move(*converted);
        }
        return object;
    }
    case PropertyValue::Type::Date:
    case PropertyValue::Type::Data:
        break;
    }
    return std::nullopt;
}

// The offset of the bracket that opens the first array or object nested deeper than
// `limit`, found by counting brackets outside strings.
std::size_t tooDeepAt(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return text.size();
}

// Lines and columns counted from 1 up to the byte at `offset`.
void place(std::string_view text, std::size_t offset, JSONReadError& error) {
    error.line = 1;
    error.column = 1;
    for (std::size_t i = 0; i < std::min(offset, text.size()); ++i) {
        if (text[i] == '\n') {
            ++error.line;
            error.column = 1;
        } else {
            ++error.column;
        }
    }
}

// nlohmann's messages start with an internal tag such as "[json.exception.parse_error.101] ".
std::string withoutTag(const std::string& message) {
    if (!message.empty() && message[0] == '[') {
        const std::size_t end = message.find("] ");
        if (end != std::string::npos) return message.substr(end + 2);
    }
    return message;
}

} // namespace

std::optional<PropertyValue> parseJSON(std::string_view text) {
    Builder builder;
    if (!json::sax_parse(text, &builder)) return std::nullopt;
    return std::move(builder.root);
}

std::optional<PropertyValue> parseJSON(std::string_view text, JSONReadError& error) {
    Builder builder;
    if (json::sax_parse(text, &builder)) return std::move(builder.root);
    error = JSONReadError{};
    error.path = builder.path();
    if (builder.tooDeep) {
        error.kind = JSONReadError::Kind::TooDeep;
        error.message = "nested more than " + std::to_string(kJSONMaxDepth) + " levels deep";
        place(text, tooDeepAt(text, kJSONMaxDepth), error);
        return std::nullopt;
    }
    error.kind = builder.valueError ? JSONReadError::Kind::Value : JSONReadError::Kind::Syntax;
    error.message = withoutTag(builder.failure);
    // The parser counts the characters it read, the offending one included.
    place(text, builder.failedAt > 0 ? builder.failedAt - 1 : 0, error);
    return std::nullopt;
}

std::optional<std::string> jsonText(const PropertyValue& value) {
    auto converted = toJSON(value);
    if (!converted) return std::nullopt;
    try {
        return converted->dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        return std::nullopt; // a string that is not UTF-8
    }
}

std::string jsonQuoted(std::string_view text) {
    return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace plat
