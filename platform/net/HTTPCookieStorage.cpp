/*
 * Keeps the backend's cookie engine as the live copy of the cookies and the file as a copy of its
 * lasting ones. open() reads the file once, keeps the lines that parse as cookies with an expiry,
 * and hands them to curl::replaceCookies. Each change (setCookie, deleteCookies, deleteAllCookies)
 * reads the backend's lines back, rebuilds the whole set, replaces it in the backend, then calls
 * saveLocked. saveLocked writes only when the text of the lasting cookies differs from written_.
 * Every public method takes the recursive mutex, so the changing methods can call open() while
 * already holding it.
 */
#include "platform/net/HTTPCookieStorage.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/net/backends/curl/CurlEngine.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr const char* kFileHeader = "# Netscape HTTP Cookie File\n";

// Lines that do not parse, such as the header, comments or malformed lines, are dropped without a
// trace.
std::vector<HTTPCookie> parseLines(const std::vector<std::string>& lines) {
    std::vector<HTTPCookie> cookies;
    for (const std::string& line : lines)
        if (auto cookie = parseCookieLine(line)) cookies.push_back(std::move(*cookie));
    return cookies;
}

// The lasting cookies in the file's form (the backend drops expired ones by itself).
std::string fileContents(const std::vector<HTTPCookie>& cookies) {
    // The header always comes first, so a store with no lasting cookies gives the header alone;
    // this differs from the "" kept after opening a missing file, so the first save after such an
    // open writes a file.
    std::string text = kFileHeader;
    for (const HTTPCookie& cookie : cookies)
        if (!cookie.isSessionOnly()) text += formatCookieLine(cookie) + '\n';
    return text;
}

std::vector<std::string> linesOf(const std::vector<HTTPCookie>& cookies) {
    std::vector<std::string> lines;
    for (const HTTPCookie& cookie : cookies)
        lines.push_back(formatCookieLine(cookie));
    return lines;
}

} // namespace

std::vector<HTTPCookie> HTTPCookieStorage::cookiesInFile(std::string_view text) {
    std::vector<std::string> lines;
    // "a\nb\n" gives "a" and "b": a trailing newline adds no empty line, since the loop stops when
    // start reaches the size. "a\n\nb" gives an empty middle line, which parseCookieLine rejects;
    // a "\r" left by CRLF is stripped there.
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parseLines(lines);
}

HTTPCookieStorage& HTTPCookieStorage::shared() {
    static HTTPCookieStorage storage;
    return storage;
}

std::string HTTPCookieStorage::defaultPath() {
    const std::string documents = Paths::documentsDirectory();
    // The parent of the documents folder: "/home/u/Documents" gives "/home/u", "/Documents" gives
    // "/" (slash at 0, raised to 1), and a path with no slash gives ".".
    const size_t slash = documents.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : documents.substr(0, std::max<size_t>(slash, 1));
    return Paths::appendPathComponent(folder, "Cookies.txt");
}

void HTTPCookieStorage::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    // path_ and opened_ are set before reading, so a missing or unreadable file still counts as
    // open and is not read again.
    if (opened_ && (path.empty() || path == path_)) return;
    const std::string wanted = path.empty() ? defaultPath() : path;
    path_ = wanted;
    opened_ = true;
    // Only a regular file is read (a link is not followed, a FIFO not waited on), and the
    // mode is narrowed through the open file, so no other file can be changed.
    std::string text;
    if (const int fd = openRegularFile(path_, O_RDONLY); fd >= 0) {
        // A failed read counts as an empty file: the backend gets no cookies and written_ becomes
        // "", so the next change writes the file over.
        if (readOpenFile(fd, kLargestFile, text) != 0) text.clear();
        struct stat info {};
        // Only the group and other bits are checked; 0644 has some set, so it becomes 0600.
        if (::fstat(fd, &info) == 0 && (info.st_mode & 077)) ::fchmod(fd, 0600);
        ::close(fd);
    }
    // Only what reads as a cookie reaches the backend, and no cookie of a session.
    std::vector<HTTPCookie> cookies;
    for (HTTPCookie& cookie : cookiesInFile(text))
        if (!cookie.isSessionOnly()) cookies.push_back(std::move(cookie));
    // Replaces the whole set, so cookies read from a previously opened path are dropped.
    curl::replaceCookies(linesOf(cookies));
    // written_ holds the raw text, not the rebuilt form, so a file with comments or session
    // cookies differs from fileContents and is rewritten at the first save.
    written_ = text;
}

void HTTPCookieStorage::close() {
    std::lock_guard lock(mutex_);
    // The file is not saved here; whatever changed since the last save is lost.
    curl::replaceCookies({});
    opened_ = false;
    path_.clear();
    written_.clear();
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() {
    std::lock_guard lock(mutex_);
    // open() locks mutex_ again on this thread, which works only because it is recursive.
    open();
    return parseLines(curl::cookieLines());
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(mutex_);
    open();
    std::vector<HTTPCookie> kept;
    // Matches are exact and case-sensitive here; the backend may still merge cookies it takes for
    // the same one.
    for (HTTPCookie& old : parseLines(curl::cookieLines()))
        if (old.domain != cookie.domain || old.path != cookie.path || old.name != cookie.name)
            kept.push_back(std::move(old));
    kept.push_back(cookie);
    curl::replaceCookies(linesOf(kept));
    saveLocked();
}

void HTTPCookieStorage::deleteCookies(const std::string& domain) {
    std::lock_guard lock(mutex_);
    open();
    std::vector<HTTPCookie> kept;
    for (HTTPCookie& cookie : parseLines(curl::cookieLines()))
        if (!cookieDomainMatches(cookie, domain)) kept.push_back(std::move(cookie));
    curl::replaceCookies(linesOf(kept));
    saveLocked();
}

void HTTPCookieStorage::deleteAllCookies() {
    std::lock_guard lock(mutex_);
    open();
    curl::replaceCookies({});
    saveLocked();
}

bool HTTPCookieStorage::save() {
    std::lock_guard lock(mutex_);
    if (!opened_) return true;
    return saveLocked();
}

bool HTTPCookieStorage::saveLocked() {
    const std::string contents = fileContents(parseLines(curl::cookieLines()));
    if (contents == written_) return true;
    std::error_code ignored;
    // Errors are ignored; if the folder cannot be made, the write below fails and false is
    // returned.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    if (!writeFileAtomically(path_, contents)) return false; // a private temporary file, renamed
    // Updated only after a successful write, so a failed write is tried again at the next save.
    written_ = contents;
    return true;
}

} // namespace plat
