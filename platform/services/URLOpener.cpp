/*
 * Checks URLs and hands accepted ones to one globally installed backend. refusalReason is the
 * single gate: canOpenURL asks it and whether a backend exists, and openURL refuses with its
 * reason before ever touching the backend. canOpenURLScheme checks only the scheme's form and asks
 * the backend about a handler; it never calls refusalReason. The backend pointer is swapped
 * atomically and is not owned.
 */
#include "platform/services/URLOpener.h"

#include <atomic>
#include <cctype>
#include <string_view>

namespace plat {

namespace {

// The release store in install and the acquire load here let a thread that sees the pointer also
// see the backend as it was built before installation.
std::atomic<URLOpenerBackend*> gBackend{nullptr};

// Far beyond any link we make, well below the argument-size limit of a spawned program.
constexpr size_t kMaxURLLength = 32 * 1024;

// Each byte is passed as unsigned char, so bytes of 0x80 and above never reach tolower as negative
// values.
std::string lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool isSchemeCharacter(unsigned char c) {
    return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
}

} // namespace

URLOpenerBackend* installedURLOpenerBackend() {
    return gBackend.load(std::memory_order_acquire);
}

void installURLOpenerBackend(URLOpenerBackend* backend) {
    gBackend.store(backend, std::memory_order_release);
}

std::string refusalReason(const std::string& url) {
    if (url.empty()) return "the URL is empty";
    if (url.size() > kMaxURLLength) return "the URL is too long";
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return "the URL holds a control character";

    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(url[0])) == 0)
        return "the URL has no scheme";
    const std::string_view schemeText(url.data(), colon);
    for (unsigned char c : schemeText)
        if (!isSchemeCharacter(c)) return "the URL has no scheme";
    const std::string scheme = lowercase(schemeText);
    const std::string_view rest(url.data() + colon + 1, url.size() - colon - 1);

    // For mailto, anything at all after the colon is accepted.
    if (scheme == "mailto") return rest.empty() ? "the mailto URL names no address" : "";
    if (scheme != "http" && scheme != "https") return "the scheme \"" + scheme + "\" is not opened";
    if (rest.substr(0, 2) != "//") return "the " + scheme + " URL has no \"//\" before its host";
    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty() || authority[0] == ':') return "the " + scheme + " URL names no host";
    if (authority.find_first_of(" \\") != std::string_view::npos)
        return "the " + scheme + " URL's host is malformed";
    return "";
}

bool canOpenURL(const std::string& url) {
    return installedURLOpenerBackend() != nullptr && refusalReason(url).empty();
}

// Does not call refusalReason, so "ftp:x" may return true when the backend has a handler for
// "ftp", even though openURL would refuse it.
bool canOpenURLScheme(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(url[0])) == 0)
        return false;
    const std::string_view scheme(url.data(), colon);
    for (unsigned char c : scheme)
        if (!isSchemeCharacter(c)) return false;
    URLOpenerBackend* backend = installedURLOpenerBackend();
    return backend != nullptr && backend->hasHandlerForScheme(lowercase(scheme));
}

URLOpenResult openURL(const std::string& url) {
    // Refusal is checked first, so a malformed URL gets its own reason even when no backend is
    // installed.
    if (std::string reason = refusalReason(url); !reason.empty()) return {false, std::move(reason)};
    URLOpenerBackend* backend = installedURLOpenerBackend();
    if (backend == nullptr) return {false, "no URL opener is installed"};
    return backend->open(url);
}

} // namespace plat
