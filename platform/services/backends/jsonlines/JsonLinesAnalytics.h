#pragma once
// Analytics backend that appends each event as one JSON line to a file, for inspection
// and tests.
//
// Gives: one line per event, each written in a single append, so concurrent writers never
// interleave within a line; the file created readable by its owner only when missing.
// Leaves out: sending anything over the network, batching, retries and rotation of the
// file: a failed write is dropped, as a network backend drops events it cannot send.
#include "platform/services/Analytics.h"

#include <memory>
#include <string>

namespace plat::analytics_backends {

// The file is created (mode 0600) when missing. Returns nullptr and fills `error` when it
// cannot be opened for appending.
std::unique_ptr<AnalyticsBackend> openJsonLinesFile(const std::string& path, std::string& error);

// The line written for `event`, without its newline.
std::string jsonLine(const AnalyticsEvent& event);

} // namespace plat::analytics_backends
