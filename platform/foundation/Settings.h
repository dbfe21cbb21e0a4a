#pragma once
// Deployment settings: service hosts, accounts and keys that are never compiled in.
//
// Gives: values from a JSON file readable only by its owner (default
// $XDG_CONFIG_HOME/jibberloo/settings.json, XDG_CONFIG_HOME defaulting to ~/.config;
// JIBBERLOO_SETTINGS names another file) and from the environment, which wins: the key
// "analytics.key" is overridden by JIBBERLOO_ANALYTICS_KEY (the key uppercased, every
// character other than a letter or digit turned into '_').
//
// The file is created as "{}" with mode 0600 when missing, and an existing file that
// others may read is narrowed to 0600. A key is looked up as a top-level name first
// ("analytics.key": "...") and then as a dotted path into nested objects
// ({"analytics": {"key": "..."}}); strings are returned as they are, numbers and
// booleans as their JSON text, anything else as nothing. A missing or unparsable file
// (nested deeper than the JSON reader goes included), a symbolic link (never followed),
// anything but a regular file, or a file larger than kLargestFile gives no values and
// is left as it is; problem() says what was wrong, by line for a parse error and never
// quoting the file. Nothing here ever prints: values may be secrets. Safe to use from
// any thread.
// The file is used as it is when a setting is needed: a look-up (and a message naming the
// file) reads it again when it is no longer the file last read (another file in its place,
// another mode or size, or another change time), so a setting the user adds while the
// program runs counts at its next use, and a file spoilt meanwhile is told as at start.
// Leaves out: writing settings, watching the file (nothing is told until a setting is
// looked up), lists and objects as values.

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class Settings {
  public:
    // Settings kept in `path` (created if missing, see above).
    explicit Settings(std::string path);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The application's settings, from defaultPath().
    static Settings& shared();
    // Installs `settings` (not owned) as the shared ones; nullptr goes back to defaultPath().
    static void installShared(Settings* settings);
    static std::string defaultPath();
    // The environment variable that overrides `key`.
    static std::string environmentName(const std::string& key);

    // A settings file is a few hundred bytes; one far larger is no settings file.
    static constexpr size_t kLargestFile = size_t(1) << 20;

    std::optional<std::string> string(const std::string& key) const;

    // What kept the file's settings out when it was last read, as a sentence for the user
    // ("The settings file \"...\" is not valid JSON at line 3, column 1; none of its
    // settings are used."); "" when nothing did (a missing file is no problem).
    std::string problem() const;
    // The file as messages name it (the home folder as "~"), with what kept it out when
    // something did: "the settings file \"~/.config/jibberloo/settings.json\" (it is not
    // valid JSON at line 3, column 1, so none of its settings are used)".
    std::string fileForMessages() const;
    // What a message naming `count` missing or malformed settings adds so the user can
    // act: where to set them and, when the file was unusable, why (" Set them in the
    // settings file \"...\" (it is not valid JSON at line 3, column 1, so none of its
    // settings are used)."). Starts with a blank.
    std::string whereToAdd(size_t count) const;
    // "the setting \"a\" is missing", "the settings \"a\", \"b\" and \"c\" are missing".
    static std::string missingText(const std::vector<std::string>& keys);
    // The keys among `keys` whose settings are absent or empty, in their order.
    std::vector<std::string> missingKeys(std::initializer_list<const char*> keys) const;
    // "<subject> is not set up: " with missingText(`missing`) and whereToAdd, for a service
    // whose settings are missing ("The social network is not set up: the setting ...").
    std::string notSetUpText(const std::string& subject, const std::vector<std::string>& missing) const;
    // The same sentence for any reason: "<subject> is not set up: <why>." with
    // whereToAdd(`settingsToSet`), left out when that is 0 (`why` already says where).
    std::string notSetUpText(const std::string& subject, const std::string& why, size_t settingsToSet) const;

    // Reads the file again, changed or not.
    void reload();

    const std::string& path() const { return path_; }

  private:
    struct Values;
    // What tells one file at the path from another: its identity, mode, size and times (or
    // why it could not be looked at).
    struct FileStamp {
        int error = -1; // -1: never looked at
        unsigned long long device = 0, inode = 0, mode = 0, size = 0;
        long long modified = 0, changed = 0; // nanoseconds
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const std::string& path);

    // Reads the file when it is not the one last read.
    void readAgainIfChanged() const;
    // Reads the file, which looked as `stamp` says before it was read.
    void read(const FileStamp& stamp) const;

    std::string path_;
    mutable std::mutex mutex_;
    // Guarded by mutex_; changed by look-ups, which read a changed file again.
    mutable std::unique_ptr<Values> values_;
    mutable std::string fault_; // what kept the file out, after its name: "is not valid JSON at ..."
    mutable FileStamp stamp_;
};

} // namespace plat
