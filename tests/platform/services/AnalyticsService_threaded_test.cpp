// The analytics service backend against an HTTP server on loopback: order, batches,
// arguments, where the key goes, and what the service's failures do (and do not do).
#include "platform/services/Analytics.h"
#include "platform/services/backends/http/HttpAnalytics.h"
#include "tests/support/ProgramState.h"
#include "tests/support/net/ForbiddenRedirects.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using plat::Analytics;
using plat::AnalyticsEvent;
using testnet::Answer;
using testnet::Received;
using testnet::TestServer;
namespace backends = plat::analytics_backends;

namespace {

const std::string kAccount = "jibberloo-test";
const std::string kKey = "0123456789abcdef0123456789ABCDEF";

// The bodies of the requests that arrived at `path`, parsed, in arrival order.
std::vector<nlohmann::json> posted(const TestServer& server, const std::string& path) {
    std::vector<nlohmann::json> bodies;
    for (const Received& r : server.received())
        if (r.path == path) bodies.push_back(nlohmann::json::parse(r.body));
    return bodies;
}

// The events of the answered requests, one after the other.
std::vector<nlohmann::json> eventsOf(const std::vector<nlohmann::json>& bodies) {
    std::vector<nlohmann::json> events;
    for (const auto& body : bodies)
        for (const auto& event : body["events"])
            events.push_back(event);
    return events;
}

// Waits (without a time limit of its own: ctest's ends a hung test) until `done`.
void waitFor(const std::function<bool()>& done) {
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A service that sends each event at once and tries a failed batch again soon.
std::unique_ptr<plat::AnalyticsBackend> openPromptService(const std::string& endpoint, std::string& error) {
    return backends::openHttpService(
        {.endpoint = endpoint, .account = kAccount, .key = kKey, .linger = 0.0, .firstRetryDelay = 0.01},
        error);
}

class AnalyticsService : public ::testing::Test {
  protected:
    testenv::ProgramState state{{.start = 500.0}};
    testnet::NetTestScope scope;
    TestServer server;
};

TEST_F(AnalyticsService, EventsArriveInOrderInBatchesWithTheirArgumentsAndTheKeyOnlyInAHeader) {
    server.answer("/v1/events", Answer::json("{}"));
    Analytics& analytics = Analytics::shared();
    ASSERT_EQ(analytics.startSession(kAccount, kKey, "", server.url("/v1/events?app=jibberloo")),
              Analytics::Backend::Http)
        << analytics.unavailableReason();
    constexpr int kEvents = 120;
    for (int i = 0; i < kEvents; ++i)
        analytics.logEvent("E" + std::to_string(i), {{"seqID", int64_t{i}}, {"like", std::string("yes")}});
    analytics.logEvent("Plain");
    analytics.endSession(); // sends what is still queued
    analytics.logEvent("AfterTheEnd");

    const std::vector<nlohmann::json> bodies = posted(server, "/v1/events");
    ASSERT_GE(bodies.size(), 3u) << "at most 50 events a request";
    const std::vector<nlohmann::json> events = eventsOf(bodies);
    ASSERT_EQ(events.size(), size_t(kEvents + 1));
    for (int i = 0; i < kEvents; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[size_t(i)]["event"], "E" + std::to_string(i));
        EXPECT_EQ(events[size_t(i)]["args"]["seqID"], i);
        EXPECT_TRUE(events[size_t(i)]["args"]["seqID"].is_number_integer());
        EXPECT_EQ(events[size_t(i)]["args"]["like"], "yes");
        EXPECT_EQ(events[size_t(i)]["time"], 500.0);
    }
    EXPECT_EQ(events.back(), (nlohmann::json{{"time", 500.0}, {"event", "Plain"}}));

    for (const Received& r : server.received()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.query, "app=jibberloo");
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kKey);
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_FALSE(r.header("Cookie"));
        EXPECT_EQ(r.body.find(kKey), std::string::npos) << "the key is in the header only";
        EXPECT_LE(nlohmann::json::parse(r.body)["events"].size(), 50u);
        EXPECT_EQ(nlohmann::json::parse(r.body)["account"], kAccount);
    }
}

