#include "platform/foundation/Settings.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

struct Settings::Values {
    nlohmann::json root = nlohmann::json::object();
};

namespace {

// Like `mkdir -p`, making new folders private to the owner.
void makeFolders(const std::string& folder) {
    if (folder.empty()) return;
    std::string partial;
    std::size_t start = 0;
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
    if (::fstat(fd, &info) == 0 && (info.st_mode & 0077) != 0) ::fchmod(fd, 0600);
    return fd;
}

// Notes where parsing failed (a syntax error, or a number too large), and nothing else.
struct ErrorPosition : nlohmann::json_sax<nlohmann::json> {
    size_t byte = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception&) override {
        byte = position;
        return false;
    }
};

// Where a parse error stands, counted in lines and columns from 1; the text itself is
// never quoted, since it may hold a secret.
std::string positionIn(const std::string& text, size_t byte) {
    const size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

const nlohmann::json* lookUp(const nlohmann::json& root, const std::string& key) {
    if (!root.is_object()) return nullptr;
    if (auto it = root.find(key); it != root.end()) return &*it;
    const nlohmann::json* node = &root;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = key.find('.', start);
        std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!node->is_object()) return nullptr;
        auto it = node->find(part);
        if (it == node->end()) return nullptr;
        node = &*it;
        if (dot == std::string::npos) return node;
        start = dot + 1;
    }
}

} // namespace

Settings::Settings(std::string path) : path_(std::move(path)), values_(std::make_unique<Values>()) {
    reload();
}

Settings::~Settings() = default;

namespace {
std::atomic<Settings*> gInstalledShared{nullptr};
} // namespace

Settings& Settings::shared() {
    if (Settings* installed = gInstalledShared.load(std::memory_order_acquire)) return *installed;
    static Settings settings(defaultPath());
    return settings;
}

void Settings::installShared(Settings* settings) {
    gInstalledShared.store(settings, std::memory_order_release);
}

std::string Settings::defaultPath() {
    if (const char* chosen = std::getenv("JIBBERLOO_SETTINGS"); chosen && *chosen) return chosen;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string configHome = xdg && xdg[0] == '/'
                                 ? std::string(xdg)
                                 : Paths::appendPathComponent(Paths::homeDirectory(), ".config");
    return Paths::appendPathComponent(configHome, "jibberloo/settings.json");
}

std::string Settings::environmentName(const std::string& key) {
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
    if (const char* fromEnvironment = std::getenv(environmentName(key).c_str()))
        return std::string(fromEnvironment);
    std::lock_guard lock(mutex_);
    const nlohmann::json* value = lookUp(values_->root, key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number() || value->is_boolean()) return value->dump();
    return std::nullopt;
}

std::string Settings::problem() const {
    std::lock_guard lock(mutex_);
    if (fault_.empty()) return "";
    return "The settings file \"" + path_ + "\" " + fault_ + "; none of its settings are used.";
}

std::string Settings::fileForMessages() const {
    std::string fault;
    {
        std::lock_guard lock(mutex_);
        fault = fault_;
    }
    // The home folder as "~", so that the name fits an alert.
    std::string shown = path_;
    const std::string home = Paths::homeDirectory();
    if (home.size() > 1 && shown.size() > home.size() && shown.compare(0, home.size(), home) == 0 &&
        shown[home.size()] == '/')
        shown = "~" + shown.substr(home.size());
    return "the settings file \"" + shown + "\"" +
           (fault.empty() ? "" : " (it " + fault + ", so none of its settings are used)");
}

std::string Settings::whereToAdd(size_t count) const {
    return std::string(count == 1 ? " Set it" : " Set them") + " in " + fileForMessages() + ".";
}

std::string Settings::missingText(const std::vector<std::string>& keys) {
    std::string named;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) named += i + 1 == keys.size() ? " and " : ", ";
        named += "\"" + keys[i] + "\"";
    }
    return keys.size() == 1 ? "the setting " + named + " is missing"
                            : "the settings " + named + " are missing";
}

void Settings::reload() {
    auto fresh = std::make_unique<Values>();
    std::string fault;
    const int fd = openPrivately(path_);
    if (fd < 0) {
        if (errno != ENOENT) fault = describeReadFault(errno, kLargestFile);
    } else {
        std::string text;
        const int error = readOpenFile(fd, kLargestFile, text);
        ::close(fd);
        if (error != 0) {
            fault = describeReadFault(error, kLargestFile);
        } else {
            nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
            if (parsed.is_object()) {
                fresh->root = std::move(parsed);
            } else if (!parsed.is_discarded()) {
                fault = "does not hold one JSON object ({ ... })";
            } else {
                ErrorPosition where;
                nlohmann::json::sax_parse(text, &where);
                fault = "is not valid JSON at " + positionIn(text, where.byte);
            }
        }
    }
    std::lock_guard lock(mutex_);
    values_ = std::move(fresh);
    fault_ = std::move(fault);
}

} // namespace plat
