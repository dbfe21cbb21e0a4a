// Small persistent key-value store for preferences.
//
// Gives: typed getters with the platform's defaults when a key is absent (false, 0, 0.0,
// nothing), the platform's conversions between numbers, booleans and strings, setters,
// removal and synchronize. Every change is written at once to a property-list file
// (atomically); the file is read back at construction. A corrupt file (one whose top
// level is not a dictionary, or that is too large, too deeply nested or holds what no file
// can) gives empty defaults and is kept aside as "<file>.corrupt" (replacing an older
// one) rather than deleted. A file that cannot be read (permissions) stays where it is,
// and nothing is written over it while this object lives. Either is said by problem().
// Safe to use from any thread.
//
// Leaves out: registered defaults, suites and domains, key-value observing and change
// notifications, and noticing changes other processes make to the file.
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace plat {

class UserDefaults {
  public:
    // Defaults stored in `path`; its folder is created on the first write if missing.
    explicit UserDefaults(std::string path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's defaults, in Paths::userDefaultsFile() as it is on first use
    // (so set the documents folder before the first call).
    static UserDefaults& standard();
    // Installs `defaults` (not owned) as the standard ones; nullptr goes back to the file
    // above.
    static void installStandard(UserDefaults* defaults);

    const std::string& path() const { return path_; }

    std::optional<PropertyValue> objectForKey(const std::string& key) const;
    // Booleans; non-zero numbers; strings starting with Y, y, T, t or a non-zero digit.
    bool boolForKey(const std::string& key) const;
    // Integers; reals truncated; booleans as 0 or 1; strings by their leading number.
    std::int64_t integerForKey(const std::string& key) const;
    // Reals; integers; booleans as 0 or 1; strings by their leading number.
    double doubleForKey(const std::string& key) const;
    // Strings; numbers and booleans as their text. Nothing for other kinds.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // A copy of every stored value.
    PropertyValue::Dictionary dictionaryRepresentation() const;

    void setBool(bool value, const std::string& key);
    void setInteger(std::int64_t value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setString(const std::string& value, const std::string& key);
    // A null value removes the key. A value a property-list file cannot hold (a nested
    // null, a string with a NUL byte, ...) is refused: returns false and changes nothing.
    bool setObject(const PropertyValue& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes the current values to the file; false when the write failed.
    bool synchronize();

    // Why the file could not be used at construction, naming it; empty when it could.
    const std::string& problem() const { return problem_; }

  private:
    void load();
    bool store(); // requires mutex_

    std::string path_;
    mutable std::mutex mutex_;
    PropertyValue::Dictionary values_;
    std::string problem_;
    bool keep_ = true; // false: the file could not be read, so it is never replaced
};

} // namespace plat
