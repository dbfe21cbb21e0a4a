#pragma once
// The shared HTTP cookie store: one set of cookies for every exchange of the program
// (web pages, REST calls, downloads), kept across runs.
//
// Gives: the cookies that answers set, sent back with later requests (the backend's
// cookie engine does the matching); a file readable only by its owner (mode 0600,
// replaced atomically) beside the documents folder, "Cookies.txt", holding the cookies
// that outlive the session; reading them back at the first exchange; listing, adding,
// deleting by domain (with its subdomains) and deleting all. Safe to use from any thread.
// Leaves out: cookie acceptance policies, per-URL lookups for callers, notifications
// of changes. Cookies of one session (no expiry) are never written to the file.
#include "platform/net/CookieLine.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class HTTPCookieStorage {
  public:
    static HTTPCookieStorage& shared();

    // "Cookies.txt" in the folder that holds the documents folder.
    static std::string defaultPath();

    // Reads the cookies of `path` once; later calls with the same path, or with "" once a
    // file is open, do nothing. With another path the cookies in memory are forgotten and
    // that file's are read. "" opens defaultPath() when no file is open yet.
    void open(const std::string& path = "");
    // Forgets the cookies in memory and the file in use, without writing it: the next
    // open() reads the file again, as a new run would.
    void close();
    const std::string& path() const { return path_; }

    std::vector<HTTPCookie> cookies();
    // Adds `cookie`, replacing one of the same domain, path and name, and writes the file.
    // The backend may replace others it takes for the same cookie (libcurl compares domain,
    // name and path without regard to case, and reads a path "/a/" or "\"/a\"" as "/a").
    void setCookie(const HTTPCookie& cookie);
    // Deletes the cookies of `domain` and of every name below it, and writes the file.
    void deleteCookies(const std::string& domain);
    void deleteAllCookies();
    // Writes the file when the lasting cookies changed. False when writing failed.
    bool save();

    // The file is a few hundred lines at most; one larger than this is not read (and is
    // replaced at the next change), as is anything but a regular file.
    static constexpr size_t kLargestFile = size_t(4) << 20;
    // The cookies of a whole file's text, line by line; lines that hold none are skipped.
    static std::vector<HTTPCookie> cookiesInFile(std::string_view text);

  private:
    HTTPCookieStorage() = default;
    bool saveLocked();

    std::recursive_mutex mutex_;
    std::string path_;
    bool opened_ = false;
    std::string written_; // the file's contents as last read or written
};

} // namespace plat
