#pragma once
// Analytics backend that posts events to the analytics service over HTTP, from a worker
// thread of its own.
//
// Gives: events queued by `send` (any thread; it only takes the queue's lock, never waits
// for the network) and posted in the order they were logged, in batches of up to
// `batchSize` gathered for at most `linger` seconds, as one JSON object per request:
//   {"account": "<account>", "events": [{"time": ..., "event": "...", "args": {...}}, ...]}
// with the key only in the "Authorization: Bearer <key>" header field, never in the address;
// no cookies. A batch that fails for the network's sake or with a status of 408, 429 or 5xx
// is sent again (newer events queued behind it) after a delay that doubles up to
// `longestRetryDelay`; other answers drop it. At most `queueLimit` events wait; later ones
// are dropped. Ending the backend sends what waits once more and gives up at the first
// failure, so an unreachable service delays the end by one exchange's time-out at most.
// Endpoints: https, or plain http to the loopback host only (the key travels with every
// request). Nothing is ever logged.
// Leaves out: keeping unsent events across runs, compression, reading the service's answer.
#include "platform/services/Analytics.h"

#include <cstddef>
#include <memory>
#include <string>

namespace plat::analytics_backends {

struct HttpAnalyticsOptions {
    std::string endpoint;
    std::string account;
    std::string key;
    size_t batchSize = 50;
    double linger = 1.0; // seconds a first event waits for others to join its batch
    double firstRetryDelay = 2.0;
    double longestRetryDelay = 60.0;
    size_t queueLimit = 5000;
    double timeout = 10.0; // seconds without a byte moving
    double longestExchange = 20.0;
};

// Why `endpoint` cannot carry events ("" when it can); never repeats a secret.
std::string httpEndpointProblem(const std::string& endpoint);

// The worker starts at once. Returns nullptr and fills `error` when the endpoint is refused.
std::unique_ptr<AnalyticsBackend> openHttpService(const HttpAnalyticsOptions& options, std::string& error);

} // namespace plat::analytics_backends
