/*
 * Drives AsyncHttpRequest against a local test server on a virtual main loop. Each request is made
 * with initWithStringURL, given a callback and optionally a target to keep alive, sent, and
 * finished by running the loop. The callback copies what the request shows into a Seen. The
 * fixture checks shared state after every test: no request is still live, the activity indicator's
 * counter is back to zero and the spinner is hidden. Tests cover the spinner across overlapping
 * requests, a refused second send, headers sent only when asked, the status, text and error for
 * each kind of answer, the target's lifetime, and the indicator's counter.
 */
#include "online/net/AsyncHttpRequest.h"
#include "online/net/NetworkActivityIndicator.h"
#include "platform/ui/Application.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testnet::Answer;
using testnet::TestServer;

namespace {

// The spinner is the application's network activity indicator, which NetworkActivityIndicator
// turns on and off.
bool spinnerShown() {
    return plat::Application::sharedApplication().isNetworkActivityIndicatorVisible();
}

// What a finished request showed its target inside the callback.
struct Seen {
    bool called = false;
    int status = 0;
    bool success = false;
    // Stays empty when the body cannot be read as text, as with the Latin-1 answer.
    std::optional<std::string> text;
    std::optional<std::string> data;
    std::string errorString;
    std::string url;
    int32_t requestId = 0;
    // Read inside the callback, so it tells whether the indicator was still counted while the
    // callback ran.
    bool spinnerDuring = false;
};

class AsyncHttpRequestTest : public ::testing::Test {
  protected:
    // init resets the counter to zero, as the last test shows, so each test starts from nothing.
    void SetUp() override { NetworkActivityIndicator::init(); }
    // Tests never release sent or refused requests, so this relies on each request ending its own
    // life and turning the indicator off exactly once.
    void TearDown() override {
        EXPECT_EQ(AsyncHttpRequest::liveRequests(), 0);
        EXPECT_EQ(NetworkActivityIndicator::networkActivityIndicatorCounter(), 0);
        EXPECT_FALSE(spinnerShown());
    }

    // A request whose callback writes into `seen`.
    AsyncHttpRequest* request(const std::string& url, Seen& seen) {
        AsyncHttpRequest* r = AsyncHttpRequest::initWithStringURL(url);
        // The lambda holds `seen` by reference, so each Seen must outlive the loop run that ends
        // its request. A null target means nothing is kept alive.
        r->setCallbackSelector(
            [&seen](AsyncHttpRequest& done) {
                seen.called = true;
                seen.status = done.httpStatus();
                seen.success = done.isHTTPSuccess();
                seen.text = done.getDataAsString();
                seen.data = done.receivedData();
                seen.errorString = done.getErrorString();
                seen.url = done.urlStr();
                seen.requestId = done.requestId();
                seen.spinnerDuring = spinnerShown();
            },
            nullptr);
        return r;
    }