TEST_F(AnalyticsService, LoggingNeverWaitsForTheServiceAndFailedBatchesGoAgainInOrder) {
    // The first request is held until the test has logged everything else, so a
    // logEvent that waited for the network would never return; then the server fails
    // twice before it takes the events.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int requests = 0;
    server.answer("/events", [&](const Received&) {
        std::unique_lock lock(mutex);
        const int n = ++requests;
        if (n == 1) released.wait(lock, [&] { return release; });
        return n <= 3 ? Answer::text("busy", n == 2 ? 429 : 503) : Answer::json("{}");
    });
    std::string error;
    auto service = backends::openHttpService({.endpoint = server.url("/events"),
                                              .account = kAccount,
                                              .key = kKey,
                                              .batchSize = 10,
                                              .linger = 0.01,
                                              .firstRetryDelay = 0.01,
                                              .longestRetryDelay = 0.05},
                                             error);
    ASSERT_TRUE(service) << error;
    service->send(AnalyticsEvent{1.0, "First", {}});
    waitFor([&] { return server.count("/events") == 1; });
    for (int i = 0; i < 25; ++i)
        service->send(AnalyticsEvent{2.0 + i, "Later" + std::to_string(i), {}});
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    auto answered = [&] {
        const std::vector<nlohmann::json> bodies = posted(server, "/events");
        return bodies.size() <= 3 ? std::vector<nlohmann::json>()
                                  : eventsOf(std::vector<nlohmann::json>(bodies.begin() + 3, bodies.end()));
    };
    waitFor([&] { return answered().size() >= 26; });
    service.reset();

    // The failed requests carried "First" first; the answered ones, read one after the
    // other, hold every event once, in order.
    const std::vector<nlohmann::json> bodies = posted(server, "/events");
    ASSERT_GE(bodies.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bodies[i]["events"][0]["event"], "First") << "the failed batch went again, first";
    const std::vector<nlohmann::json> taken = answered();
    ASSERT_EQ(taken.size(), 26u);
    EXPECT_EQ(taken[0]["event"], "First");
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(taken[size_t(i + 1)]["event"], "Later" + std::to_string(i));
}

TEST_F(AnalyticsService, ARefusedBatchIsDroppedAndAnUnreachableServiceEndsAtOnce) {
    // 400: the service will never take this batch, so it is not sent again; the next
    // batch still goes.
    int requests = 0;
    server.answer("/events", [&](const Received&) {
        return ++requests == 1 ? Answer::text("bad", 400) : Answer::json("{}");
    });
    std::string error;
    auto service = openPromptService(server.url("/events"), error);
    ASSERT_TRUE(service) << error;
    service->send(AnalyticsEvent{1.0, "Refused", {}});
    waitFor([&] { return server.count("/events") == 1; });
    service->send(AnalyticsEvent{2.0, "Taken", {}});
    service.reset();
    const std::vector<nlohmann::json> bodies = posted(server, "/events");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["events"], nlohmann::json::parse(R"([{"time": 2.0, "event": "Taken"}])"));

    // Nothing listens: the session still takes events, and its end gives up after one
    // more try instead of waiting for the service.
    testnet::RefusedPort refused;
    Analytics& analytics = Analytics::shared();
    ASSERT_EQ(analytics.startSession(kAccount, kKey, "", refused.url("/events")), Analytics::Backend::Http);
    for (int i = 0; i < 200; ++i)
        analytics.logEvent("Lost");
    analytics.endSession();
    EXPECT_EQ(analytics.backend(), Analytics::Backend::None);
}

TEST_F(AnalyticsService, OnlyAnAddressThatKeepsTheKeySafeIsTaken) {
    struct Case {
        std::string endpoint;
        std::string problemPart; // "" when taken
    };
    const std::vector<Case> cases = {
        {"https://analytics.example/v1/events", ""},
        {"HTTPS://analytics.example:8443/events?x=1", ""},
        {"http://127.0.0.1:8080/events", ""},
        {"http://[::1]:8080/events", ""},
        {"http://localhost/events", ""},
        {"http://analytics.example/events", "https"},
        {"http://127.0.0.1.example/events", "https"},
        {"https://user:secret@127.0.0.1:8443/events", "user name"},
        {"http://localhost@analytics.example/events", "user name"},
        {"ftp://analytics.example/events", "http or https"},
        {"analytics.example/events", "http or https"},
        {"https:///events", "no host"},
        {"https://analytics.example/ev ents", "white space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const std::string problem = backends::httpEndpointProblem(c.endpoint);
        if (c.problemPart.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problemPart), std::string::npos) << problem;
            EXPECT_EQ(problem.find("secret"), std::string::npos);
            Analytics::shared().startSession(kAccount, kKey, "", c.endpoint);
            EXPECT_EQ(Analytics::shared().backend(), Analytics::Backend::None);
            EXPECT_EQ(Analytics::shared().unavailableReason(), problem);
        }
    }
}

TEST_F(AnalyticsService, TheKeyFollowsNoRedirectToAnotherServer) {
    testnet::forEachForbiddenRedirect(Answer::json("{}"), "key", [&](testnet::RedirectingPeer& redirecting) {
        std::string error;
        auto service = openPromptService(redirecting.url("/v1/events"), error);
        ASSERT_TRUE(service) << error;
        service->send(AnalyticsEvent{1.0, "Secret", {}});
        waitFor([&] { return !redirecting.received().empty(); });
        service.reset();
        EXPECT_EQ(redirecting.received().at(0).header("Authorization"), "Bearer " + kKey);
    });
}

} // namespace
