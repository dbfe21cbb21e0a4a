// Where the application's folders and files live, and safe path joining.
//
// Gives: the documents folder (the phone's per-application Documents folder), the bundle
// folder (the application's read-only resources), the running executable's folder, the
// user-defaults file beside the documents folder, a plain path join, a checked join for
// names from outside input, and paths as messages show them.
//
// Leaves out: the phone's Library and Caches folders, search-path domains and file
// protection classes.
//
// Resolution order, for each folder: the value given to the setter (the --documents and
// --bundle options), then the environment (JIBBERLOO_DOCUMENTS, JIBBERLOO_BUNDLE), then
// the default: $XDG_DATA_HOME/jibberloo/Documents (XDG_DATA_HOME defaulting to
// ~/.local/share) and the folder "bundle" beside the running executable.
// All functions are safe to call from any thread.
#pragma once

#include <optional>
#include <string>

namespace plat {

class Paths {
  public:
    Paths() = delete;

    static std::string documentsDirectory();
    // An empty `dir` removes the override.
    static void setDocumentsDirectory(const std::string& dir);
    // Creates the documents folder and its parents when missing; true when it exists.
    static bool ensureDocumentsDirectory();

    // The folder of the running executable (from /proc/self/exe), "." when unknown.
    static std::string executableDirectory();

    static std::string bundleDirectory();
    // An empty `dir` removes the override.
    static void setBundleDirectory(const std::string& dir);

    // "UserDefaults.plist" in the folder that holds the documents folder.
    static std::string userDefaultsFile();

    // The user's home folder: $HOME, else the password database entry.
    static std::string homeDirectory();
    // `path` as messages to the user show it: inside the home folder, with "~" for it
    // ("~/Videos/Jibberloo/AR_Video.mp4"), so that it fits an alert; otherwise as it is.
    static std::string forMessages(const std::string& path);

    // Joins `relative` (which may contain folders) to `base`, collapsing repeated slashes
    // and dropping a trailing one. Touches no file and resolves no "..".
    static std::string appendPathComponent(const std::string& base, const std::string& relative);
    // The folder part of `path`: "." for a bare name, "/" for a name in the root.
    static std::string deletingLastPathComponent(const std::string& path);

    // Joins a single file name that came from outside input to `dir`. Refuses (returns
    // nothing for) an empty name, ".", "..", an absolute name, a name containing '/' or
    // '\\', and a name containing a NUL byte.
    static std::optional<std::string> checkedJoin(const std::string& dir, const std::string& name);
};

} // namespace plat
