/*
 * Runs HTTP exchanges through the curl backend, either asynchronously with delegate calls on the
 * main run loop or synchronously into a Result. start() builds a Sink holding a shared_ptr to the
 * connection, which keeps the connection alive while the backend reports; Sink::post wraps each
 * report in a closure for the loop, which is skipped once the connection stops running. deliverEnd
 * takes a running exchange off the running list and ends its loop work; it is reached from onDone,
 * cancel, failUnanswered or a failed start. Exchanges that handle cookies open the cookie store
 * before and save it after.
 */
#include "platform/net/URLConnection.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/backends/curl/CurlEngine.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace plat {

namespace {

std::mutex gCAMutex;
// Written by setCertificateAuthorityFile and read by certificateAuthorityFile, from any thread,
// under gCAMutex.
std::string gCAFileHook;

void applyCertificateAuthorityFile() {
    curl::setCertificateAuthorityFile(URLConnection::certificateAuthorityFile());
}

// The delayed call that ends an exchange on a virtual loop's time-out.
constexpr const char* kUnansweredCall = "failUnanswered";

std::vector<URLConnection*>& running() {
    static std::vector<URLConnection*> connections; // main thread only
    return connections;
}

} // namespace

// Carries the backend's reports to the run loop the exchange started on. The link to the
// connection is cut at the end or by cancel, after which reports are dropped here.
class URLConnection::Sink final : public curl::ExchangeSink {
  public:
    Sink(std::shared_ptr<URLConnection> connection, RunLoop& loop, bool cookies)
        : connection_(std::move(connection)), loop_(loop), cookies_(cookies) {}

    void onResponse(const URLResponse& response) override {
        post([response](URLConnection& c) {
            if (c.delegate_) c.delegate_->connectionDidReceiveResponse(c, response);
        });
    }
    void onData(std::string_view bytes) override {
        post([data = std::string(bytes)](URLConnection& c) {
            if (c.delegate_) c.delegate_->connectionDidReceiveData(c, data);
        });
    }
    void onUploadProgress(int64_t sent, int64_t total) override {
        post([sent, total](URLConnection& c) {
            if (c.delegate_) c.delegate_->connectionDidSendBodyData(c, sent, total);
        });
    }
    void onDone(const std::optional<NetError>& error) override {
        // Saved on the thread that reports the end, before the end is posted, so the file is
        // written even if the loop never runs that event.
        if (cookies_) HTTPCookieStorage::shared().save();
        post([error](URLConnection& c) {
            c.deliverEnd();
            if (!c.delegate_) return;
            if (error)
                c.delegate_->connectionDidFail(c, *error);
            else
                c.delegate_->connectionDidFinishLoading(c);
        });
        // Cut after posting, so the last event is already queued; later reports find no connection
        // and are dropped.
        cut();
    }

    // Drops the link; returns it so that the caller decides when it goes.
    std::shared_ptr<URLConnection> cut() {
        std::lock_guard lock(mutex_);
        // The link is moved out under the lock but released by the caller after it, so the
        // connection, whose sink_ may hold the last reference to this Sink, is never destroyed
        // while mutex_ is held.
        return std::move(connection_);
    }

  private:
    void post(std::function<void(URLConnection&)> event) {
        std::lock_guard lock(mutex_);
        if (!connection_) return;
        loop_.post([c = connection_, event = std::move(event)] {
            // Events queued before a cancel or an end are skipped; heardFrom_ stops the virtual
            // time-out from failing an exchange that has answered.
            if (!c->running_) return;
            c->heardFrom_ = true;
            event(*c);
        });
    }

    std::mutex mutex_;
    std::shared_ptr<URLConnection> connection_;
    RunLoop& loop_;
    const bool cookies_;
};

URLConnection::URLConnection(std::shared_ptr<const URLRequest> request, URLConnectionDelegate* delegate)
    : request_(std::move(request)), delegate_(delegate) {}

URLConnection::~URLConnection() = default;

