/*
 * Reads a JSON settings file into a dictionary tree guarded by mutex_ and answers look-ups by key.
 * Each look-up first tries an environment variable derived from the key. It then compares a fresh
 * lstat stamp of the file with the one saved at the last read and rereads on any difference, so
 * edits are seen without a restart. A failed read or a file that is not one object leaves an empty
 * tree and a fault text, which problem() and the message helpers turn into sentences. shared()
 * gives an installed instance or one built from defaultPath().
 */
#include "platform/foundation/Settings.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyValue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

struct Settings::Values {
    PropertyValue root = PropertyValue::Dictionary{};
};

namespace {

// Like `mkdir -p`, making new folders private to the owner.
void makeFolders(const std::string& folder) {
    if (folder.empty()) return;
    std::string partial;
    std::size_t start = 0;
    // Each pass makes the prefix up to the next slash, so "/a/b" tries "" (skipped), then "/a",
    // then "/a/b"; failures are ignored here and surface when the file is opened.
    while (start <= folder.size()) {
        std::size_t slash = folder.find('/', start);
        std::size_t end = slash == std::string::npos ? folder.size() : slash;
        partial = folder.substr(0, end);
        if (!partial.empty()) ::mkdir(partial.c_str(), 0700); // EEXIST and the like are fine
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
}

// Opens the settings file, creating it as "{}" when missing, and makes sure only its
// owner can read it. Returns -1 with errno set when it cannot be opened. A symbolic link
// is not followed (its target could be anyone's file, whose mode we would change) and
// anything but a regular file is not read; the mode is changed through the open file
// itself, so the file checked is the file changed.
int openPrivately(const std::string& path) {
    int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0 && errno == ENOENT) {
        makeFolders(Paths::deletingLastPathComponent(path));
        // O_EXCL makes this fail rather than truncate a file that appeared in the meantime; either
        // way the reopen below reads whatever is there.
        int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created >= 0) {
            ::fchmod(created, 0600); // whatever the umask
            static const char empty[] = "{}\n";
            [[maybe_unused]] ssize_t written = ::write(created, empty, sizeof empty - 1);
            ::close(created);
        }
        fd = openRegularFile(path, O_RDONLY);
    }
    if (fd < 0) return -1;
    struct stat info {};
    // Group and other permission bits are cleared through the descriptor; if fstat fails the mode
    // is left as it is and the file is still returned.
    if (::fstat(fd, &info) == 0 && (info.st_mode & 0077) != 0) ::fchmod(fd, 0600);
    return fd;
}

const PropertyValue* lookUp(const PropertyValue& root, const std::string& key) {
    if (!root.isDictionary()) return nullptr;
    // A key stored whole, dots and all, wins over a path: with {"a.b":1,"a":{"b":2}}, "a.b" gives
    // 1. Otherwise each dot-separated part steps one level down, and a missing part gives nullptr.
    if (const PropertyValue* whole = root.find(key)) return whole;
    const PropertyValue* node = &root;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = key.find('.', start);
        std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        node = node->find(part);
        if (!node) return nullptr;
        if (dot == std::string::npos) return node;
        start = dot + 1;
    }
}

} // namespace

Settings::Settings(std::string path) : path_(std::move(path)), values_(std::make_unique<Values>()) {
    // Reading at once means a missing or bad file is known before the first look-up.
    reload();
}

Settings::~Settings() = default;

namespace {
std::atomic<Settings*> gInstalledShared{nullptr};
} // namespace

Settings& Settings::shared() {
    if (Settings* installed = gInstalledShared.load(std::memory_order_acquire)) return *installed;
    // Built on first use only when nothing is installed; an installed instance is not owned and
    // must outlive its use.
    static Settings settings(defaultPath());
    return settings;
}

void Settings::installShared(Settings* settings) {
    gInstalledShared.store(settings, std::memory_order_release);
}

std::string Settings::defaultPath() {
    // A non-empty explicit path wins; XDG_CONFIG_HOME is used only when it is absolute, otherwise
    // ".config" under the home directory.
    if (const char* chosen = std::getenv("JIBBERLOO_SETTINGS"); chosen && *chosen) return chosen;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string configHome = xdg && xdg[0] == '/'
                                 ? std::string(xdg)
                                 : Paths::appendPathComponent(Paths::homeDirectory(), ".config");
    return Paths::appendPathComponent(configHome, "jibberloo/settings.json");
}

std::string Settings::environmentName(const std::string& key) {
    // Lower-case letters are upper-cased, other letters and digits kept, anything else becomes an
    // underscore: "audio.rate-2" gives JIBBERLOO_AUDIO_RATE_2.
    std::string name = "JIBBERLOO_";
    for (char c : key) {
        if (c >= 'a' && c <= 'z')
            name.push_back(static_cast<char>(c - 'a' + 'A'));
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name.push_back(c);
        else
            name.push_back('_');
    }
    return name;
}

