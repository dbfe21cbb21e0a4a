// The video-link registration against an HTTPS server on 127.0.0.1: the request exactly,
// one resend on a server error only, and a main thread that never waits for it.
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/BackgroundWork.h"
#include "sharing/ShareMainView.h"
#include "tests/support/ProgramState.h"
#include "tests/support/net/ForbiddenRedirects.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using testnet::Answer;
using testnet::TestServer;

namespace {

// The path the test server answers; every expected request must arrive on it.
constexpr char kPath[] = "/rest/v1/yabblers-web/Jibberpim/";
constexpr char kCredential[] = "SmliYmVyOnBpbTEy"; // 16 Base64 characters
// Stored as "DeviceIdentifier" in user defaults and expected, unchanged, as the deviceId query
// value.
constexpr char kDevice[] = "0123456789abcdef0123456789abcdef01234567";

struct VideoLinkTest : ::testing::Test {
    testenv::ProgramState state;
    testnet::NetTestScope net;
    // Its port goes into the settings, so requests reach this server unless a test configures
    // another.
    TestServer server{TestServer::Scheme::Https};

    VideoLinkTest() {
        plat::UserDefaults::standard().setString(kDevice, "DeviceIdentifier");
        configure(server.port(), kCredential);
    }
    // Port 0 writes an empty host. The temporary ofstream is destroyed at the end of its
    // statement, so the file is complete and closed before reload reads it.
    static void configure(int port, const std::string& credential) {
        std::ofstream(plat::Settings::shared().path())
            << R"({"videolink": {"host": ")" << (port ? "127.0.0.1:" + std::to_string(port) : std::string())
            << R"(", "credential": ")" << credential << R"("}})";
        plat::Settings::shared().reload();
    }
    // Registers and waits until the worker has ended.
    void registerLink(const std::string& link = "https://video.example/watch?v=a1B2") {
        // This returns without waiting for the request. waitForBackgroundWork blocks until the
        // worker ends, then 0.1 seconds of the program's loop lets any work queued back from the
        // worker run.
        ShareMainView::registerVideoLink(link);
        plat::waitForBackgroundWork();
        state.runFor(0.1);
    }
};

} // namespace

TEST_F(VideoLinkTest, TheRequestIsAPutWithTheEncodedLinkAndDeviceAndTheBasicCredential) {
    server.answer(kPath, Answer::text("ok"));
    // The link mixes unreserved characters, reserved ones, a space and two UTF-8 bytes. The
    // expected query keeps "_-.~" as they are, encodes the space as %20 rather than "+", and
    // encodes each UTF-8 byte on its own, as %C3%BC.
    registerLink("https://video.example/watch?v=a1B2_c-D.~&feature=gdata x\xC3\xBC");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "PUT");
    EXPECT_EQ(received[0].path, kPath);
    EXPECT_EQ(received[0].query,
              std::string(
                  "videoUrl=https%3A%2F%2Fvideo.example%2Fwatch%3Fv%3Da1B2_c-D.~%26feature%3Dgdata%20x%C3%BC"
                  "&deviceId=") +
                  kDevice);
    EXPECT_EQ(received[0].header("Authorization").value_or(""), std::string("Basic ") + kCredential);
    EXPECT_EQ(received[0].header("Content-Length").value_or("none"), "0") << "no body, and it says so";
    EXPECT_TRUE(received[0].body.empty());
}

// Only the 5xx answers lead to a second request. A 404, or an answer cut off mid-body, is sent
// once. Each case gets its own server, so the counts do not mix.
TEST_F(VideoLinkTest, OnlyAServerErrorIsSentOnceMore) {
    const struct {
        const char* label;
        Answer answer;
        size_t sent;
    } cases[] = {
        {"200", Answer::text("ok"), 1},
        {"503", Answer::text("busy", 503), 2},
        {"500", Answer::text("broken", 500), 2},
        {"404", Answer::text("no such product", 404), 1},
        {"no whole answer", Answer::closeMidBody("par", 1000), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestServer peer(TestServer::Scheme::Https);
        peer.answer(kPath, c.answer);
        configure(peer.port(), kCredential);
        registerLink();
        EXPECT_EQ(peer.count(kPath), c.sent);
    }
}

TEST_F(VideoLinkTest, WithoutTheServersHostOrCredentialNothingIsSent) {
    server.answer(kPath, Answer::text("ok"));
    // The first pair leaves the host empty and the second the credential. Either one missing is
    // enough for nothing to reach the server.
    for (const auto& [port, credential] :
         {std::pair{0, std::string(kCredential)}, std::pair{server.port(), std::string()}}) {
        configure(port, credential);
        registerLink();
    }
    EXPECT_TRUE(server.received().empty());
}

TEST_F(VideoLinkTest, TheMainThreadGoesOnWhileTheServerTakesItsTime) {
    // The server holds its answer until the test has seen the call return (or gives up
    // after a while, which a call that waited for it would make it do).
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    std::atomic<bool> gaveUp{false};
    // Runs on the server's side and blocks until the test sets returned, or for at most 10
    // seconds. A registerVideoLink that waited for its answer would only return after that wait,
    // leaving gaveUp true. The 503 makes a second request, whose call finds returned already set
    // and answers at once.
    server.answer(kPath, [&](const testnet::Received&) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return returned; })) gaveUp = true;
        return Answer::text("busy", 503);
    });
    ShareMainView::registerVideoLink("https://video.example/watch?v=slow");
    {
        // Set under the mutex before notifying, so the waiting handler cannot miss the change
        // between its check and its wait.
        std::lock_guard lock(mutex);
        returned = true;
    }
    changed.notify_all();
    plat::waitForBackgroundWork();
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(server.count(kPath), 2u);
}

TEST_F(VideoLinkTest, TheCredentialFollowsNoRedirectToAnotherServer) {
    // For each redirecting peer the helper gives, the configured server gets exactly one request,
    // and it carries the credential; the redirect is not followed.
    testnet::forEachForbiddenRedirect(
        Answer::text("ok"), "credential", [&](testnet::RedirectingPeer& redirecting) {
            configure(redirecting.port(), kCredential);
            registerLink();
            ASSERT_EQ(redirecting.received().size(), 1u) << "a refused redirect is not sent again";
            EXPECT_EQ(redirecting.received()[0].header("Authorization").value_or(""),
                      std::string("Basic ") + kCredential);
        });
}
