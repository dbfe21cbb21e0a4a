#pragma once
// URL opener backend for headless runs and tests: records each URL that would have been
// opened, in memory and, when given a file, as one line of that file (accepted URLs hold
// no control characters, so a line is always one whole URL), and answers which schemes have
// a handler from a list the test sets (none at first).
// Leaves out: opening anything.
#include "platform/services/URLOpener.h"

#include <mutex>
#include <string>
#include <vector>

namespace plat::url_opener_backends {

class RecordingURLOpener final : public URLOpenerBackend {
  public:
    // An empty `file` records in memory only; the file is created (mode 0600) when missing.
    explicit RecordingURLOpener(std::string file = "");

    // A URL that cannot be appended to the file is a refusal with the reason.
    URLOpenResult open(const std::string& url) override;

    std::vector<std::string> opened() const;

    // The schemes that count as having a handler (compared without regard to case).
    void setHandledSchemes(std::vector<std::string> schemes);
    bool hasHandlerForScheme(const std::string& scheme) override;

  private:
    std::string file_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> handledSchemes_;
};

} // namespace plat::url_opener_backends
