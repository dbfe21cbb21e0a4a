/*
 * Runs URLConnection against local test servers on a virtual main loop whose clock the tests read.
 * Recorder is the delegate: it keeps each callback in order with the loop's time, plus the
 * answers' statuses and the last answer's body. The fixture's run() starts one exchange, runs the
 * loop for one virtual second and checks that the exchange ended with nothing left running. The
 * cases cover event order and timing, how every fault ends, which redirects are followed, what
 * goes out on the wire, connection sharing, compressed answers, upload progress, cancellation,
 * time-outs on the virtual clock, synchronous requests and the shared cookie store's file.
 */
#include "platform/foundation/FileContents.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLConnection.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;
using plat::NetError;
using plat::URLConnection;
using plat::URLRequest;
using plat::URLResponse;
using testnet::Answer;
using testnet::TestServer;

namespace {

// Records what a connection told its delegate, with the virtual time of each message.
struct Recorder : plat::URLConnectionDelegate {
    // Parallel lists: note() appends to both, so times[i] is the virtual time of log[i]. Data and
    // upload progress are not logged.
    std::vector<std::string> log;
    std::vector<double> times;
    // One entry per answer reported, redirect answers included, so a chain of five hops shows five
    // 302s before the 200.
    std::vector<int> statuses;
    std::string body;
    std::optional<NetError> error;
    bool finished = false;
    std::vector<std::pair<int64_t, int64_t>> progress;
    URLResponse last;

    void note(const std::string& what) {
        log.push_back(what);
        times.push_back(plat::now());
    }
    void connectionDidReceiveResponse(URLConnection&, const URLResponse& response) override {
        note("response " + std::to_string(response.statusCode));
        statuses.push_back(response.statusCode);
        last = response;
        // Emptied at each answer, so after redirects the body holds only the last answer's bytes.
        body.clear();
    }
    void connectionDidReceiveData(URLConnection&, std::string_view bytes) override { body.append(bytes); }
    // Each call gives the bytes sent so far and the size of the whole body.
    void connectionDidSendBodyData(URLConnection&, int64_t sent, int64_t total) override {
        progress.emplace_back(sent, total);
    }
    void connectionDidFinishLoading(URLConnection&) override {
        note("finished");
        finished = true;
    }
    void connectionDidFail(URLConnection&, const NetError& e) override {
        note("failed " + std::to_string(e.code));
        error = e;
    }
    // Either outcome counts here; the tests check separately that only one of them happened.
    bool ended() const { return finished || error; }
};

class URLConnectionTest : public ::testing::Test {
  protected:
    // The loop's virtual clock starts at 100 s, which is why events are expected at 100.0 and a 30
    // s run ends at 130.0.
    testenv::VirtualMainLoop loop{100.0};
    testnet::NetTestScope scope;
    TestServer server;

