// XML property lists over libplist: its node tree converted to and from property values.
#include "platform/foundation/backends/libplist/LibplistPropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace plat::libplist {

namespace {

// Every error message goes through here, so callers may pass a null `error` when they do not want
// one.
void setPlistError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
};

// deepestNesting bounds the depth, where the root is at depth 0. mostValues bounds how many nodes
// are converted.
struct Bounds {
    int deepestNesting = 0;
    std::size_t mostValues = 0;
};

// A null (which no file can hold, so the caller refuses it) stands for anything nested
// deeper than the limit; `values` counts what was read.
PropertyValue fromPlist(plist_t node, std::size_t& values, const Bounds& bounds, int depth = 0) {
    // With deepestNesting 2, the root's grandchildren (depth 2) are read, and their children
    // (depth 3) become nulls. Because of the short-circuit, a node that is too deep is not
    // counted. Once the count passes mostValues, each further node is a null and is not descended
    // into.
    if (depth > bounds.deepestNesting || ++values > bounds.mostValues) return PropertyValue();
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyValue(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Negative integers are stored as their two's complement.
        return PropertyValue(static_cast<std::int64_t>(value));
    }
    // PropertyValue has no UID kind, so a UID becomes a plain integer, and writing it back gives
    // an integer node.
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return PropertyValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyValue(value);
    }
    case PLIST_STRING: {
        // By pointer and length: the copying getter asserts that the text holds no NUL.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // A null pointer gives an empty string. Using the length keeps any NUL bytes inside the
        // text.
        return PropertyValue(text ? std::string(text, length) : std::string());
    }
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_key_val(node, &text);
        // The key getter hands back a malloc'd copy, which `owned` frees.
        std::unique_ptr<char, MallocDeleter> owned(text);
        return PropertyValue(std::string(text ? text : ""));
    }
    case PLIST_DATE: {
        // The library hands back seconds truncated toward zero and the magnitude of the
        // fraction in microseconds.
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // For example, seconds -1 with microseconds 500000 gives -1.5, and seconds 1 with 500000
        // gives 1.5.
        double fraction = microseconds / 1e6;
        return PropertyValue::date(seconds < 0 ? seconds - fraction : seconds + fraction);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* begin = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
        return PropertyValue(begin ? PropertyValue::Data(begin, begin + length) : PropertyValue::Data{});
    }
    case PLIST_ARRAY: {
        PropertyValue::Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            array.push_back(fromPlist(plist_array_get_item(node, i), values, bounds, depth + 1));
        return PropertyValue(std::move(array));
    }
    case PLIST_DICT: {
        PropertyValue::Dictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        // The iterator and each returned key are malloc'd, so both are freed by unique_ptrs,
        // including the key of the final empty round.
        std::unique_ptr<void, MallocDeleter> ownedIter(iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            std::unique_ptr<char, MallocDeleter> ownedKey(key);
            // The end of the dictionary is marked by a null item.
            if (!item) break;
            // insert_or_assign lets a repeated key keep its last value.
            dictionary.insert_or_assign(std::string(key ? key : ""),
                                        fromPlist(item, values, bounds, depth + 1));
        }
        return PropertyValue(std::move(dictionary));
    }
    default:
        return PropertyValue();
    }
}

bool hasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

PlistPtr toPlist(const PropertyValue& value, std::string* error) {
    using Type = PropertyValue::Type;
    switch (value.type()) {
    case Type::Null:
        setPlistError(error, "a null value cannot be stored in a property list");
        return nullptr;
    case Type::Bool:
        return PlistPtr(plist_new_bool(value.asBool() ? 1 : 0));
    case Type::Integer:
        // A negative integer goes in as its two's complement: -1 is stored as 2^64-1, and the cast
        // in fromPlist turns it back into -1.
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.asInteger())));
    case Type::Real:
        return PlistPtr(plist_new_real(value.asReal()));
    case Type::String:
        if (hasNul(value.asString())) {
            setPlistError(error, "a string with a NUL character cannot be stored in a property list");
            return nullptr;
        }
        // The NUL check comes first, because c_str would cut the text at its first NUL.
        return PlistPtr(plist_new_string(value.asString().c_str()));
    case Type::Date: {
        // Splits the date into whole seconds, rounded down, and microseconds from 0 to 999999. For
        // example, 10.9999996 gives 10 and llround(999999.6) = 1000000, which the carry below
        // turns into 11 and 0.
        double seconds = std::floor(value.asDate());
        long long microseconds = std::llround((value.asDate() - seconds) * 1e6);
        if (microseconds >= 1000000) {
            seconds += 1;
            microseconds -= 1000000;
        }
        // The seconds must fit the int32 the library takes, and the check also catches infinities
        // and NaN.
        if (!std::isfinite(seconds) || seconds < std::numeric_limits<int32_t>::min() ||
            seconds > std::numeric_limits<int32_t>::max()) {
            setPlistError(error, "a date outside the storable range cannot be stored in a property list");
            return nullptr;
        }
        return PlistPtr(plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(microseconds)));
    }
    case Type::Data: {
        const auto& data = value.asData();
        return PlistPtr(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case Type::Array: {
        PlistPtr array(plist_new_array());
        for (const auto& item : value.asArray()) {
            PlistPtr node = toPlist(item, error);
            // The child has already set the error. The partly built array is freed by its PlistPtr
            // when this returns.
            if (!node) return nullptr;
            plist_array_append_item(array.get(), node.release());
        }
        return array;
    }
    case Type::Dictionary: {
        PlistPtr dictionary(plist_new_dict());
        for (const auto& [key, item] : value.asDictionary()) {
            if (hasNul(key)) {
                setPlistError(error, "a key with a NUL character cannot be stored in a property list");
                return nullptr;
            }
            PlistPtr node = toPlist(item, error);
            if (!node) return nullptr;
            // The dictionary takes the child node, so the PlistPtr releases it instead of freeing
            // it.
            plist_dict_set_item(dictionary.get(), key.c_str(), node.release());
        }
        return dictionary;
    }
    }
    // Reached only for a type that none of the cases above handles.
    setPlistError(error, "unknown property-list value");
    return nullptr;
}

} // namespace

std::optional<PropertyValue> readXML(std::string_view text, int deepestNesting, std::size_t mostValues,
                                     std::string* error) {
    plist_t root = nullptr;
    // A failed parse leaves root null, which is reported below.
    plist_from_memory(text.data(), static_cast<uint32_t>(text.size()), &root);
    if (!root) {
        setPlistError(error, "not a valid property list");
        return std::nullopt;
    }
    PlistPtr owned(root);
    std::size_t values = 0;
    // Nodes beyond the depth limit come back as nulls inside `value`, and it is left to the caller
    // to refuse them. Too many values instead discards the whole result below.
    PropertyValue value = fromPlist(root, values, Bounds{deepestNesting, mostValues});
    if (values > mostValues) {
        setPlistError(error, "holds more than " + std::to_string(mostValues) + " values");
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> writeXML(const PropertyValue& value, std::string* error) {
    PlistPtr root = toPlist(value, error);
    if (!root) return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    // The XML text is allocated by the library, so it is copied into a std::string and then
    // released with plist_to_xml_free.
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) {
        setPlistError(error, "could not encode the property list");
        return std::nullopt;
    }
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

} // namespace plat::libplist
