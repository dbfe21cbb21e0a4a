#include "platform/foundation/JSON.h"

#include <nlohmann/json.hpp>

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
        key_ = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(PropertyValue::Array{}); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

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
        if (open_.size() >= kJSONMaxDepth) return false;
        // Elements of the open containers never move: only the innermost one grows.
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<PropertyValue*> open_;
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

} // namespace

std::optional<PropertyValue> parseJSON(std::string_view text) {
    Builder builder;
    if (!json::sax_parse(text, &builder)) return std::nullopt;
    return std::move(builder.root);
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

} // namespace plat
