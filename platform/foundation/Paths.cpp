/*
 * Works out where the documents and bundle folders live, checking in turn a process-wide override
 * set through the setters, an environment variable and a default built from the XDG data folder or
 * the executable's folder. Both overrides share one mutex, which each getter holds only while it
 * reads its override, so environment and filesystem lookups run unlocked. The remaining functions
 * are pure string work on '/'-separated paths: joining, trimming the last component and refusing
 * outside names that could climb or leave the folder. Every join passes through tidy, so results
 * never carry doubled or trailing slashes.
 */
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

// Guards both override strings; an empty string means no override is set.
std::mutex overridesMutex;
std::string documentsOverride;
std::string bundleOverride;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Collapses runs of '/' and drops a trailing '/' (except for the root itself).
std::string tidy(const std::string& path) {
    // Example: "a//b/" becomes "a/b", and "//" becomes "/" because the second slash is dropped and
    // the lone root slash is kept.
    std::string result;
    result.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !result.empty() && result.back() == '/') continue;
        result.push_back(c);
    }
    if (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string dataHome() {
    // XDG: a relative value is invalid and must be ignored.
    std::string xdg = environment("XDG_DATA_HOME");
    // Only an absolute value is used; a relative or empty one falls back to the home folder's
    // ".local/share".
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    return Paths::appendPathComponent(Paths::homeDirectory(), ".local/share");
}

} // namespace

std::string Paths::homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // Any failure of the password-database lookup, or a missing entry, falls through to "/".
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string Paths::forMessages(const std::string& path) {
    const std::string home = homeDirectory();
    // A home of "/" is left alone so that not every absolute path turns into "~..."; the check for
    // '/' right after the prefix stops home "/home/al" from matching "/home/alice/x". Example:
    // home "/home/al", path "/home/al/Videos/a.mp4" gives "~/Videos/a.mp4"; a path equal to home
    // is returned unchanged.
    if (home.size() > 1 && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

std::string Paths::documentsDirectory() {
    {
        // The inner scope releases the lock before the environment is read.
        std::lock_guard lock(overridesMutex);
        if (!documentsOverride.empty()) return documentsOverride;
    }
    std::string fromEnvironment = environment("JIBBERLOO_DOCUMENTS");
    if (!fromEnvironment.empty()) return tidy(fromEnvironment);
    return appendPathComponent(dataHome(), "jibberloo/Documents");
}

void Paths::setDocumentsDirectory(const std::string& dir) {
    std::lock_guard lock(overridesMutex);
    // The setter tidies the value, so "/tmp/docs/" is stored as "/tmp/docs", and an empty argument
    // stays empty, which clears the override.
    documentsOverride = tidy(dir);
}

bool Paths::ensureDocumentsDirectory() {
    std::string dir = documentsDirectory();
    std::error_code ec;
    // The creation error is ignored on purpose: the result comes only from whether a directory
    // exists afterwards.
    std::filesystem::create_directories(dir, ec);
    return std::filesystem::is_directory(dir, ec);
}

std::string Paths::executableDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return ".";
        // readlink writes no terminating NUL, and a length equal to the buffer size may mean the
        // name was cut, so the buffer is doubled (4096, 8192, ...) and the call repeated.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string exe(buffer.data(), static_cast<std::size_t>(length));
            auto slash = exe.find_last_of('/');
            if (slash == std::string::npos) return ".";
            // "/app" gives "/", "/opt/x/app" gives "/opt/x".
            return slash == 0 ? "/" : exe.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string Paths::bundleDirectory() {
    {
        std::lock_guard lock(overridesMutex);
        if (!bundleOverride.empty()) return bundleOverride;
    }
    std::string fromEnvironment = environment("JIBBERLOO_BUNDLE");
    if (!fromEnvironment.empty()) return tidy(fromEnvironment);
    return appendPathComponent(executableDirectory(), "bundle");
}

void Paths::setBundleDirectory(const std::string& dir) {
    std::lock_guard lock(overridesMutex);
    bundleOverride = tidy(dir);
}

std::string Paths::userDefaultsFile() {
    std::string documents = documentsDirectory();
    auto slash = documents.find_last_of('/');
    std::string parent;
    if (slash == std::string::npos)
        parent = "";
    else
        parent = slash == 0 ? "/" : documents.substr(0, slash);
    return appendPathComponent(parent, "UserDefaults.plist");
}

std::string Paths::appendPathComponent(const std::string& base, const std::string& relative) {
    // An empty side is not joined with a slash, so appendPathComponent("", "x") is "x", not "/x".
    if (base.empty()) return tidy(relative);
    if (relative.empty()) return tidy(base);
    return tidy(base + "/" + relative);
}

std::string Paths::deletingLastPathComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::optional<std::string> Paths::checkedJoin(const std::string& dir, const std::string& name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // The length 3 keeps the NUL in the set; a plain literal would end at it. An absolute name is
    // refused here because it starts with '/'.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return std::nullopt;
    return appendPathComponent(dir, name);
}

} // namespace plat
