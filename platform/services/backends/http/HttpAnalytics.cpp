/*
 * Posts analytics events over HTTP from a worker thread. HttpService owns a queue guarded by one
 * mutex and a worker that waits on a condition variable, moves up to batchSize queued events into
 * a batch and posts it with the lock released. send only appends and notifies; the destructor sets
 * stopping_, wakes the worker and joins it, so the final sending round finishes before destruction
 * does. openHttpService starts a worker only once httpEndpointProblem accepts the address.
 */
#include "platform/services/backends/http/HttpAnalytics.h"

#include "platform/foundation/JSON.h"
#include "platform/net/URLConnection.h"
#include "platform/services/backends/jsonlines/JsonLinesAnalytics.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::analytics_backends {

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::chrono::duration<double> seconds(double s) {
    return std::chrono::duration<double>(s);
}

class HttpService final : public AnalyticsBackend {
  public:
    explicit HttpService(HttpAnalyticsOptions options) : options_(std::move(options)) {
        // With a batch size of 0 no event would ever move into a batch and the worker would spin
        // on a non-empty queue.
        options_.batchSize = std::max<size_t>(options_.batchSize, 1);
        // worker_ is the last member, so the mutex, queue and flag exist before the thread runs.
        worker_ = std::thread([this] { run(); });
    }

    ~HttpService() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    void send(const AnalyticsEvent& event) override {
        {
            std::lock_guard lock(mutex_);
            // A full queue drops the new event without notice.
            if (queue_.size() >= options_.queueLimit) return;
            queue_.push_back(event);
        }
        changed_.notify_all();
    }

  private:
    enum class Outcome { Sent, Retry, Drop };

    void run() {
        std::vector<AnalyticsEvent> batch; // kept until it is sent or dropped
        double retryDelay = options_.firstRetryDelay;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || !batch.empty(); });
            // Only a fresh batch lingers: with batchSize 50 and linger 1.0, a lone event is posted
            // about a second later unless 49 more arrive first; a batch being retried skips this
            // wait.
            if (batch.empty() && !stopping_)
                changed_.wait_for(lock, seconds(options_.linger),
                                  [&] { return stopping_ || queue_.size() >= options_.batchSize; });
            // A retried batch is topped up here with newer events, still up to batchSize.
            while (batch.size() < options_.batchSize && !queue_.empty()) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            if (batch.empty()) {
                if (stopping_) return;
                continue;
            }
            // Read before unlocking: a stop that comes during the post is seen on the next round,
            // which makes the final attempt.
            const bool last = stopping_;
            lock.unlock();
            const Outcome outcome = post(batch);
            lock.lock();
            if (outcome == Outcome::Retry && !last) {
                // The wait ends early on a stop; delays run 2, 4, 8, 16, 32, then 60 seconds with
                // the default options.
                changed_.wait_for(lock, seconds(retryDelay), [&] { return stopping_; });
                retryDelay = std::min(retryDelay * 2, options_.longestRetryDelay);
                continue;
            }
            batch.clear();
            retryDelay = options_.firstRetryDelay;
            // On the last round a sent batch lets the loop go on draining the queue; any failure
            // ends it.
            if (last && outcome != Outcome::Sent) {
                queue_.clear(); // ending, and the service does not take them
                return;
            }
        }
    }

    Outcome post(const std::vector<AnalyticsEvent>& batch) const {
        std::string body = "{\"account\":" + jsonQuoted(options_.account) + ",\"events\":[";
        for (size_t i = 0; i < batch.size(); ++i)
            body += (i ? "," : "") + jsonLine(batch[i]);
        body += "]}";

        URLRequest request(options_.endpoint, options_.timeout);
        request.method = "POST";
        request.maximumDuration = options_.longestExchange;
        request.shouldHandleCookies = false;
        request.maximumBodyBytes = size_t(64) << 10; // the answer is not read
        request.setValue("application/json", "Content-Type");
        request.setValue("Bearer " + options_.key, "Authorization");
        request.body = std::move(body);

        const URLConnection::Result result = URLConnection::sendSynchronousRequest(request);
        // A bad or unsupported address fails the same way every time, so it is dropped; other
        // network errors are retried.
        if (result.error)
            return result.error->code == kURLErrorBadURL || result.error->code == kURLErrorUnsupportedURL
                       ? Outcome::Drop
                       : Outcome::Retry;
        // No response counts as status 0 and is retried.
        const int status = result.response ? result.response->statusCode : 0;
        if (status >= 200 && status < 300) return Outcome::Sent;
        if (status == 408 || status == 429 || status >= 500 || status == 0) return Outcome::Retry;
        return Outcome::Drop;
    }

    HttpAnalyticsOptions options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<AnalyticsEvent> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace

std::string httpEndpointProblem(const std::string& endpoint) {
    // Lowered for comparing scheme and host; white space is checked on the original.
    const std::string lower = lowerCase(endpoint);
    const bool secure = lower.rfind("https://", 0) == 0;
    if (!secure && lower.rfind("http://", 0) != 0)
        return "the analytics endpoint is not an http or https address";
    const size_t start = secure ? 8 : 7;
    const std::string authority = lower.substr(start, lower.find_first_of("/?#", start) - start);
    if (authority.find('@') != std::string::npos)
        return "the analytics endpoint carries a user name; the key goes in a header";
    if (endpoint.find_first_of(" \t\r\n") != std::string::npos)
        return "the analytics endpoint holds white space";
    std::string host = authority;
    // "[::1]:8080" keeps "[::1]" with its brackets, so the address's colons are not taken for a
    // port separator; "localhost:9000" gives "localhost".
    if (host.rfind('[', 0) == 0)
        host = host.substr(0, host.find(']') + 1);
    else
        host = host.substr(0, host.find(':'));
    if (host.empty()) return "the analytics endpoint names no host";
    if (!secure && host != "127.0.0.1" && host != "[::1]" && host != "localhost")
        return "the analytics endpoint must be https: the key goes with every request";
    return "";
}

std::unique_ptr<AnalyticsBackend> openHttpService(const HttpAnalyticsOptions& options, std::string& error) {
    error = httpEndpointProblem(options.endpoint);
    if (!error.empty()) return nullptr;
    return std::make_unique<HttpService>(options);
}

} // namespace plat::analytics_backends