    // Starts the exchange and runs the loop one virtual second: long enough for any
    // exchange, since the loop waits for it before moving.
    Recorder run(const URLRequest& request) {
        // The recorder stays on this frame while the loop runs, and the connection handle is held
        // until the call returns.
        Recorder recorder;
        auto connection = URLConnection::start(request, &recorder);
        EXPECT_TRUE(connection);
        loop.runFor(1.0);
        EXPECT_TRUE(recorder.ended());
        // A row that leaves an exchange running fails here rather than carrying it over into the
        // next row.
        EXPECT_EQ(URLConnection::runningCount(), 0);
        return recorder;
    }
};

TEST_F(URLConnectionTest, EventsArriveInOrderAtTheVirtualTimeTheExchangeRan) {
    server.answer("/hello", Answer::text("hello there"));
    bool timerFired = false;
    // Due half a virtual second in, inside the one-second run. It checks that the clock reached it
    // only after the exchange was over.
    loop.loop().performAfterDelay(this, "timer", {}, 0.5, [&] {
        timerFired = true;
        EXPECT_TRUE(URLConnection::runningCount() == 0) << "the clock moved while an exchange ran";
    });
    Recorder r;
    auto connection = URLConnection::start(URLRequest(server.url("/hello")), &r);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(r.log.empty()) << "nothing is delivered before the loop runs";
    loop.runFor(1.0);
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(r.log, (std::vector<std::string>{"response 200", "finished"}));
    // Every message carries the starting time 100.0: the exchange was over before the clock moved
    // at all.
    for (double t : r.times)
        EXPECT_EQ(t, 100.0);
    EXPECT_EQ(r.body, "hello there");
    // The response's address is the one requested, since no redirect took place.
    EXPECT_EQ(r.last.url, server.url("/hello"));
    EXPECT_EQ(r.last.mimeType(), "text/plain");
    EXPECT_GT(r.last.expectedContentLength(), 0);
}

// Whether `code` is a failure to reach the server (or one that kept silent), whose
// description names the server.
bool isAboutReachingTheServer(int code) {
    // For these codes the description is the code's words followed by the server's name. For every
    // other failure it is the words alone, as the fault test checks.
    return code == plat::kURLErrorTimedOut || code == plat::kURLErrorCannotFindHost ||
           code == plat::kURLErrorCannotConnectToHost || code == plat::kURLErrorNetworkConnectionLost ||
           code == plat::kURLErrorSecureConnectionFailed || code == plat::kURLErrorServerCertificateUntrusted;
}

TEST_F(URLConnectionTest, EveryFaultEndsInOneFailureOrAnswer) {
    testnet::RefusedPort refused;
    testnet::SilentPort silent;
    // Three https servers whose certificates differ: a trusted one, one issued for another name,
    // and one from an authority that is not trusted.
    TestServer trustedTls(TestServer::Scheme::Https, testnet::Certificate::Trusted);
    TestServer otherName(TestServer::Scheme::Https, testnet::Certificate::OtherName);
    TestServer otherAuthority(TestServer::Scheme::Https, testnet::Certificate::OtherAuthority);
    // Both paths answer on each server; the final check counts only /tls.
    for (const char* path : {"/tls", "/"}) {
        trustedTls.answer(path, Answer::text("secret"));
        otherName.answer(path, Answer::text("secret"));
        otherAuthority.answer(path, Answer::text("secret"));
    }
    server.answer("/cut", Answer::closeMidBody(std::string(1000, 'a'), 5000));
    // Both stalls last longer than the 1 s time-out their rows give: one stalls after a few bytes,
    // the other after a hundred.
    server.answer("/stall", Answer::stallAfter("begun", 5s));
    server.answer("/stall-late", Answer::stallAfter(std::string(100, 'b'), 8s));
    server.answer("/error", Answer::text("broken", 500));
    // /hop0 leads to /hop1 and so on up to /hop6, which answers. From /hop1 that is five redirects
    // and the text arrives. From /hop0 the sixth 302 is reported and the exchange fails with too
    // many redirects, so at most five are followed.
    for (int i = 0; i < 6; ++i)
        server.answer("/hop" + std::to_string(i), Answer::redirect("/hop" + std::to_string(i + 1)));
    server.answer("/hop6", Answer::text("arrived"));
    // Redirects to itself and stops at the same limit, after six reported 302s.
    server.answer("/loop", Answer::redirect("/loop"));
    // One byte over the text cap.
    server.answer("/big-text", Answer::text(std::string(plat::kTextBodyLimit + 1, 'x')));
    // 2 << 20 is 2 MiB, labelled as a PNG so that the image cap applies. hugeImage keeps the label
    // but has one byte more than that cap.
    Answer bigImage = Answer::text(std::string(2 << 20, 'i'));
    bigImage.contentType = "image/png";
    server.answer("/big-image", bigImage);
    Answer hugeImage = bigImage;
    hugeImage.body.assign(plat::kImageBodyLimit + 1, 'i');
    server.answer("/huge-image", hugeImage);
    // The 302 is reported, then the ftp address fails as unsupported; the file: row fails the same
    // way before any answer.
    server.answer("/to-ftp", Answer::redirect("ftp://127.0.0.1/file"));

    struct Case {
        std::string name;
        std::string url;
        double timeout;
        std::vector<int> statuses; // answers reported
        int errorCode;             // 0: finished
        std::string body;          // of a finished exchange
    };
    const std::vector<Case> cases = {
        {"refused", refused.url("/"), 60, {}, plat::kURLErrorCannotConnectToHost, ""},
        {"closed mid-body", server.url("/cut"), 60, {200}, plat::kURLErrorNetworkConnectionLost, ""},
        {"stalled past the time-out", server.url("/stall"), 1, {200}, plat::kURLErrorTimedOut, ""},
        {"stalled after a hundred bytes", server.url("/stall-late"), 1, {200}, plat::kURLErrorTimedOut, ""},
        {"a server that never answers", silent.url("/"), 1, {}, plat::kURLErrorTimedOut, ""},
        {"server error", server.url("/error"), 60, {500}, 0, "broken"},
        {"five redirects", server.url("/hop1"), 60, {302, 302, 302, 302, 302, 200}, 0, "arrived"},
        {"six redirects",
         server.url("/hop0"),
         60,
         {302, 302, 302, 302, 302, 302},
         plat::kURLErrorHTTPTooManyRedirects,
         ""},
        {"redirect loop",
         server.url("/loop"),
         60,
         {302, 302, 302, 302, 302, 302},
         plat::kURLErrorHTTPTooManyRedirects,
         ""},
        {"text over its cap",
         server.url("/big-text"),
         60,
         {200},
         plat::kURLErrorDataLengthExceedsMaximum,
         ""},
        {"image under its cap", server.url("/big-image"), 60, {200}, 0, std::string(2 << 20, 'i')},
        {"image over its cap",
         server.url("/huge-image"),
         60,
         {200},
         plat::kURLErrorDataLengthExceedsMaximum,
         ""},
        {"redirect to ftp", server.url("/to-ftp"), 60, {302}, plat::kURLErrorUnsupportedURL, ""},
        {"file scheme", "file:///etc/passwd", 60, {}, plat::kURLErrorUnsupportedURL, ""},
        {"trusted certificate", trustedTls.url("/tls"), 60, {200}, 0, "secret"},
        {"certificate for another name",
         otherName.url("/tls"),
         60,
         {},
         plat::kURLErrorServerCertificateUntrusted,
         ""},
        {"certificate from another authority",
         otherAuthority.url("/tls"),
         60,
         {},
         plat::kURLErrorServerCertificateUntrusted,
         ""},
        {"https to a server that speaks http",
         "https://127.0.0.1:" + std::to_string(server.port()) + "/",
         60,
         {},
         plat::kURLErrorSecureConnectionFailed,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the request's time-out in seconds: 60 for most rows, 1 where a
        // silence must end the exchange.
        URLRequest request(c.url, c.timeout);
        Recorder r = run(request);
        // Statuses must match exactly. An empty list means the failure came before any answer, as
        // for a refused connection or a rejected certificate.
        EXPECT_EQ(r.statuses, c.statuses);
        if (c.errorCode) {
            ASSERT_TRUE(r.error);
            EXPECT_FALSE(r.finished);
            // Every failure here belongs to the URL error domain.
            EXPECT_EQ(r.error->domain, plat::kURLErrorDomain);
            EXPECT_EQ(r.error->code, c.errorCode);
            const std::string& description = r.error->localizedDescription;
            const std::string words = plat::urlError(plat::URLErrorCode(c.errorCode)).localizedDescription;
            // A time-out has its own full sentence that names the server.
            if (c.errorCode == plat::kURLErrorTimedOut) {
                EXPECT_EQ(description, testnet::timedOutText(testnet::serverOf(c.url)));
            } else if (isAboutReachingTheServer(c.errorCode)) {
                // The words as they stand, then which server it was.
                EXPECT_TRUE(description.starts_with(words + " ")) << description;
                EXPECT_NE(description.find(" " + testnet::serverOf(c.url)), std::string::npos) << description;
            } else {
                EXPECT_EQ(description, words) << "a fault that is not about reaching the server";
            }
        } else {
            EXPECT_TRUE(r.finished);
            EXPECT_FALSE(r.error);
            EXPECT_EQ(r.body, c.body);
        }
    }
    // The handshake with an untrusted certificate fails before any request reaches the server.
    EXPECT_EQ(otherName.count("/tls") + otherAuthority.count("/tls"), 0u)
        << "nothing is sent to an untrusted server";
}

// A redirect never goes from https to http, and one that would take a login, key or the
// user's data to another scheme, host or port ends the exchange instead.
TEST_F(URLConnectionTest, CredentialsAndSecureRequestsFollowNoRedirectElsewhere) {
    TestServer tls(TestServer::Scheme::Https);
    TestServer otherTls(TestServer::Scheme::Https);
    // Every path the rows do not redirect answers "arrived" on all three servers. A followed
    // redirect therefore always ends well and is counted where it arrived.
    for (TestServer* peer : {&server, &tls, &otherTls})
        peer->answerOthers([](const testnet::Received&) { return Answer::text("arrived"); });
    // Registers the redirect on `from` and returns the address the row starts at; `to` may be a
    // full address or a path on the same server.
    const auto redirecting = [&](TestServer& from, const std::string& path, const std::string& to,
                                 int status) {
        from.answer(path, Answer::redirect(to, status));
        return from.url(path);
    };
    const auto withHeader = [](const std::string& name, const std::string& value) {
        // setValue takes the value first, then the header name.
        return [=](URLRequest& r) { r.setValue(value, name); };
    };
    const auto none = [](URLRequest&) {};
    struct Case {
        std::string name;
        std::string url;
        std::function<void(URLRequest&)> make;
        int errorCode; // 0: followed
        std::string arrivedAt;
    };
    // The rows pin down the rules. https to http is refused even with no credentials. A plain
    // request may change host or port. A request carrying a login, a key, a body or the caller's
    // secret mark may only be redirected to the same scheme, host and port, and another host name
    // on the same port counts as another server.
    const std::vector<Case> cases = {
        {"plain GET, https to http", redirecting(tls, "/1", server.url("/got1"), 307), none,
         plat::kURLErrorInsecureRedirect, "/got1"},
        {"plain GET, https to another https port", redirecting(tls, "/2", otherTls.url("/got2"), 302), none,
         0, "/got2"},
        {"plain GET, http to another host name",
         redirecting(server, "/3", server.urlOnHost("localhost", "/got3"), 302), none, 0, "/got3"},
        {"Basic header, to another https port", redirecting(tls, "/4", otherTls.url("/got4"), 307),
         [](URLRequest& r) { r.setBasicAuthorization("dXNlcjpwYXNz"); }, plat::kURLErrorRedirectToOtherServer,
         "/got4"},
        {"Basic header, on the same server", redirecting(tls, "/5", "/got5", 307),
         [](URLRequest& r) { r.setBasicAuthorization("dXNlcjpwYXNz"); }, 0, "/got5"},
        {"login form, to another host name on the same port",
         redirecting(tls, "/6", tls.urlOnHost("localhost", "/got6"), 307),
         [](URLRequest& r) {
             r.method = "POST";
             r.body = "Email=a%40b.example&Passwd=secret";
         },
         plat::kURLErrorRedirectToOtherServer, "/got6"},
        {"developer key header, 302 to another host name",
         redirecting(tls, "/7", otherTls.urlOnHost("localhost", "/got7"), 302),
         withHeader("X-GData-Key", "key=K"), plat::kURLErrorRedirectToOtherServer, "/got7"},
        {"session key in the query, to another port",
         redirecting(tls, "/8", otherTls.url("/got8"), 302) + "?method=x&session_key=S&sig=0a", none,
         plat::kURLErrorRedirectToOtherServer, "/got8"},
        {"Bearer header, 307 to http", redirecting(tls, "/9", server.url("/got9"), 307),
         withHeader("Authorization", "Bearer K"), plat::kURLErrorInsecureRedirect, "/got9"},
        {"upload over http, to another port", redirecting(server, "/10", otherTls.url("/got10"), 307),
         [](URLRequest& r) {
             r.method = "PUT";
             r.body = "video";
         },
         plat::kURLErrorRedirectToOtherServer, "/got10"},
        {"marked by its caller, to another port", redirecting(tls, "/11", otherTls.url("/got11"), 301),
         [](URLRequest& r) { r.carriesSecret = true; }, plat::kURLErrorRedirectToOtherServer, "/got11"},
        {"access token in the query, same server",
         redirecting(tls, "/12", "/got12?access_token=T", 302) + "?access_token=T", none, 0, "/got12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        URLRequest request(c.url);
        c.make(request);
        Recorder r = run(request);
        // Each row's target path is unique, so counts left by earlier rows cannot add in. The sum
        // covers whichever server the redirect pointed at.
        const size_t arrived =
            server.count(c.arrivedAt) + tls.count(c.arrivedAt) + otherTls.count(c.arrivedAt);
        if (c.errorCode) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, c.errorCode);
            EXPECT_NE(r.error->localizedDescription.find("stopped"), std::string::npos)
                << r.error->localizedDescription;
            // The redirect is stopped before it is reported, unlike the ftp redirect in the fault
            // test, whose 302 does appear.
            EXPECT_TRUE(r.statuses.empty()) << "the redirect itself is not reported as an answer";
            EXPECT_EQ(arrived, 0u) << "nothing reached the other server";
        } else {
            EXPECT_TRUE(r.finished);
            EXPECT_EQ(r.body, "arrived");
            EXPECT_EQ(arrived, 1u);
        }
        // The same on a worker thread's synchronous exchange.
        const auto result = URLConnection::sendSynchronousRequest(request);
        EXPECT_EQ(result.error ? int(result.error->code) : 0, c.errorCode);
    }
}

TEST_F(URLConnectionTest, SendsOnlyTheHeadersAndBodyAskedFor) {
    server.answer("/echo", Answer::text("ok"));
    URLRequest plain(server.url("/echo"));
    // Three runs in order, so received() holds the plain GET, the PUT and the multipart POST at
    // indices 0, 1 and 2.
    run(plain);
    URLRequest post(server.url("/echo"));
    post.method = "PUT";
    post.body = "{\"a\":1}";
    post.setValue("application/json", "Content-Type");
    post.setValue("FacebookConnect", "User-Agent");
    // Adds the "Basic " prefix, as the header check below shows.
    post.setBasicAuthorization("dXNlcjpwYXNz");
    run(post);
    URLRequest multipart(server.url("/echo"));
    multipart.method = "POST";
    multipart.setValue("multipart/form-data; boundary=B0undary", "Content-Type");
    multipart.body = "--B0undary\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                     "--B0undary\r\nContent-Disposition: form-data; name=\"video\"; filename=\"v.mp4\"\r\n"
                     "Content-Type: video/mp4\r\n\r\n\x01\x02mp4\r\n--B0undary--\r\n";
    run(multipart);

    const auto got = server.received();
    ASSERT_EQ(got.size(), 3u);
    // The test server splits the multipart body at the boundary, and the binary bytes of the file
    // part come through unchanged.
    ASSERT_EQ(got[2].parts.size(), 2u);
    EXPECT_EQ(got[2].parts[0].name, "a");
    EXPECT_EQ(got[2].parts[0].content, "1");
    EXPECT_EQ(got[2].parts[1].filename, "v.mp4");
    EXPECT_EQ(got[2].parts[1].contentType, "video/mp4");
    EXPECT_EQ(got[2].parts[1].content, "\x01\x02mp4");
    EXPECT_EQ(got[0].method, "GET");
    // A bare request sends none of these headers: no default Accept, content type, login, Expect
    // or cookie.
    for (const char* absent : {"Accept", "Content-Type", "Authorization", "Expect", "Cookie"})
        EXPECT_FALSE(got[0].header(absent)) << absent;
    EXPECT_EQ(got[1].method, "PUT");
    EXPECT_EQ(got[1].body, "{\"a\":1}");
    EXPECT_EQ(got[1].header("Content-Type"), "application/json");
    EXPECT_EQ(got[1].header("User-Agent"), "FacebookConnect");
    EXPECT_EQ(got[1].header("Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_FALSE(got[1].header("Accept"));
}

// A feed of many icons from one server: a few connections at a time, the rest waiting
// their turn, and every exchange ends.
TEST_F(URLConnectionTest, ExchangesWithOneServerShareAFewConnectionsAndQueueTheRest) {
    // The handler runs on the server's threads, so the mutex guards the count of handlers in
    // progress and its peak.
    std::mutex mutex;
    int open = 0, most = 0;
    server.answerOthers([&](const testnet::Received&) {
        {
            std::lock_guard lock(mutex);
            // `most` keeps the highest number of handlers inside at once.
            most = std::max(most, ++open);
        }
        std::this_thread::sleep_for(30ms); // long enough for the others to pile up
        std::lock_guard lock(mutex);
        --open;
        return Answer::text("icon");
    });
    // Forty requests to one server, all started before the loop runs.
    constexpr int kIcons = 40;
    std::vector<Recorder> recorders(kIcons);
    std::vector<std::shared_ptr<URLConnection>> connections;
    for (int i = 0; i < kIcons; ++i)
        connections.push_back(
            URLConnection::start(URLRequest(server.url("/icon" + std::to_string(i))), &recorders[size_t(i)]));
    loop.runFor(1.0);
    for (const Recorder& r : recorders)
        EXPECT_EQ(r.body, "icon");
    EXPECT_EQ(server.received().size(), size_t(kIcons));
    // The peak lies between two and six in flight at once: shared, but limited.
    EXPECT_LE(most, 6) << "connections open at once";
    EXPECT_GE(most, 2) << "still side by side";
}

// Answers may come compressed with the codings asked for; the caps count what they
// decode to, so a small bomb cannot grow into a large body.
TEST_F(URLConnectionTest, AsksForGzipOrDeflateAndCapsTheDecodedBody) {
    // 16 MiB of zeros compressed with gzip -9: small as sent, far larger once decoded.
    const std::string bomb = testenv::run("head -c 16777216 /dev/zero | gzip -9").output;
    const std::string gzipped = testenv::run("printf hello | gzip").output;
    // A zlib stream, the form the deflate coding carries.
    const std::string deflated =
        testenv::run("python3 -c \"import sys, zlib; sys.stdout.buffer.write(zlib.compress(b'hello'))\"")
            .output;
    ASSERT_GT(bomb.size(), 1000u);
    ASSERT_LT(bomb.size(), plat::kTextBodyLimit) << "small as sent";
    const auto coded = [](std::string body, const std::string& coding) {
        Answer answer = Answer::text(std::move(body));
        answer.headers = {{"Content-Encoding", coding}};
        return answer;
    };
    server.answer("/bomb", coded(bomb, "gzip"));
    server.answer("/gzip", coded(gzipped, "gzip"));
    server.answer("/deflate", coded(deflated, "deflate"));
    // Short bodies labelled with codings the request does not ask for; each exchange fails as a
    // bad server answer.
    server.answer("/zstd", coded("(\xb5/\xfd", "zstd"));
    server.answer("/br", coded("\x0b\x02\x80hello\x03", "br"));
    const struct {
        const char* path;
        int errorCode; // 0: finished
        std::string body;
    } cases[] = {
        {"/gzip", 0, "hello"},
        {"/deflate", 0, "hello"},
        {"/bomb", plat::kURLErrorDataLengthExceedsMaximum, ""},
        {"/zstd", plat::kURLErrorBadServerResponse, ""},
        {"/br", plat::kURLErrorBadServerResponse, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Recorder r = run(URLRequest(server.url(c.path)));
        if (c.errorCode) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, c.errorCode);
            // What reached the delegate before the failure stays within the text cap, counted in
            // decoded bytes.
            EXPECT_LE(r.body.size(), plat::kTextBodyLimit);
            // Only zeros or nothing: the delivered bytes are what the bomb decodes to, not its
            // compressed form.
            EXPECT_EQ(r.body.find_first_not_of('\0'), std::string::npos) << "decoded bytes only";
        } else {
            EXPECT_TRUE(r.finished);
            EXPECT_EQ(r.body, c.body);
        }
    }
    // Every request asks for exactly these two codings, whatever its path.
    for (const auto& got : server.received())
        EXPECT_EQ(got.header("Accept-Encoding"), "gzip, deflate");
}

TEST_F(URLConnectionTest, ReportsUploadProgressUpToTheWholeBody) {
    server.answer("/upload", Answer::text("stored"));
    URLRequest request(server.url("/upload"));
    request.method = "POST";
    // 3 << 20 is 3 MiB, 3145728 bytes.
    request.body.assign(3 << 20, 'v');
    Recorder r = run(request);
    ASSERT_TRUE(r.finished);
    ASSERT_FALSE(r.progress.empty());
    // Each report has sent more than the one before it, and the last one is the whole body out of
    // the whole body.
    for (size_t i = 1; i < r.progress.size(); ++i)
        EXPECT_GT(r.progress[i].first, r.progress[i - 1].first);
    EXPECT_EQ(r.progress.back(), std::make_pair(int64_t(3 << 20), int64_t(3 << 20)));
    // The server received all 3 MiB.
    EXPECT_EQ(server.received().at(0).body.size(), size_t(3 << 20));
}

// An upload's body moved into the connection is the one sent: no copy of a video on its
// way to the network.
TEST_F(URLConnectionTest, AMovedBodyIsSentFromItsOwnBytes) {
    server.answer("/upload", Answer::text("stored"));
    URLRequest request(server.url("/upload"));
    request.method = "POST";
    request.body.assign(1 << 20, 'v');
    // The address of the string's buffer before the move.
    const char* bytes = request.body.data();
    Recorder r;
    auto connection = URLConnection::start(std::move(request), &r);
    ASSERT_TRUE(connection);
    // Same address: the connection's request holds the moved buffer itself, not a copy of it.
    EXPECT_EQ(connection->originalRequest().body.data(), bytes);
    loop.runFor(1.0);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(server.received().at(0).body.size(), size_t(1) << 20);
}

TEST_F(URLConnectionTest, ACancelledExchangeSaysNothingMoreAndLetsTheClockMove) {
    server.answer("/stall", Answer::stallAfter("begun", 10s));
    Recorder r;
    auto connection = URLConnection::start(URLRequest(server.url("/stall")), &r);
    ASSERT_TRUE(connection);
    // Cancelled before the loop ever runs, so no callback has been delivered yet.
    connection->cancel();
    EXPECT_FALSE(connection->isRunning());
    EXPECT_EQ(URLConnection::runningCount(), 0);
    // Thirty virtual seconds pass freely despite the stalled server, taking the clock from 100 to
    // exactly 130, and the recorder hears nothing.
    loop.runFor(30.0);
    EXPECT_TRUE(r.log.empty());
    EXPECT_DOUBLE_EQ(loop.now(), 130.0);
}

TEST_F(URLConnectionTest, ASlowServerHoldsTheVirtualClockOnlyForTheLoopsPatience) {
    // The loop waits at most a second for outside work before moving its clock on.
    loop.loop().setExternalWorkPatience(1.0);
    server.answer("/slow", Answer::stallAfter("begun", 10s));
    bool timerFired = false;
    loop.loop().performAfterDelay(this, "timer", {}, 0.5, [&] { timerFired = true; });
    Recorder r;
    auto connection = URLConnection::start(URLRequest(server.url("/slow")), &r);
    ASSERT_TRUE(connection);
    // The server sends the start of its answer and then stalls for 10 s. The run still covers its
    // full second, ending at exactly 101.0, and fires the timer at 0.5.
    loop.runFor(1.0);
    EXPECT_TRUE(timerFired) << "the run froze while the server took its time";
    EXPECT_DOUBLE_EQ(loop.now(), 101.0);
    EXPECT_TRUE(connection->isRunning());
    // The start of the answer was delivered; the body is still on its way, so there is no finish
    // and no failure.
    EXPECT_EQ(r.log, std::vector<std::string>{"response 200"});
    // Cancelled so the stalled exchange does not outlive the test.
    connection->cancel();
}

// Once the clock has gone on without an exchange, a server that has said nothing fails
// as timed out when the request's time-out has passed on that clock, naming the server:
// at the same moment of the run every time. One that has begun its answer goes on.
TEST_F(URLConnectionTest, AServerThatNeverAnswersFailsAtItsTimeOutOnTheVirtualClock) {
    loop.loop().setExternalWorkPatience(0.5);
    testnet::SilentPort silent;
    server.answer("/slow", Answer::stallAfter("begun", 10s));
    Recorder unanswered, answering;
    const double start = loop.now();
    auto waiting = URLConnection::start(URLRequest(silent.url("/"), 30), &unanswered);
    auto slow = URLConnection::start(URLRequest(server.url("/slow"), 30), &answering);
    ASSERT_TRUE(waiting && slow);
    // Just short of the 30 s time-out: still waiting.
    loop.runFor(29.9);
    EXPECT_TRUE(waiting->isRunning());
    // The run goes 4.9 s past the time-out, yet the single message is stamped at exactly start +
    // 30, the moment the time-out ran out on the virtual clock.
    loop.runFor(5.0);
    ASSERT_TRUE(unanswered.error);
    EXPECT_EQ(unanswered.error->localizedDescription, testnet::timedOutText(silent.host()));
    EXPECT_EQ(unanswered.times, std::vector<double>{start + 30});
    EXPECT_FALSE(waiting->isRunning());
    EXPECT_TRUE(slow->isRunning()) << "a server that answered was cut off";
    EXPECT_FALSE(answering.error);
    slow->cancel();
}

TEST_F(URLConnectionTest, AnAddressThatIsNoURLMakesNoConnection) {
    Recorder r;
    // An address that does not parse gives no connection and, afterwards, no callback.
    EXPECT_FALSE(URLConnection::start(URLRequest("not a url at all"), &r));
    EXPECT_EQ(URLConnection::runningCount(), 0);
    loop.runFor(1.0);
    EXPECT_TRUE(r.log.empty());
}

// A failure to reach the server after a redirect names the server the exchange was
// redirected to, which failed, not the one the request's address names: to the user and
// in the log, asynchronously or not.
TEST_F(URLConnectionTest, AFailureAfterARedirectNamesTheServerItEndedAt) {
    testnet::RefusedPort refused;
    testnet::SilentPort silent;
    server.answer("/to-refused", Answer::redirect(refused.url("/moved")));
    server.answer("/to-silent", Answer::redirect(silent.url("/moved")));
    const struct {
        const char* path;
        std::string told; // the failure's description
    } cases[] = {
        {"/to-refused", testnet::unreachableText(refused.host())},
        {"/to-silent", testnet::timedOutText(silent.host())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A one-second time-out, so that the silent server's case ends quickly.
        const URLRequest request(server.url(c.path), 1);
        ::testing::internal::CaptureStderr();
        // Both exchanges run inside the capture, so the log check covers the asynchronous one and
        // the synchronous one.
        const Recorder r = run(request);
        const auto waited = URLConnection::sendSynchronousRequest(request);
        const std::string log = ::testing::internal::GetCapturedStderr();
        // The redirect is reported first, then the failure at the server it led to.
        EXPECT_EQ(r.statuses, std::vector<int>{302});
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->localizedDescription, c.told);
        ASSERT_TRUE(waited.error);
        EXPECT_EQ(waited.error->localizedDescription, c.told);
        // The first server's name appears nowhere in the log.
        EXPECT_EQ(log.find(testnet::serverOf(server.url("/"))), std::string::npos) << log;
    }
    // Each of the two paths was asked for twice, once per exchange: 2 × 2 = 4.
    EXPECT_EQ(server.count("/to-refused") + server.count("/to-silent"), 4u);
}

// Every exchange's wait can be cut short (tests of the flows, whose requests wait 60 s): a
// server that takes the connection and never answers, over http or https, then fails at
// once, asynchronously or not, its time-out naming the server. Lifted, a request's own
// time-out holds again.
TEST_F(URLConnectionTest, TheLongestTimeOutCutsEveryExchangesWaitForASilentServer) {
    testnet::SilentPort silent;
    // Caps every exchange's wait at one second, below the 60 s the requests ask for.
    URLConnection::setLongestTimeout(1.0);
    // Over http and over https, both to the same port that never answers.
    for (const std::string& url : {silent.url("/upload"), "https://" + silent.host() + "/upload"}) {
        SCOPED_TRACE(url);
        const Recorder r = run(URLRequest(url, 60));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, plat::kURLErrorTimedOut);
        EXPECT_EQ(r.error->localizedDescription, testnet::timedOutText(testnet::serverOf(url)));
        const auto waited = URLConnection::sendSynchronousRequest(URLRequest(url, 60));
        ASSERT_TRUE(waited.error);
        EXPECT_EQ(waited.error->localizedDescription, testnet::timedOutText(testnet::serverOf(url)));
    }
    // Zero lifts the cap.
    URLConnection::setLongestTimeout(0);
    Recorder r;
    auto connection = URLConnection::start(URLRequest(silent.url("/"), 60), &r);
    ASSERT_TRUE(connection);
    // With a patience of 1.5 s for a one-second run, the exchange is still running afterwards,
    // because its own 60 s apply again.
    loop.loop().setExternalWorkPatience(1.5);
    loop.runFor(1.0);
    EXPECT_TRUE(connection->isRunning()) << "the request's own 60 s";
    connection->cancel();
}

TEST_F(URLConnectionTest, ASynchronousFailureHasNoBody) {
    server.answer("/cut", Answer::closeMidBody("partial", 100));
    server.answer("/missing", Answer::text("no such page", 404));
    auto cut = URLConnection::sendSynchronousRequest(URLRequest(server.url("/cut")));
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(cut.error->code, plat::kURLErrorNetworkConnectionLost);
    // A failed synchronous request returns no body, not even the partial bytes sent before the
    // cut.
    EXPECT_FALSE(cut.body);
    auto missing = URLConnection::sendSynchronousRequest(URLRequest(server.url("/missing")));
    // A 404 is an answer, not a failure: both the status and the body come back.
    EXPECT_FALSE(missing.error);
    ASSERT_TRUE(missing.response);
    EXPECT_EQ(missing.response->statusCode, 404);
    EXPECT_EQ(missing.body, "no such page");
}

// ---- The shared cookie store ----

using testenv::readFile;

TEST_F(URLConnectionTest, LastingCookiesSurviveARestartInAPrivateFileAndSessionOnesDoNot) {
    Answer login = Answer::text("welcome");
    // One cookie with no lifetime, which lasts only for the session, and one kept for a day by
    // Max-Age.
    login.headers = {{"Set-Cookie", "session=s1; Path=/"}, {"Set-Cookie", "kept=k1; Path=/; Max-Age=86400"}};
    server.answer("/login", login);
    server.answer("/page", Answer::text("page"));
    // The next request to the same server carries both cookies.
    run(URLRequest(server.url("/login")));
    run(URLRequest(server.url("/page")));
    // The Cookie header of the i-th request the server received, or empty when none was sent.
    const auto cookieOf = [&](size_t i) { return server.received().at(i).header("Cookie").value_or(""); };
    EXPECT_NE(cookieOf(1).find("session=s1"), std::string::npos);
    EXPECT_NE(cookieOf(1).find("kept=k1"), std::string::npos);

    // The file is written readable and writable by its owner only; the mask keeps just the
    // permission bits.
    struct stat info {};
    ASSERT_EQ(::stat(scope.cookieFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string file = readFile(scope.cookieFile());
    EXPECT_NE(file.find("kept\tk1"), std::string::npos);
    // The session cookie is never written to the file.
    EXPECT_EQ(file.find("session"), std::string::npos);

    plat::HTTPCookieStorage::shared().close(); // the program ends
    plat::HTTPCookieStorage::shared().open(scope.cookieFile());
    run(URLRequest(server.url("/page")));
    // After the restart only the lasting cookie is sent, with nothing else in the header.
    EXPECT_EQ(cookieOf(2), "kept=k1");

    URLRequest without(server.url("/page"));
    // Opting out sends no Cookie header at all, even though a cookie is stored for this server.
    without.shouldHandleCookies = false;
    run(without);
    EXPECT_FALSE(server.received().at(3).header("Cookie"));
}

TEST_F(URLConnectionTest, DeletingADomainRemovesItAndItsSubdomainsOnly) {
    // Five valid lines, one of them HttpOnly, and one line that is no cookie.
    const std::string stored = "# Netscape HTTP Cookie File\n"
                               ".example.com\tTRUE\t/\tFALSE\t4102444800\tdomain\t1\n"
                               "www.example.com\tFALSE\t/\tFALSE\t4102444800\thost\t2\n"
                               "#HttpOnly_login.example.com\tFALSE\t/\tTRUE\t4102444800\tsecret\t3\n"
                               "notexample.com\tFALSE\t/\tFALSE\t4102444800\tneighbour\t4\n"
                               "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tlocal\t5\n"
                               "garbage line\n";
    // The file is widened to 0644 right after writing, so that opening it shows the narrowing to
    // 0600.
    plat::writeFileAtomically(scope.cookieFile(), stored);
    ::chmod(scope.cookieFile().c_str(), 0644);
    auto& storage = plat::HTTPCookieStorage::shared();
    storage.close();
    storage.open(scope.cookieFile());
    struct stat info {};
    ASSERT_EQ(::stat(scope.cookieFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a file others could read is narrowed";
    // The line that is no cookie is skipped; the other five are read.
    EXPECT_EQ(storage.cookies().size(), 5u);

    // Removes example.com and everything below it, including login.example.com's HttpOnly cookie.
    // It keeps notexample.com, which only shares the suffix.
    storage.deleteCookies("example.com");
    std::vector<std::string> names;
    for (const auto& cookie : storage.cookies())
        names.push_back(cookie.name);
    // Sorted, since the store's order is not relied on.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"local", "neighbour"}));
    const std::string file = readFile(scope.cookieFile());
    // This text matches the ".example.com" line, so its absence shows the file was rewritten
    // without it.
    EXPECT_EQ(file.find("example.com\tTRUE"), std::string::npos);
    EXPECT_NE(file.find("neighbour"), std::string::npos);

    server.answer("/page", Answer::text("page"));
    run(URLRequest(server.url("/page")));
    EXPECT_EQ(server.received().at(0).header("Cookie"), "local=5");
    // Empties the store and its file alike.
    storage.deleteAllCookies();
    EXPECT_TRUE(storage.cookies().empty());
    EXPECT_EQ(readFile(scope.cookieFile()).find("local"), std::string::npos);
}

} // namespace
