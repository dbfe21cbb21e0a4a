#pragma once
// The URL connection: asynchronous HTTP exchanges whose events reach the main run loop,
// and a synchronous fetch for worker threads.
//
// Gives: an exchange that starts at once and tells its delegate, on the run loop that
// was the main one when it started, of each answer's header (redirects and later answers
// start the body again), body bytes, upload progress, then exactly one of finished or
// failed; cancel, after which the delegate hears nothing; the shared cookie store; the
// safe settings of backends/curl (http and https only, certificates verified, at most 5
// redirects, time-outs, body caps); the error of a server that could not be reached, kept
// silent, broke off or showed an untrusted certificate names its host and port. In real
// mode the events come from the backend's worker thread; a virtual run loop does not
// advance its clock while an exchange runs, so the events of a headless run arrive at the
// same virtual times on every run. Once an exchange has held that clock past the loop's
// patience and the clock goes on, a server that has still sent nothing (no answer, no
// upload progress) fails as timed out when the request's time-out has passed on that
// clock: at the same moment of the run every time, rather than after the real time-out.
// Leaves out: caching, authentication challenges (Basic credentials go in as a header),
// run-loop modes, scheduling on other threads' run loops, streams, the delegate's say
// over redirects.
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

class RunLoop;
class URLConnection;

// Informal delegate: every message defaults to doing nothing. Main thread.
class URLConnectionDelegate {
  public:
    virtual ~URLConnectionDelegate() = default;
    virtual void connectionDidReceiveResponse(URLConnection&, const URLResponse&) {}
    virtual void connectionDidReceiveData(URLConnection&, std::string_view) {}
    virtual void connectionDidSendBodyData(URLConnection&, int64_t /*totalBytesWritten*/,
                                           int64_t /*totalBytesExpected*/) {}
    virtual void connectionDidFinishLoading(URLConnection&) {}
    virtual void connectionDidFail(URLConnection&, const NetError&) {}
};

class URLConnection {
  public:
    // Main thread. Starts the exchange; nothing (and no message) when the request's
    // address is not a URL at all. The delegate is not owned and must outlive the
    // exchange or cancel it. The connection stays alive until its last message. A request
    // moved in is not copied again on its way to the network (an upload's body).
    static std::shared_ptr<URLConnection> start(URLRequest request, URLConnectionDelegate* delegate);

    // Main thread. Stops a running exchange; the delegate hears nothing more.
    void cancel();
    bool isRunning() const { return running_; }
    const URLRequest& originalRequest() const { return *request_; }

    // Any thread: the result of an exchange run on the calling thread (blocking it).
    struct Result {
        std::optional<URLResponse> response; // the last answer's header, if any came
        std::optional<std::string> body;     // the last answer's body; empty on failure
        std::optional<NetError> error;
    };
    static Result sendSynchronousRequest(const URLRequest& request);

    // Exchanges started and not yet ended or cancelled (main thread).
    static int runningCount();
    // Cancels every running exchange (tests, before their run loop goes away).
    static void cancelAll();

    // The certificate authorities trusted from now on: a PEM file; "" goes back to the
    // setting "net.ca_file", and without it to the system's store.
    static void setCertificateAuthorityFile(const std::string& path);
    // The PEM file trusted now (as above); "" for the system's store. Any thread.
    static std::string certificateAuthorityFile();
    // Every exchange started from now on (a mail's too) waits at most `seconds` without a
    // byte moving, whatever its request says (tests: a server that never answers fails at
    // once); 0 goes back to each request's own time-out. Any thread.
    static void setLongestTimeout(double seconds);

    ~URLConnection();
    class Sink;

  private:
    URLConnection(std::shared_ptr<const URLRequest> request, URLConnectionDelegate* delegate);
    void deliverEnd();
    // A virtual loop's time-out: ends the exchange as one whose server never answered.
    void failUnanswered();

    std::shared_ptr<const URLRequest> request_; // shared with the backend while it runs
    URLConnectionDelegate* delegate_;
    RunLoop* loop_ = nullptr;
    std::shared_ptr<Sink> sink_;
    bool running_ = false;
    bool heardFrom_ = false; // a report of the exchange has reached the loop
};

} // namespace plat
