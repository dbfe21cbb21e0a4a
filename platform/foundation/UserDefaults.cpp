/*
 * Keeps every default in one in-memory dictionary guarded by mutex_. It is filled once by load()
 * in the constructor. Each setter or removal changes the dictionary and then writes the whole of
 * it through store() while still holding the lock, so the file follows every change. Getters copy
 * the value under the lock and convert it to the asked-for type afterwards. keep_ is decided only
 * in load(): when the file could not be opened, every later store() returns false and the file is
 * left untouched.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/Paths.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace plat {

namespace {

// The leading number of `text` the way the platform's string conversions read it
// (leading blanks skipped, trailing garbage ignored, 0 when there is none).
double leadingDouble(const std::string& text) {
    // strtod stops at the first character it cannot use. For example, "  2.5kg" gives 2.5 and "kg"
    // gives 0.
    return std::strtod(text.c_str(), nullptr);
}

std::int64_t leadingInteger(const std::string& text) {
    return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10)); // saturates on overflow
}

// Skips blanks, one sign and leading zeros, then judges the first remaining character. For
// example, "  -007x" reaches '7' and is true, "000" reaches the end and is false, and "0.5"
// reaches '.' and is false.
bool stringIsTrue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Converting a double outside the int64 range is undefined behaviour, hence the clamps. The first
// bound is exactly 2^63, so any value at or above it gives the largest integer, and NaN gives 0.
std::int64_t truncateToInteger(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The %.17g text is the fallback, because 17 significant digits always read back as the same
// double.
std::string realText(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    // Prefer the shortest text that reads back as the same value.
    for (int precision = 1; precision < 17; ++precision) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
        // Tries 1 to 16 digits, from fewest up. For example, 0.1 is returned as "0.1" at precision
        // 1 instead of "0.10000000000000001".
        if (std::strtod(shorter, nullptr) == value) return shorter;
    }
    return buffer;
}

} // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    load();
}

namespace {
std::atomic<UserDefaults*> gInstalledStandard{nullptr};
} // namespace

// An installed instance wins. Otherwise a function-local static is built once, on the first call,
// with the path as it is at that moment.
UserDefaults& UserDefaults::standard() {
    if (UserDefaults* installed = gInstalledStandard.load(std::memory_order_acquire)) return *installed;
    static UserDefaults defaults(Paths::userDefaultsFile());
    return defaults;
}

void UserDefaults::installStandard(UserDefaults* defaults) {
    gInstalledStandard.store(defaults, std::memory_order_release);
}

void UserDefaults::load() {
    struct stat info;
    // A missing file leaves values_ empty and keep_ true, so the first write creates the file.
    // Other lstat failures go on to the open below, which reports them.
    if (::lstat(path_.c_str(), &info) != 0 && errno == ENOENT) return; // nothing stored yet
    // A file we may not read (or a folder in its place) is not ours to judge: it stays, and
    // nothing is written over it this run.
    // A link is not followed either: what it points at could be anyone's file.
    const int fd = openRegularFile(path_, O_RDONLY);
    // From here on store() refuses to write, so the unreadable file is never replaced during this
    // object's life.
    if (fd < 0) {
        const int code = errno;
        problem_ = path_ + ": cannot read the user defaults (it " + describeReadFault(code) +
                   "); they are not kept this run";
        keep_ = false;
        return;
    }
    ::close(fd);
    std::string why;
    auto value = readPropertyListFile(path_, &why);
    // Each check runs only when the one before it passed. Unparsable, non-dictionary and
    // unwritable contents all end up moved aside below, each with its own message in `why`.
    if (value && !value->isDictionary()) why = path_ + ": the top level is not a dictionary";
    // Everything read must be writable again, or no later change could be stored.
    if (value && value->isDictionary() && !xmlPropertyList(*value, &why))
        why = path_ + ": " + why;
    else if (value && value->isDictionary()) {
        values_ = std::move(value->asDictionary());
        return;
    }
    // Unusable: keep it for inspection and start empty; the next write makes a new file.
    std::string aside = path_ + ".corrupt";
    // keep_ stays true, so the next change writes a fresh file at path_.
    std::rename(path_.c_str(), aside.c_str());
    problem_ = why + "; moved aside to " + aside;
}

bool UserDefaults::store() {
    if (!keep_) return false;
    std::error_code ec;
    auto folder = std::filesystem::path(path_).parent_path();
    // A folder that cannot be created is not reported here; it shows up as a failed write and a
    // false result.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    return writePropertyListFileAtomically(path_, PropertyValue(values_));
}

std::optional<PropertyValue> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return false;
    // Here and in the other getters, objectForKey returns a copy taken under the lock, so the
    // conversion runs unlocked.
    switch (value->type()) {
    case PropertyValue::Type::Bool:
        return value->asBool();
    case PropertyValue::Type::Integer:
        return value->asInteger() != 0;
    case PropertyValue::Type::Real:
        return value->asReal() != 0.0;
    case PropertyValue::Type::String:
        return stringIsTrue(value->asString());
    default:
        return false;
    }
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    switch (value->type()) {
    case PropertyValue::Type::Bool:
        return value->asBool() ? 1 : 0;
    case PropertyValue::Type::Integer:
        return value->asInteger();
    case PropertyValue::Type::Real:
        return truncateToInteger(value->asReal());
    case PropertyValue::Type::String:
        return leadingInteger(value->asString());
    default:
        return 0;
    }
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return 0.0;
    switch (value->type()) {
    case PropertyValue::Type::Bool:
        return value->asBool() ? 1.0 : 0.0;
    case PropertyValue::Type::Integer:
        return static_cast<double>(value->asInteger());
    case PropertyValue::Type::Real:
        return value->asReal();
    case PropertyValue::Type::String:
        return leadingDouble(value->asString());
    default:
        return 0.0;
    }
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return std::nullopt;
    switch (value->type()) {
    case PropertyValue::Type::String:
        return value->asString();
    case PropertyValue::Type::Bool:
        return std::string(value->asBool() ? "1" : "0");
    case PropertyValue::Type::Integer:
        return std::to_string(value->asInteger());
    case PropertyValue::Type::Real:
        return realText(value->asReal());
    default:
        return std::nullopt;
    }
}

PropertyValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void UserDefaults::setBool(bool value, const std::string& key) {
    setObject(PropertyValue(value), key);
}

void UserDefaults::setInteger(std::int64_t value, const std::string& key) {
    setObject(PropertyValue(value), key);
}

void UserDefaults::setDouble(double value, const std::string& key) {
    setObject(PropertyValue(value), key);
}

void UserDefaults::setString(const std::string& value, const std::string& key) {
    setObject(PropertyValue(value), key);
}

bool UserDefaults::setObject(const PropertyValue& value, const std::string& key) {
    // Handled before locking because removeObjectForKey takes mutex_ itself, and std::mutex is not
    // recursive.
    if (value.isNull()) {
        removeObjectForKey(key);
        return true;
    }
    // Refused before anything changes, so a value the file could not hold never reaches values_.
    if (key.find('\0') != std::string::npos || !xmlPropertyList(value)) return false;
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(key, value);
    // The result of the write is not returned. The value stays in memory either way, and
    // synchronize() retries the write.
    store();
    return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Nothing is written when the key was absent.
    if (values_.erase(key) > 0) store();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return store();
}

} // namespace plat