std::shared_ptr<URLConnection> URLConnection::start(URLRequest given, URLConnectionDelegate* delegate) {
    auto request = std::make_shared<const URLRequest>(std::move(given));
    // Opened before the exchange starts, so the backend already holds the file's cookies.
    if (request->shouldHandleCookies) HTTPCookieStorage::shared().open();
    applyCertificateAuthorityFile();
    auto connection = std::shared_ptr<URLConnection>(new URLConnection(request, delegate));
    RunLoop& loop = RunLoop::main();
    // The connection and its Sink hold each other; cut() breaks the cycle at the end.
    connection->sink_ = std::make_shared<Sink>(connection, loop, request->shouldHandleCookies);
    connection->running_ = true;
    connection->loop_ = &loop;
    // Paired with endExternalWork in deliverEnd; running_ is already true, so deliverEnd after a
    // failed start undoes this and the push below.
    loop.beginExternalWork();
    running().push_back(connection.get());
    // Worked out before request is moved into the exchange.
    const double timeout = curl::cappedWait(request->timeoutInterval);
    if (!curl::startExchange(std::move(request), connection->sink_)) {
        // On a failed start no delegate method is called; the caller gets only nullptr.
        connection->deliverEnd();
        connection->sink_->cut();
        return nullptr;
    }
    // The clock of a virtual loop stands still while the exchange holds it, so this
    // comes only once the loop has gone on without the exchange.
    if (loop.mode() == RunLoop::Mode::Virtual) {
        std::weak_ptr<URLConnection> weak = connection;
        // A weak pointer, so a pending time-out does not keep a finished connection alive.
        loop.performAfterDelay(connection.get(), kUnansweredCall, {}, timeout, [weak] {
            if (std::shared_ptr<URLConnection> c = weak.lock(); c && c->running_ && !c->heardFrom_)
                c->failUnanswered();
        });
    }
    return connection;
}

void URLConnection::failUnanswered() {
    // keep holds the connection alive through deliverEnd and the delegate's call, even when the
    // Sink held the last reference.
    std::shared_ptr<URLConnection> keep = sink_->cut(); // released when this returns
    curl::cancelExchange(sink_.get());
    deliverEnd();
    if (delegate_)
        delegate_->connectionDidFail(
            *this, namingServer(urlError(kURLErrorTimedOut), curl::serverOf(request_->url)));
}

void URLConnection::deliverEnd() {
    if (!running_) return;
    running_ = false;
    std::erase(running(), this);
    // Drops the pending virtual time-out, so it cannot fire after the end.
    loop_->cancelPreviousPerformRequests(this, kUnansweredCall, {});
    loop_->endExternalWork();
}

void URLConnection::cancel() {
    if (!running_) return;
    std::shared_ptr<URLConnection> keep = sink_->cut(); // released when cancel returns
    curl::cancelExchange(sink_.get());
    deliverEnd();
}

int URLConnection::runningCount() {
    return int(running().size());
}

void URLConnection::cancelAll() {
    // A copy, since each cancel erases its connection from running() during the loop.
    std::vector<URLConnection*> all = running();
    for (URLConnection* connection : all)
        connection->cancel();
}

void URLConnection::setCertificateAuthorityFile(const std::string& path) {
    std::lock_guard lock(gCAMutex);
    gCAFileHook = path;
}

void URLConnection::setLongestTimeout(double seconds) {
    curl::setLongestTimeout(seconds);
}

// The hook wins; else the deployment's setting; else the system's store.
std::string URLConnection::certificateAuthorityFile() {
    std::string path;
    {
        std::lock_guard lock(gCAMutex);
        path = gCAFileHook;
    }
    if (path.empty()) path = Settings::shared().string("net.ca_file").value_or("");
    return path;
}

namespace {
class CollectingSink final : public curl::ExchangeSink {
  public:
    explicit CollectingSink(URLConnection::Result& result) : result_(result) {}
    void onResponse(const URLResponse& response) override {
        result_.response = response;
        // Each response starts a new, empty body, so bytes of an earlier response are not kept
        // with a later one.
        result_.body = std::string();
    }
    void onData(std::string_view bytes) override {
        if (!result_.body) result_.body = std::string();
        result_.body->append(bytes);
    }
    void onUploadProgress(int64_t, int64_t) override {}
    void onDone(const std::optional<NetError>& error) override {
        result_.error = error;
        // On error the body is reset to none, even if bytes had arrived.
        if (error) result_.body.reset();
    }

  private:
    URLConnection::Result& result_;
};
} // namespace

URLConnection::Result URLConnection::sendSynchronousRequest(const URLRequest& request) {
    if (request.shouldHandleCookies) HTTPCookieStorage::shared().open();
    applyCertificateAuthorityFile();
    Result result;
    CollectingSink sink(result);
    if (!curl::performExchange(request, sink)) {
        // A false return from performExchange is reported as a bad URL.
        result.error = urlError(kURLErrorBadURL);
        return result;
    }
    // Saved whether or not the exchange failed, since cookies may have arrived before the error.
    if (request.shouldHandleCookies) HTTPCookieStorage::shared().save();
    return result;
}

} // namespace plat
