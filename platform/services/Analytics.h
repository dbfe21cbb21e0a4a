#pragma once
// The analytics SDK: a session started once with the service's account name and secret
// key, then named events, with or without typed arguments.
//
// Gives: session start from the settings "analytics.account" and "analytics.key" (the
// key is 32 hexadecimal digits), and three backends: none (events are dropped; what runs
// when no account, no valid key or no destination is set), a JSON-lines file named by the
// setting "analytics.file", one event a line ({"time": seconds since 2001, "event": name,
// "args": {...}}), for inspection and tests, and the service at the address of the setting
// "analytics.endpoint" (no default), posted in batches from a worker thread
// (backends/http/HttpAnalytics.h); the file wins when both are set. The key is never
// written anywhere and never put in an address. Safe to call from any thread; logging an
// event never waits for the network.
// Leaves out: timed events, user properties, crash reports.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace plat {

class Settings;

using AnalyticsValue = std::variant<std::string, int64_t, double, bool>;
using AnalyticsArguments = std::map<std::string, AnalyticsValue>;

struct AnalyticsEvent {
    double time = 0; // plat::now() when the event was logged
    std::string name;
    AnalyticsArguments arguments;
};

// Where a session's events go; backends live in platform/services/backends.
class AnalyticsBackend {
  public:
    virtual ~AnalyticsBackend() = default;
    virtual void send(const AnalyticsEvent& event) = 0;
};

class Analytics {
  public:
    enum class Backend { None, JsonLinesFile, Http };

    static Analytics& shared();

    // Starts (or restarts) the session with the settings named above.
    Backend startSession(const Settings& settings);
    // An empty eventFile means no file backend, an empty endpoint no service.
    Backend startSession(const std::string& account, const std::string& key, const std::string& eventFile,
                         const std::string& endpoint = {});
    // Back to dropping events. The service backend first sends what it holds (one try).
    void endSession();

    Backend backend() const;
    // Why the last start ended with no backend ("" when it did not); never holds a secret.
    std::string unavailableReason() const;

    void logEvent(const std::string& name);
    void logEvent(const std::string& name, const AnalyticsArguments& arguments);

  private:
    mutable std::mutex mutex_;
    Backend backend_ = Backend::None;
    std::unique_ptr<AnalyticsBackend> sink_;
    std::string unavailableReason_ = "no analytics session started";
};

} // namespace plat