    testenv::VirtualMainLoop loop;
    testnet::NetTestScope scope;
    TestServer server;
};

TEST_F(AsyncHttpRequestTest, TheSpinnerStaysOnUntilOverlappingRequestsHaveBothEnded) {
    server.answer("/a", Answer::json("[1]"));
    server.answer("/b", Answer::json("[2]"));
    Seen a, b;
    ASSERT_TRUE(request(server.url("/a"), a)->sendRequest());
    EXPECT_TRUE(spinnerShown());
    ASSERT_TRUE(request(server.url("/b"), b)->sendRequest());
    // Overlapping sends each add one to the counter.
    EXPECT_EQ(NetworkActivityIndicator::networkActivityIndicatorCounter(), 2);
    loop.runFor(1.0);
    ASSERT_TRUE(a.called && b.called);
    // Each request turns the indicator off before its callback. The first callback sees the
    // counter at 1 (on), the second sees it at 0 (off); either request may end first.
    EXPECT_NE(a.spinnerDuring, b.spinnerDuring) << "on for the first callback, off for the second";
    EXPECT_EQ(a.text, "[1]");
    EXPECT_EQ(b.text, "[2]");
}

TEST_F(AsyncHttpRequestTest, ASecondSendIsRefusedAndSendsNothing) {
    server.answer("/once", Answer::json("{}"));
    Seen seen;
    AsyncHttpRequest* r = request(server.url("/once"), seen);
    ASSERT_TRUE(r->sendRequest());
    // A request sends once; a second send on it returns false.
    EXPECT_FALSE(r->sendRequestWithBody(std::string("again")));
    loop.runFor(1.0);
    EXPECT_TRUE(seen.called);
    EXPECT_EQ(server.count("/once"), 1u);
}

TEST_F(AsyncHttpRequestTest, JsonHeadersAndCredentialGoOnlyWhenAsked) {
    server.answer("/h", Answer::json("{}"));
    Seen json, bare;
    AsyncHttpRequest* withJson = request(server.url("/h"), json);
    // The credential goes out as given, prefixed with "Basic ".
    withJson->setBase64Auth("dXNlcjpwYXNz");
    withJson->setHttpMethod("POST");
    ASSERT_TRUE(withJson->sendRequestWithBody(std::string("{\"x\":\"é\"}")));
    loop.runFor(1.0);
    AsyncHttpRequest* withoutJson = request(server.url("/h"), bare);
    // JSON is on by default (see the state test); turning it off drops both the Accept and
    // Content-Type headers.
    withoutJson->setIsContentTypeJSON(false);
    ASSERT_TRUE(withoutJson->sendRequest());
    loop.runFor(1.0);

    const auto got = server.received();
    // The second request was sent only after the first had ended, so the received order matches
    // the sending order.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].header("Accept"), "application/json");
    EXPECT_EQ(got[0].header("Content-Type"), "application/json");
    EXPECT_EQ(got[0].header("Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_EQ(got[0].body, "{\"x\":\"é\"}");
    EXPECT_EQ(got[1].method, "GET");
    EXPECT_FALSE(got[1].header("Accept"));
    EXPECT_FALSE(got[1].header("Content-Type"));
    EXPECT_FALSE(got[1].header("Authorization"));
}

TEST_F(AsyncHttpRequestTest, EndsInTheRightCallbackForEachAnswerAndFault) {
    testnet::RefusedPort refused;
    server.answer("/ok", Answer::json("{\"a\":1}"));
    server.answer("/empty", Answer::json(""));
    server.answer("/missing", Answer::text("no such page", 404));
    server.answer("/error", Answer::text("broken", 500));
    server.answer("/moved", Answer::redirect("/ok", 301));
    server.answer("/latin1", Answer::text("caf\xe9"));
    server.answer("/cut", Answer::closeMidBody("{\"a\":", 200));
    server.answer("/big", Answer::json(std::string(plat::kTextBodyLimit + 10, ' ')));
    server.answer("/stall", Answer::stallAfter("{", 5s));
    server.answer("/loop", Answer::redirect("/loop"));
    // A failure to reach the server, or a time-out, names the server.
    const std::string serverPort = server.host();
    const std::string refusedText = testnet::unreachableText(refused.host());
    const std::string cutText = plat::urlError(plat::kURLErrorNetworkConnectionLost).localizedDescription +
                                " The exchange with the server " + serverPort + " broke off.";
    const std::string timedOutText = testnet::timedOutText(serverPort);

    struct Case {
        std::string url;
        int status;
        bool success;
        std::optional<std::string> text;
        std::string errorString;
    };
    // A request that got any answer, even 404 or 500, keeps this generic error string.
    const std::string none = "unknown http error";
    const std::vector<Case> cases = {
        {server.url("/ok"), 200, true, "{\"a\":1}", none},
        {server.url("/empty"), 200, true, "", none},
        {server.url("/missing"), 404, false, "no such page", none},
        {server.url("/error"), 500, false, "broken", none},
        {server.url("/moved"), 200, true, "{\"a\":1}", none},
        {server.url("/latin1"), 200, true, std::nullopt, none},
        {refused.url("/"), -1, false, "", refusedText},
        // An answer that broke off keeps its status but is no success.
        {server.url("/cut"), 200, false, "{\"a\":", cutText},
        {server.url("/big"), 200, false, "*",
         plat::urlError(plat::kURLErrorDataLengthExceedsMaximum).localizedDescription},
        {server.url("/stall"), 200, false, "*", timedOutText},
        {server.url("/loop"), 302, false, "*",
         plat::urlError(plat::kURLErrorHTTPTooManyRedirects).localizedDescription},
    };
    int32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Seen seen;
        AsyncHttpRequest* r = request(c.url, seen);
        r->setRequestId(++id);
        // A one-second time-out inside a two-second loop run makes the five-second stall time out
        // within the run.
        r->setTimeoutInterval(1.0);
        ASSERT_TRUE(r->sendRequest());
        loop.runFor(2.0);
        ASSERT_TRUE(seen.called);
        EXPECT_EQ(seen.status, c.status);
        EXPECT_EQ(seen.success, c.success);
        // "*" means the body is not compared.
        if (c.text == "*") {
        } else if (c.text)
            EXPECT_EQ(seen.text.value_or("<none>").substr(0, 10), c.text->substr(0, 10));
        else
            EXPECT_FALSE(seen.text);
        EXPECT_EQ(seen.errorString, c.errorString);
        EXPECT_EQ(seen.url, c.url);
        EXPECT_EQ(seen.requestId, id);
        // With a single request the counter is already back to zero when the callback runs.
        EXPECT_FALSE(seen.spinnerDuring);
    }
}

TEST_F(AsyncHttpRequestTest, KeepsItsTargetUntilTheCallbackAndCallsOnlyATargetThatAnswers) {
    server.answer("/t", Answer::json("{}"));
    auto target = std::make_shared<int>(7);
    std::weak_ptr<int> watch = target;
    bool called = false;
    AsyncHttpRequest* r = AsyncHttpRequest::initWithStringURL(server.url("/t"));
    r->setCallbackSelector(
        [&](AsyncHttpRequest&) {
            called = true;
            EXPECT_FALSE(watch.expired());
        },
        std::move(target));
    ASSERT_TRUE(r->sendRequest());
    // The request holds the target while it is in flight.
    EXPECT_FALSE(watch.expired());
    loop.runFor(1.0);
    EXPECT_TRUE(called);
    EXPECT_TRUE(watch.expired()) << "released after the callback";

    auto silent = std::make_shared<int>(8);
    watch = silent;
    AsyncHttpRequest* quiet = AsyncHttpRequest::initWithStringURL(server.url("/t"));
    // With no callback, the request is still sent (the server counts two) and the target is still
    // released.
    quiet->setCallbackSelector(nullptr, std::move(silent));
    ASSERT_TRUE(quiet->sendRequest());
    loop.runFor(1.0);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(server.count("/t"), 2u);
}

TEST_F(AsyncHttpRequestTest, AnAddressThatIsNoURLIsRefusedAtOnce) {
    Seen seen;
    AsyncHttpRequest* r = request("::not a url::", seen);
    // An address that does not parse is refused by sendRequest itself, and no callback ever runs.
    EXPECT_FALSE(r->sendRequest());
    loop.runFor(1.0);
    EXPECT_FALSE(seen.called);
}

TEST(AsyncHttpRequestState, BeforeSendingThereIsNoDataAndNoError) {
    // Port 1 is never contacted; the request is only inspected.
    AsyncHttpRequest* r = AsyncHttpRequest::initWithURL("http://127.0.0.1:1/", "PUT");
    EXPECT_EQ(r->httpMethod(), "PUT");
    EXPECT_EQ(r->timeoutInterval(), 60.0);
    EXPECT_TRUE(r->isContentTypeJSON());
    EXPECT_EQ(r->httpStatus(), 0);
    EXPECT_FALSE(r->receivedData());
    EXPECT_FALSE(r->getDataAsString());
    EXPECT_EQ(r->getErrorString(), "unknown http error");
    EXPECT_FALSE(r->isHTTPSuccess());
    // Never sent, so it is released here by hand.
    r->release();
}

TEST(NetworkActivityIndicator, CountsAndNeverGoesBelowZero) {
    NetworkActivityIndicator::init();
    // An off at zero leaves the counter at zero.
    NetworkActivityIndicator::off();
    EXPECT_EQ(NetworkActivityIndicator::networkActivityIndicatorCounter(), 0);
    EXPECT_FALSE(spinnerShown());
    NetworkActivityIndicator::on();
    NetworkActivityIndicator::on();
    NetworkActivityIndicator::off();
    // Two ons and one off leave the counter at 1, so the spinner stays shown.
    EXPECT_TRUE(spinnerShown());
    NetworkActivityIndicator::off();
    EXPECT_FALSE(spinnerShown());
    NetworkActivityIndicator::on();
    // init clears a counter of 1 back to 0 and hides the spinner.
    NetworkActivityIndicator::init();
    EXPECT_EQ(NetworkActivityIndicator::networkActivityIndicatorCounter(), 0);
    EXPECT_FALSE(spinnerShown());
}

} // namespace
