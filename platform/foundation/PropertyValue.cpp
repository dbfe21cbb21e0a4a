#include "platform/foundation/PropertyValue.h"

#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

const PropertyValue* PropertyValue::find(const std::string& key) const {
    if (!isDictionary()) return nullptr;
    const auto& dictionary = asDictionary();
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

std::string systemError(const std::string& what, const std::string& path, int code) {
    return what + " " + path + ": " + std::strerror(code);
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
};

PropertyValue fromPlist(plist_t node) {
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
    case PLIST_STRING:
    case PLIST_KEY: {
        char* text = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &text);
        else
            plist_get_key_val(node, &text);
        std::unique_ptr<char, MallocDeleter> owned(text);
        return PropertyValue(std::string(text ? text : ""));
    }
    case PLIST_DATE: {
        // The library hands back seconds truncated toward zero and the magnitude of the
        // fraction in microseconds.
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        double fraction = microseconds / 1e6;
        return PropertyValue::date(seconds < 0 ? seconds - fraction : seconds + fraction);
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        std::unique_ptr<char, MallocDeleter> owned(bytes);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
        return PropertyValue(bytes ? PropertyValue::Data(begin, begin + length) : PropertyValue::Data{});
    }
    case PLIST_ARRAY: {
        PropertyValue::Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            array.push_back(fromPlist(plist_array_get_item(node, i)));
        return PropertyValue(std::move(array));
    }
    case PLIST_DICT: {
        PropertyValue::Dictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        std::unique_ptr<void, MallocDeleter> ownedIter(iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            std::unique_ptr<char, MallocDeleter> ownedKey(key);
            if (!item) break;
            dictionary.insert_or_assign(std::string(key ? key : ""), fromPlist(item));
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
        setError(error, "a null value cannot be stored in a property list");
        return nullptr;
    case Type::Bool:
        return PlistPtr(plist_new_bool(value.asBool() ? 1 : 0));
    case Type::Integer:
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.asInteger())));
    case Type::Real:
        return PlistPtr(plist_new_real(value.asReal()));
    case Type::String:
        if (hasNul(value.asString())) {
            setError(error, "a string with a NUL character cannot be stored in a property list");
            return nullptr;
        }
        return PlistPtr(plist_new_string(value.asString().c_str()));
    case Type::Date: {
        double seconds = std::floor(value.asDate());
        long long microseconds = std::llround((value.asDate() - seconds) * 1e6);
        if (microseconds >= 1000000) {
            seconds += 1;
            microseconds -= 1000000;
        }
        if (!std::isfinite(seconds) || seconds < std::numeric_limits<int32_t>::min() ||
            seconds > std::numeric_limits<int32_t>::max()) {
            setError(error, "a date outside the storable range cannot be stored in a property list");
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
            if (!node) return nullptr;
            plist_array_append_item(array.get(), node.release());
        }
        return array;
    }
    case Type::Dictionary: {
        PlistPtr dictionary(plist_new_dict());
        for (const auto& [key, item] : value.asDictionary()) {
            if (hasNul(key)) {
                setError(error, "a key with a NUL character cannot be stored in a property list");
                return nullptr;
            }
            PlistPtr node = toPlist(item, error);
            if (!node) return nullptr;
            plist_dict_set_item(dictionary.get(), key.c_str(), node.release());
        }
        return dictionary;
    }
    }
    setError(error, "unknown property-list value");
    return nullptr;
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

std::optional<PropertyValue> parsePropertyList(const void* bytes, std::size_t size, std::string* error) {
    if (size == 0 || size > std::numeric_limits<uint32_t>::max()) {
        setError(error, size == 0 ? "empty property list" : "property list too large");
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(static_cast<const char*>(bytes), static_cast<uint32_t>(size), &root);
    if (!root) {
        setError(error, "not a valid property list");
        return std::nullopt;
    }
    PlistPtr owned(root);
    return fromPlist(root);
}

std::optional<std::string> xmlPropertyList(const PropertyValue& value, std::string* error) {
    PlistPtr root = toPlist(value, error);
    if (!root) return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) {
        setError(error, "could not encode the property list");
        return std::nullopt;
    }
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

std::optional<PropertyValue> readPropertyListFile(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError("cannot open", path, errno));
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            setError(error, systemError("cannot read", path, code));
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::string reason;
    auto value = parsePropertyList(bytes.data(), bytes.size(), &reason);
    if (!value) setError(error, path + ": " + reason);
    return value;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    std::string folder = folderOf(path);
    std::string name = path.substr(path.find_last_of('/') + 1); // npos + 1 == 0
    std::string temporary = (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError("cannot create a temporary file in", folder, errno));
        return false;
    }
    auto fail = [&](const std::string& what) {
        int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        setError(error, systemError(what, temporary, code));
        return false;
    };
    if (!writeAll(fd, bytes.data(), bytes.size())) return fail("cannot write");
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        setError(error, systemError("cannot close", temporary, code));
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        setError(error, systemError("cannot replace", path, code));
        return false;
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool writePropertyListFileAtomically(const std::string& path, const PropertyValue& value,
                                     std::string* error) {
    auto xml = xmlPropertyList(value, error);
    if (!xml) return false;
    return writeFileAtomically(path, *xml, error);
}

} // namespace plat