std::optional<std::string> Settings::string(const std::string& key) const {
    // The environment wins over the file even when the variable is set to an empty string.
    if (const char* fromEnvironment = std::getenv(environmentName(key).c_str()))
        return std::string(fromEnvironment);
    readAgainIfChanged();
    std::lock_guard lock(mutex_);
    const PropertyValue* value = lookUp(values_->root, key);
    if (!value) return std::nullopt;
    if (value->isString()) return value->asString();
    // Numbers and booleans come back as their JSON text, e.g. true as "true"; any other kind gives
    // nullopt.
    if (value->isInteger() || value->isReal() || value->isBool()) return jsonText(*value);
    return std::nullopt;
}

std::string Settings::problem() const {
    readAgainIfChanged();
    std::lock_guard lock(mutex_);
    // An empty fault means the file was read or is simply absent.
    if (fault_.empty()) return "";
    return "The settings file \"" + path_ + "\" " + fault_ + "; none of its settings are used.";
}

std::string Settings::fileForMessages() const {
    readAgainIfChanged();
    std::string fault;
    {
        std::lock_guard lock(mutex_);
        fault = fault_;
    }
    return "the settings file \"" + Paths::forMessages(path_) + "\"" +
           (fault.empty() ? "" : " (it " + fault + ", so none of its settings are used)");
}

std::string Settings::whereToAdd(size_t count) const {
    return std::string(count == 1 ? " Set it" : " Set them") + " in " + fileForMessages() + ".";
}

std::string Settings::missingText(const std::vector<std::string>& keys) {
    std::string named;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Commas between names and "and" before the last: {"a","b","c"} gives "a", "b" and "c".
        if (i > 0) named += i + 1 == keys.size() ? " and " : ", ";
        named += "\"" + keys[i] + "\"";
    }
    return keys.size() == 1 ? "the setting " + named + " is missing"
                            : "the settings " + named + " are missing";
}

std::vector<std::string> Settings::missingKeys(std::initializer_list<const char*> keys) const {
    std::vector<std::string> missing;
    for (const char* key : keys)
        if (string(key).value_or("").empty()) missing.push_back(key);
    return missing;
}

std::string Settings::notSetUpText(const std::string& subject,
                                   const std::vector<std::string>& missing) const {
    return notSetUpText(subject, missingText(missing), missing.size());
}

std::string Settings::notSetUpText(const std::string& subject, const std::string& why,
                                   size_t settingsToSet) const {
    // With settingsToSet zero, no hint about the file is added.
    return subject + " is not set up: " + why + "." + (settingsToSet == 0 ? "" : whereToAdd(settingsToSet));
}

Settings::FileStamp Settings::stampOf(const std::string& path) {
    struct stat info {};
    // lstat describes a link itself, not its target, matching the refusal to follow links when
    // opening; a failed call gives a stamp holding only errno.
    if (::lstat(path.c_str(), &info) != 0) return {.error = errno};
    const auto nanoseconds = [](const timespec& time) {
        // Seconds and nanoseconds combine into one count, so two writes within one second still
        // differ where the filesystem keeps finer times.
        return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
    };
    return {.error = 0,
            .device = static_cast<unsigned long long>(info.st_dev),
            .inode = static_cast<unsigned long long>(info.st_ino),
            .mode = static_cast<unsigned long long>(info.st_mode),
            .size = static_cast<unsigned long long>(info.st_size),
            .modified = nanoseconds(info.st_mtim),
            .changed = nanoseconds(info.st_ctim)};
}

void Settings::readAgainIfChanged() const {
    const FileStamp now = stampOf(path_);
    {
        std::lock_guard lock(mutex_);
        // The lock is released before reading, so file input never blocks other look-ups; two
        // threads seeing one change may both read, each replacing the values whole.
        if (now == stamp_) return;
    }
    read(now);
}

void Settings::reload() {
    read(stampOf(path_));
}

// The stamp is taken before the file is read, so that a change while it is read is seen at
// the next look-up. (Creating a missing file or narrowing its mode changes it too: it is
// then read once more, to the same values.)
void Settings::read(const FileStamp& stamp) const {
    // Values are built apart and swapped in under the lock, so a look-up never sees a half-read
    // file.
    auto fresh = std::make_unique<Values>();
    std::string fault;
    const int fd = openPrivately(path_);
    if (fd < 0) {
        // A missing file is no fault: every setting is then simply unset.
        if (errno != ENOENT) fault = describeReadFault(errno, kLargestFile);
    } else {
        std::string text;
        const int error = readOpenFile(fd, kLargestFile, text);
        ::close(fd);
        if (error != 0) {
            fault = describeReadFault(error, kLargestFile);
        } else {
            JSONReadError error;
            std::optional<PropertyValue> parsed = parseJSON(text, error);
            if (parsed && parsed->isDictionary()) {
                fresh->root = std::move(*parsed);
            } else if (parsed) {
                fault = "does not hold one JSON object ({ ... })";
            } else {
                // By place only: the text itself is never quoted, since it may hold a secret.
                fault = "is not valid JSON at " + describeJSONErrorPlace(error);
            }
        }
    }
    std::lock_guard lock(mutex_);
    // A failure installs the empty tree rather than keeping the old values, so the messages' claim
    // that none of the file's settings are used holds.
    values_ = std::move(fresh);
    fault_ = std::move(fault);
    stamp_ = stamp;
}

} // namespace plat
