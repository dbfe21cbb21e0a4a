#pragma once
// URL opener backend that hands each URL to the desktop through xdg-open.
//
// Gives: the program started with posix_spawnp (found on PATH, no shell: the URL is its one
// argument, exactly as given), with its input and output on /dev/null, no descriptors of
// ours beyond those, default signal handling, and our environment without the JIBBERLOO_*
// variables (ChildEnvironment): the browser or mail program it starts sees no setting. The call returns once
// the program has started; each child is reaped by a thread of its own, so none is left a zombie and the main
// thread never waits. A program that cannot be started is a refusal with the reason. A scheme has a handler
// when the desktop's MIME associations name a default application for it (x-scheme-handler/<scheme>, asked of
// GIO, which reads the XDG mimeapps.list files and .desktop entries). Leaves out: the program's exit status
// (xdg-open reports a missing browser only there).
#include "platform/services/URLOpener.h"

#include <memory>
#include <string>

namespace plat::url_opener_backends {

class XdgOpen final : public URLOpenerBackend {
  public:
    explicit XdgOpen(std::string program = "xdg-open");
    // Does not wait for children still running; their reapers finish on their own.
    ~XdgOpen() override;
    XdgOpen(const XdgOpen&) = delete;
    XdgOpen& operator=(const XdgOpen&) = delete;

    URLOpenResult open(const std::string& url) override;
    bool hasHandlerForScheme(const std::string& scheme) override;

    // Blocks until every child started so far has ended and been reaped (for tests).
    void waitForChildren();

  private:
    struct Children;
    std::string program_;
    std::shared_ptr<Children> children_;
};

} // namespace plat::url_opener_backends
