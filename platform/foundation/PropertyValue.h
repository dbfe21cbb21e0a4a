// A property-list value and property-list files.
//
// Gives: the property-list kinds (boolean, integer, real, string, date, data, array,
// dictionary) plus null, deep equality, reading XML or binary property-list files and
// writing XML ones atomically (temporary file in the same folder, fsync, rename).
//
// Leaves out (differences from the phone's property lists):
// - Integers are signed 64-bit; an unsigned value above INT64_MAX read from a file wraps.
// - Integer and real values never compare equal to each other (1 != 1.0).
// - Null exists only in memory: a file cannot hold it, so writing a value that contains
//   a null fails. Strings and dictionary keys with NUL bytes cannot be written either.
// - Dates are written to XML in whole seconds (the XML format's precision) and must lie
//   within the signed 32-bit range of seconds around 2001-01-01 to be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace plat {

class PropertyValue {
  public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;

    enum class Type { Null, Bool, Integer, Real, String, Date, Data, Array, Dictionary };

    // A point in time as seconds since 2001-01-01 00:00:00 UTC.
    struct Date {
        double secondsSinceReferenceDate = 0.0;
        bool operator==(const Date&) const = default;
    };

    PropertyValue() = default; // null
    PropertyValue(std::nullptr_t) {}
    PropertyValue(bool value) : value_(value) {}
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) PropertyValue(T value)
        : value_(static_cast<std::int64_t>(value)) {}
    PropertyValue(double value) : value_(value) {}
    PropertyValue(float value) : value_(static_cast<double>(value)) {}
    PropertyValue(std::string value) : value_(std::move(value)) {}
    PropertyValue(std::string_view value) : value_(std::string(value)) {}
    PropertyValue(const char* value) : value_(std::string(value)) {}
    PropertyValue(Date value) : value_(value) {}
    PropertyValue(Data value) : value_(std::move(value)) {}
    PropertyValue(Array value) : value_(std::move(value)) {}
    PropertyValue(Dictionary value) : value_(std::move(value)) {}

    static PropertyValue date(double secondsSinceReferenceDate) {
        return PropertyValue(Date{secondsSinceReferenceDate});
    }

    Type type() const { return static_cast<Type>(value_.index()); }

    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Typed access; each throws std::bad_variant_access when the value is of another kind.
    bool asBool() const { return std::get<bool>(value_); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(value_); }
    double asReal() const { return std::get<double>(value_); }
    const std::string& asString() const { return std::get<std::string>(value_); }
    double asDate() const { return std::get<Date>(value_).secondsSinceReferenceDate; }
    const Data& asData() const { return std::get<Data>(value_); }
    const Array& asArray() const { return std::get<Array>(value_); }
    Array& asArray() { return std::get<Array>(value_); }
    const Dictionary& asDictionary() const { return std::get<Dictionary>(value_); }
    Dictionary& asDictionary() { return std::get<Dictionary>(value_); }

    // The value stored under `key` when this is a dictionary holding it; otherwise null.
    const PropertyValue* find(const std::string& key) const;

    bool operator==(const PropertyValue& other) const { return value_ == other.value_; }

  private:
    // The order of the alternatives follows Type.
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Data, Array, Dictionary>
        value_;
};

// Parses an XML or binary property list held in memory.
std::optional<PropertyValue> parsePropertyList(const void* bytes, std::size_t size,
                                               std::string* error = nullptr);

// The XML property-list text for `value`; fails for values a file cannot hold (see above).
std::optional<std::string> xmlPropertyList(const PropertyValue& value, std::string* error = nullptr);

// Reads an XML or binary property-list file: a regular file only (a symbolic link is not
// followed, a FIFO or device not waited on; see FileContents), at most 8 MiB. On failure
// returns nothing and, when `error` is given, says why.
std::optional<PropertyValue> readPropertyListFile(const std::string& path, std::string* error = nullptr);

// Writes `value` as an XML property list, replacing `path` only once the new content is
// safely on disk (readers see the old file or the new one, never a partial one). The
// folder must exist. The file is created readable by its owner only (writeFileAtomically).
bool writePropertyListFileAtomically(const std::string& path, const PropertyValue& value,
                                     std::string* error = nullptr);

} // namespace plat
