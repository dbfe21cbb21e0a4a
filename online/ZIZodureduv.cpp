#include "online/ZIZodureduv.h"

#include <mutex>
#include <unordered_set>

namespace {

// The one-time events already sent in this process; the program never empties it.
struct OneTimeEventLog {
    std::mutex mutex;
    std::unordered_set<std::string> sent{50};
    int32_t eventsSentCounter = 0;
};

OneTimeEventLog& eventLog() {
    static OneTimeEventLog log;
    return log;
}

} // namespace

void ZIZodureduv::event(const std::string& name) {
    plat::Analytics::shared().logEvent(name);
}

void ZIZodureduv::eventWithArgs(const std::string& name, const plat::AnalyticsArguments& args) {
    plat::Analytics::shared().logEvent(name, args);
}

void ZIZodureduv::logOneTimeEvent(const std::string& name) {
    OneTimeEventLog& log = eventLog();
    // Held while sending, so the numbers reach the service in the order they were given.
    std::lock_guard lock(log.mutex);
    if (!log.sent.insert(name).second) return;
    eventWithArgs(name, {{AnalyticsEvents::kSeqID, int64_t{log.eventsSentCounter}}});
    ++log.eventsSentCounter;
}

void ZIZodureduv::resetOneTimeEvents() {
    OneTimeEventLog& log = eventLog();
    std::lock_guard lock(log.mutex);
    log.sent.clear();
    log.eventsSentCounter = 0;
}

void ZIZodureduv::animStartEvent(const std::string& animationName) {
    logOneTimeEvent(AnalyticsEvents::kAnimStartPrefix + animationName);
}

void ZIZodureduv::animFinishedEvent(const std::string& animationName) {
    logOneTimeEvent(AnalyticsEvents::kAnimFinishedPrefix + animationName);
}
