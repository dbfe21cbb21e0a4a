/*
 * Tests threading: four asynchronous connections deliver delegate callbacks on a real main run
 * loop while a second thread runs four synchronous requests that set a cookie. The delegate counts
 * outstanding connections and stops the loop when the last one finishes or fails. The test then
 * joins the fetcher, uninstalls the loop, and checks byte totals, statuses and the shared cookie
 * store.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLConnection.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <thread>

using testnet::Answer;
using testnet::TestServer;

namespace {

// Real mode: the worker thread's events come to a real main loop while another thread
// runs synchronous fetches on the same cookie store.
TEST(URLConnectionRealLoop, ExchangesOnTheWorkerAndAFetchingThreadShareTheCookieStore) {
    plat::RunLoop loop(plat::RunLoop::Mode::Real);
    plat::RunLoop::installMain(&loop);
    testnet::NetTestScope scope;
    TestServer server;
    Answer withCookie = Answer::text("set");
    withCookie.headers = {{"Set-Cookie", "visit=1; Path=/; Max-Age=3600"}};
    server.answer("/set", withCookie);
    server.answer("/page", Answer::text(std::string(200000, 'p')));
    server.answer("/missing", Answer::text("gone", 404));

    struct Counter : plat::URLConnectionDelegate {
        plat::RunLoop* loop = nullptr;
        int pending = 0;
        int finished = 0;
        size_t bytes = 0;
        std::vector<int> statuses;
        void connectionDidReceiveResponse(plat::URLConnection&, const plat::URLResponse& r) override {
            EXPECT_TRUE(loop->isLoopThread());
            statuses.push_back(r.statusCode);
        }
        void connectionDidReceiveData(plat::URLConnection&, std::string_view data) override {
            bytes += data.size();
        }
        void connectionDidFinishLoading(plat::URLConnection&) override { end(); }
        void connectionDidFail(plat::URLConnection&, const plat::NetError&) override { end(); }
        void end() {
            ++finished;
            // Stopping only at zero means loop.run returns once all four connections have ended,
            // whether by finishing or failing.
            if (--pending == 0) loop->stop();
        }
    } counter;
    counter.loop = &loop;

    std::thread fetcher([&] {
        for (int i = 0; i < 4; ++i) {
            auto result = plat::URLConnection::sendSynchronousRequest(plat::URLRequest(server.url("/set")));
            EXPECT_EQ(result.body, "set");
        }
    });
    std::vector<std::shared_ptr<plat::URLConnection>> connections;
    for (const char* path : {"/page", "/set", "/missing", "/page"}) {
        // Counted before start, so pending already covers this connection when its callbacks
        // arrive.
        ++counter.pending;
        connections.push_back(plat::URLConnection::start(plat::URLRequest(server.url(path)), &counter));
    }
    loop.run();
    // Joined after run, since the fetcher may still be working when the loop stops.
    fetcher.join();
    plat::RunLoop::installMain(nullptr);

    EXPECT_EQ(counter.finished, 4);
    // Two /page bodies of 200000 bytes, plus "set" (3) and "gone" (4), give 400007.
    EXPECT_EQ(counter.bytes, 2u * 200000 + 3 + 4);
    // Sorted because the order of responses across connections varies.
    std::sort(counter.statuses.begin(), counter.statuses.end());
    EXPECT_EQ(counter.statuses, (std::vector<int>{200, 200, 200, 404}));
    bool visit = false;
    for (const auto& cookie : plat::HTTPCookieStorage::shared().cookies())
        visit |= cookie.name == "visit";
    EXPECT_TRUE(visit);
}

} // namespace
