/*
 * Holds one process-wide analytics session whose backend is chosen at start and swapped under a
 * mutex; logging sends each event to the current backend, or drops it when there is none.
 */
#include "platform/services/Analytics.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Settings.h"
#include "platform/services/backends/http/HttpAnalytics.h"
#include "platform/services/backends/jsonlines/JsonLinesAnalytics.h"

#include <algorithm>
#include <cctype>

namespace plat {

namespace {

// Accepts 32 hexadecimal digits in either case.
bool isServiceKey(const std::string& key) {
    return key.size() == 32 &&
           std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace

Analytics& Analytics::shared() {
    static Analytics analytics;
    return analytics;
}

Analytics::Backend Analytics::startSession(const Settings& settings) {
    return startSession(
        settings.string("analytics.account").value_or(""), settings.string("analytics.key").value_or(""),
        settings.string("analytics.file").value_or(""), settings.string("analytics.endpoint").value_or(""));
}

Analytics::Backend Analytics::startSession(const std::string& account, const std::string& key,
                                           const std::string& eventFile, const std::string& endpoint) {
    std::unique_ptr<AnalyticsBackend> sink;
    Backend backend = Backend::None;
    std::string reason;
    // Checks run in order: account, then key, then file, then endpoint. A set file therefore wins
    // over an endpoint, and only the first failed check's reason is kept.
    if (account.empty()) {
        reason = "no analytics account is set";
    } else if (!isServiceKey(key)) {
        reason = key.empty() ? "no analytics key is set" : "the analytics key is not 32 hexadecimal digits";
    } else if (!eventFile.empty()) {
        // On failure the opener fills `reason` and the backend stays None.
        if ((sink = analytics_backends::openJsonLinesFile(eventFile, reason)))
            backend = Backend::JsonLinesFile;
    } else if (endpoint.empty()) {
        reason = "no analytics service endpoint is set";
    } else if ((sink = analytics_backends::openHttpService(
                    {.endpoint = endpoint, .account = account, .key = key}, reason))) {
        backend = Backend::Http;
    }

    // The old backend ends outside the lock: the service's last send may take a while.
    std::unique_ptr<AnalyticsBackend> old;
    std::lock_guard lock(mutex_);
    old = std::move(sink_);
    sink_ = std::move(sink);
    backend_ = backend;
    // Empty after a successful start.
    unavailableReason_ = std::move(reason);
    return backend;
}

void Analytics::endSession() {
    std::unique_ptr<AnalyticsBackend> old;
    std::lock_guard lock(mutex_);
    // The moved-out backend is destroyed after the lock is released, the same way as in
    // startSession.
    old = std::move(sink_);
    backend_ = Backend::None;
    unavailableReason_ = "no analytics session started";
}

Analytics::Backend Analytics::backend() const {
    std::lock_guard lock(mutex_);
    return backend_;
}

std::string Analytics::unavailableReason() const {
    std::lock_guard lock(mutex_);
    return unavailableReason_;
}

void Analytics::logEvent(const std::string& name) {
    logEvent(name, {});
}

void Analytics::logEvent(const std::string& name, const AnalyticsArguments& arguments) {
    std::lock_guard lock(mutex_);
    if (!sink_) return;
    // Sent while holding the lock, so send() must not call back into Analytics; each event is
    // stamped with plat::now() at logging time.
    sink_->send(AnalyticsEvent{plat::now(), name, arguments});
}

} // namespace plat
