#pragma once
// Opening URLs outside the application: web pages in the desktop's browser and mail
// addresses in its mail program.
//
// Gives: `canOpenURL` and `openURL` as the application object offers them, for http,
// https and mailto URLs only (the scheme compared without regard to case); every other
// scheme, a malformed URL (http and https need "//" and a host, mailto needs something
// after the colon) and a URL holding control characters is refused with a reason. Two
// backends: the desktop (xdg-open) and a recorder for headless runs and tests.
// `canOpenURLScheme` answers the phone's question "is an application installed that opens
// URLs of this scheme": whether the desktop has a handler registered for the scheme (the
// recorder answers from a list a test sets); it opens nothing.
// Leaves out: opening other applications' schemes (store, social-network apps), asking the
// user first, and learning whether the desktop then managed to show the URL (xdg-open runs
// on its own; only a failure to start it is reported).
#include <string>

namespace plat {

struct URLOpenResult {
    bool opened = false;
    std::string reason; // why it was not opened; "" when it was
    explicit operator bool() const { return opened; }
};

// Where accepted URLs go; backends live in platform/services/backends.
class URLOpenerBackend {
  public:
    virtual ~URLOpenerBackend() = default;
    // Only called with URLs that `openableURL` accepted.
    virtual URLOpenResult open(const std::string& url) = 0;
    // Whether a program is registered for URLs of `scheme` (well formed, lower case).
    virtual bool hasHandlerForScheme(const std::string& /*scheme*/) { return false; }
};

// The backend `openURL` uses; none until the front end (or a test) installs one.
// Not owned; it must outlive its installation.
URLOpenerBackend* installedURLOpenerBackend();
void installURLOpenerBackend(URLOpenerBackend* backend);

// "" when `url` is one this opener hands on, else why not.
std::string refusalReason(const std::string& url);

// The URL is accepted and a backend is installed.
bool canOpenURL(const std::string& url);
// The URL starts with a well-formed scheme and a colon, and the installed backend knows a
// handler for that scheme (compared in lower case). Any thread.
bool canOpenURLScheme(const std::string& url);
// Hands the URL to the installed backend, or says why it did not.
URLOpenResult openURL(const std::string& url);

} // namespace plat
