#include "platform/net/backends/curl/CurlEngine.h"

#include "platform/foundation/RunLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace plat::curl {

namespace {

constexpr long kMaximumRedirects = 5;
// The codings asked for and decoded; the body caps count decoded bytes. Others (br, zstd)
// are refused rather than decoded, so that only zlib's decoder meets a server's bytes.
constexpr const char* kAcceptedEncodings = "gzip, deflate";
// Connections open at once, to one host and in all: further exchanges wait their turn
// instead of overrunning a server's listen queue (a feed of 200 icons).
constexpr long kConnectionsPerHost = 6;
constexpr long kConnectionsInAll = 24;
constexpr const char* kAllowedProtocols = "http,https";

std::mutex gCAFileMutex;
std::string gCAFile;
std::atomic<double> gLongestTimeout{0.0}; // 0: each request's own

// The cookie share, with one lock per kind of shared data.
class Share {
  public:
    Share() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Share::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ~Share() { curl_share_cleanup(share_); }
    CURLSH* handle() const { return share_; }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)->mutexes_[index(data)].unlock();
    }
    static size_t index(curl_lock_data data) { return std::min<size_t>(size_t(data), kKinds - 1); }
    static constexpr size_t kKinds = CURL_LOCK_DATA_LAST + 1;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, kKinds> mutexes_;
};

Share& share() {
    static Share instance;
    return instance;
}

// An address's scheme, host and port (the default port filled in), lower case.
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
    share(); // libcurl's global set-up comes first
    CURLU* parsed = curl_url();
    if (!parsed) return std::nullopt;
    std::optional<Origin> origin;
    // Read twice: the host as written ("%36") and as libcurl goes there ("0.0.0.6").
    char* normal = nullptr;
    const bool read =
        curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_URL, &normal, 0) == CURLUE_OK &&
        curl_url_set(parsed, CURLUPART_URL, normal, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    curl_free(normal);
    if (read) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
            origin = Origin{scheme, host, port ? port : ""};
            for (std::string* part : {&origin->scheme, &origin->host})
                std::transform(part->begin(), part->end(), part->begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return origin;
}

// `location` made absolute against `from` as libcurl does when it follows it.
std::optional<std::string> redirectTarget(const std::string& from, const char* location) {
    share();
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<std::string> target;
    char* text = nullptr;
    if (curl_url_set(url, CURLUPART_URL, from.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location, CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text)
        target = text;
    curl_free(text);
    curl_url_cleanup(url);
    return target;
}

// Whether every coding of a Content-Encoding field is one that was asked for.
bool isAccepted(std::string_view codings) {
    while (!codings.empty()) {
        std::string_view coding = codings.substr(0, codings.find(','));
        codings.remove_prefix(std::min(codings.size(), coding.size() + 1));
        while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
            coding.remove_prefix(1);
        while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
            coding.remove_suffix(1);
        std::string lower(coding);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (!lower.empty() && lower != "gzip" && lower != "x-gzip" && lower != "deflate" &&
            lower != "identity")
            return false;
    }
    return true;
}

// One exchange's easy handle and what its callbacks need.
struct Exchange {
    explicit Exchange(const URLRequest& r) : request(r) {}
    const URLRequest& request;                     // read in place, body and all
    std::shared_ptr<const URLRequest> keptRequest; // asynchronous exchanges own their request
    ExchangeSink* sink = nullptr;
    std::shared_ptr<ExchangeSink> keptSink; // asynchronous exchanges own their sink
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool inHeader = false;
    size_t bodyBytes = 0;
    size_t bodyLimit = kTextBodyLimit;
    bool tooLarge = false;
    std::optional<NetError> refusal; // a redirect not followed
    curl_off_t lastSent = -1;
    // When a byte last moved either way; unset until the transfer is under way (an
    // exchange waiting for a free connection is not idle).
    std::optional<std::chrono::steady_clock::time_point> lastMoved;
    curl_off_t lastDown = 0, lastUp = 0;
    bool idleTooLong = false;
    double idleSeconds = 60.0; // set when the exchange is prepared
    char errorText[CURL_ERROR_SIZE] = {};

    ~Exchange() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    // Ends the header block of one answer: everything but 1xx answers is reported. False
    // stops the exchange: a redirect that must not be followed.
    bool headerEnded() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200) return true;
        URLResponse response;
        response.statusCode = int(status);
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) response.url = url;
        if (request.followRedirects && status >= 300 && status < 400) {
            curl_header* location = nullptr;
            if (curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
                // libcurl goes on by itself once this answer has ended: look first.
                const std::optional<std::string> next = redirectTarget(response.url, location->value);
                refusal = redirectRefusal(request, response.url, next.value_or(""));
                if (refusal) return false;
            }
        }
        for (curl_header* h = nullptr; (h = curl_easy_nextheader(easy, CURLH_HEADER, -1, h));)
            response.headers.add(h->name, h->value);
        if (const std::string* coding = response.headers.find("Content-Encoding");
            coding && !isAccepted(*coding)) {
            refusal = urlError(kURLErrorBadServerResponse);
            return false;
        }
        bodyBytes = 0;
        bodyLimit = request.maximumBodyBytes.value_or(
            response.mimeType().starts_with("image/") ? kImageBodyLimit : kTextBodyLimit);
        sink->onResponse(response);
        return true;
    }

    static size_t onHeader(char* data, size_t, size_t length, void* self) {
        auto& x = *static_cast<Exchange*>(self);
        x.lastMoved = std::chrono::steady_clock::now();
        std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            x.inHeader = true;
        } else if (x.inHeader && (line == "\r\n" || line == "\n")) {
            x.inHeader = false;
            if (!x.headerEnded()) return 0;
        }
        return length;
    }

    static size_t onBody(char* data, size_t, size_t length, void* self) {
        auto& x = *static_cast<Exchange*>(self);
        if (length > x.bodyLimit - std::min(x.bodyLimit, x.bodyBytes)) {
            x.tooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        x.bodyBytes += length;
        x.lastMoved = std::chrono::steady_clock::now();
        x.sink->onData(std::string_view(data, length));
        return length;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
        auto& x = *static_cast<Exchange*>(self);
        // The request's interval is how long the exchange may go without moving a byte.
        const auto now = std::chrono::steady_clock::now();
        if (!x.lastMoved || downNow != x.lastDown || upNow != x.lastUp) {
            x.lastMoved = now;
            x.lastDown = downNow;
            x.lastUp = upNow;
        } else if (now - *x.lastMoved > std::chrono::duration<double>(x.idleLimit())) {
            x.idleTooLong = true;
            return 1;
        }
        if (upTotal > 0 && upNow != x.lastSent) {
            x.lastSent = upNow;
            x.sink->onUploadProgress(int64_t(upNow), int64_t(upTotal));
        }
        return 0;
    }

    double idleLimit() const { return idleSeconds; }

    // The address the exchange was at when it ended (a redirect's target, say).
    std::string currentURL() const {
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) return url;
        return request.url;
    }

    void finish(CURLcode code) {
        if (code == CURLE_OK) return sink->onDone(std::nullopt);
        NetError error = refusal       ? *refusal
                         : idleTooLong ? urlError(kURLErrorTimedOut)
                         : tooLarge    ? urlError(kURLErrorDataLengthExceedsMaximum)
                                       : errorFor(code);
        // A failure to reach the server names it: the one the exchange was with when it
        // failed, which after a redirect is not the one the request's address (and so
        // its setting) names. Nothing else the user sees says which server it was.
        const std::string server = serverOf(currentURL());
        error = namingServer(std::move(error), server);
        // What libcurl says stays out of the user's sight: it goes to the log (shown with
        // --verbose), naming the same server but not the address's path or query.
        const char* named = server.empty() ? "(no address)" : server.c_str();
        if (refusal)
            std::fprintf(stderr, "jibberloo: exchange with %s failed: %s\n", named,
                         error.localizedDescription.c_str());
        else
            std::fprintf(stderr, "jibberloo: exchange with %s failed: %s (libcurl: %s%s%s)\n", named,
                         error.localizedDescription.c_str(), curl_easy_strerror(code),
                         errorText[0] ? "; " : "", errorText);
        sink->onDone(error);
    }

    // The safe settings shared by every exchange. False when the address is no URL.
    bool prepare() {
        share(); // libcurl's global set-up comes first
        CURLU* parsed = curl_url();
        const bool isURL =
            curl_url_set(parsed, CURLUPART_URL, request.url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
        curl_url_cleanup(parsed);
        if (!isURL) return false;
        easy = curl_easy_init();
        if (!easy) return false;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
        // Never from https to http: checked at each redirect, and libcurl told as well.
        const std::optional<Origin> origin = originOf(request.url);
        const bool secure = origin && origin->scheme == "https";
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : kAllowedProtocols);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (std::string ca = certificateAuthorityFile(); !ca.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
        idleSeconds = std::clamp(cappedWait(request.timeoutInterval), 0.001, 86400.0);
        const double interval = idleLimit();
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::ceil(interval * 1000)));
        const double overall = std::clamp(request.maximumDuration, interval, 86400.0);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(std::ceil(overall * 1000)));
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, kAcceptedEncodings);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (request.shouldHandleCookies) {
            curl_easy_setopt(easy, CURLOPT_SHARE, share().handle());
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine on, no file
        }

        const std::string& method = request.method;
        // A method that carries a body says its length even when it is empty: a server may
        // otherwise wait for a body until its time-out.
        if (!request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        for (const auto& [name, value] : request.headers.fields())
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        // "Name:" tells libcurl to leave out a header it would add by itself.
        if (!request.headers.contains("Accept")) headers = curl_slist_append(headers, "Accept:");
        if (!request.headers.contains("Content-Type")) headers = curl_slist_append(headers, "Content-Type:");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        return true;
    }
};

// The worker thread and its multi handle.
class Worker {
  public:
    Worker() {
        RunLoop::main(); // made first, so it outlives the worker at exit
        share();
        multi_ = curl_multi_init();
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
        curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, kConnectionsInAll);
        thread_ = std::thread([this] { run(); });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
    }

    void start(std::unique_ptr<Exchange> exchange) {
        {
            std::lock_guard lock(mutex_);
            starting_.push_back(std::move(exchange));
        }
        curl_multi_wakeup(multi_);
    }

    void cancel(const ExchangeSink* sink) {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(starting_, [&](const auto& x) { return x->sink == sink; });
            cancelling_.push_back(sink);
        }
        curl_multi_wakeup(multi_);
    }

  private:
    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Exchange>> starting;
            std::vector<const ExchangeSink*> cancelling;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                starting.swap(starting_);
                cancelling.swap(cancelling_);
            }
            // Cancellations first: each names an exchange started before it, and a sink
            // freed after its cancel may come back at the same address for a new exchange
            // that is starting in this very turn.
            for (const ExchangeSink* sink : cancelling)
                std::erase_if(running_, [&](const auto& x) {
                    if (x->sink != sink) return false;
                    curl_multi_remove_handle(multi_, x->easy);
                    return true;
                });
            for (auto& exchange : starting) {
                curl_multi_add_handle(multi_, exchange->easy);
                running_.push_back(std::move(exchange));
            }
            int stillRunning = 0;
            curl_multi_perform(multi_, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                auto it = std::find_if(running_.begin(), running_.end(),
                                       [&](const auto& x) { return x->easy == message->easy_handle; });
                if (it == running_.end()) continue;
                std::unique_ptr<Exchange> done = std::move(*it);
                running_.erase(it);
                const CURLcode code = message->data.result;
                curl_multi_remove_handle(multi_, done->easy);
                done->finish(code);
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        for (auto& exchange : running_)
            curl_multi_remove_handle(multi_, exchange->easy);
        running_.clear();
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Exchange>> starting_;
    std::vector<const ExchangeSink*> cancelling_;
    std::vector<std::unique_ptr<Exchange>> running_; // worker thread only
};

Worker& worker() {
    static Worker instance;
    return instance;
}

// An easy handle on the cookie share, for reading and changing the cookies.
struct CookieHandle {
    CookieHandle() : easy(curl_easy_init()) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share().handle());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    ~CookieHandle() { curl_easy_cleanup(easy); }
    CURL* easy;
};

} // namespace

double cappedWait(double seconds) {
    const double longest = gLongestTimeout.load();
    return longest > 0 ? std::min(seconds, longest) : seconds;
}

std::string serverOf(const std::string& url) {
    const std::optional<Origin> origin = originOf(url);
    return origin ? origin->host + ":" + origin->port : std::string();
}

NetError errorFor(int curlCode) {
    switch (CURLcode(curlCode)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return urlError(kURLErrorUnsupportedURL);
    case CURLE_URL_MALFORMAT:
        return urlError(kURLErrorBadURL);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return urlError(kURLErrorCannotFindHost);
    case CURLE_COULDNT_CONNECT:
        return urlError(kURLErrorCannotConnectToHost);
    case CURLE_OPERATION_TIMEDOUT:
        return urlError(kURLErrorTimedOut);
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return urlError(kURLErrorNetworkConnectionLost);
    case CURLE_TOO_MANY_REDIRECTS:
        return urlError(kURLErrorHTTPTooManyRedirects);
    case CURLE_FILESIZE_EXCEEDED:
        return urlError(kURLErrorDataLengthExceedsMaximum);
    case CURLE_PEER_FAILED_VERIFICATION:
        return urlError(kURLErrorServerCertificateUntrusted);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return urlError(kURLErrorSecureConnectionFailed);
    case CURLE_SSL_CACERT_BADFILE: {
        // Not the server's fault: the file of our own setting, which the user can mend.
        NetError error = urlError(kURLErrorSecureConnectionFailed);
        error.localizedDescription =
            "The certificate authorities to trust (the setting \"net.ca_file\") could not be read.";
        return error;
    }
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return urlError(kURLErrorBadServerResponse);
    case CURLE_ABORTED_BY_CALLBACK:
        return urlError(kURLErrorCancelled);
    default:
        return urlError(kURLErrorUnknown);
    }
}

void setCertificateAuthorityFile(const std::string& path) {
    std::lock_guard lock(gCAFileMutex);
    gCAFile = path;
}

std::string certificateAuthorityFile() {
    std::lock_guard lock(gCAFileMutex);
    return gCAFile;
}

void setLongestTimeout(double seconds) {
    gLongestTimeout = seconds > 0 ? seconds : 0.0;
}

bool startExchange(std::shared_ptr<const URLRequest> request, std::shared_ptr<ExchangeSink> sink) {
    auto exchange = std::make_unique<Exchange>(*request);
    exchange->keptRequest = std::move(request);
    exchange->sink = sink.get();
    exchange->keptSink = std::move(sink);
    if (!exchange->prepare()) return false;
    worker().start(std::move(exchange));
    return true;
}

void cancelExchange(const ExchangeSink* sink) {
    worker().cancel(sink);
}

bool performExchange(const URLRequest& request, ExchangeSink& sink) {
    Exchange exchange(request);
    exchange.sink = &sink;
    if (!exchange.prepare()) return false;
    exchange.finish(curl_easy_perform(exchange.easy));
    return true;
}

std::vector<std::string> cookieLines() {
    CookieHandle handle;
    std::vector<std::string> lines;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle.easy, CURLINFO_COOKIELIST, &list) == CURLE_OK)
        for (curl_slist* item = list; item; item = item->next)
            lines.emplace_back(item->data);
    curl_slist_free_all(list);
    return lines;
}

void replaceCookies(const std::vector<std::string>& lines) {
    CookieHandle handle;
    curl_easy_setopt(handle.easy, CURLOPT_COOKIELIST, "ALL");
    for (const std::string& line : lines)
        curl_easy_setopt(handle.easy, CURLOPT_COOKIELIST, line.c_str());
}

} // namespace plat::curl

namespace plat {

std::optional<NetError> redirectRefusal(const URLRequest& request, const std::string& from,
                                        const std::string& to) {
    const std::optional<curl::Origin> source = curl::originOf(from);
    const std::optional<curl::Origin> target = curl::originOf(to);
    if (source && source->scheme == "https" && target && target->scheme == "http")
        return urlError(kURLErrorInsecureRedirect);
    // From https, an address that cannot be read cannot be shown to stay encrypted.
    if (source && source->scheme == "https" && !target) return urlError(kURLErrorBadServerResponse);
    if (request.carriesCredential() && (!source || !target || *source != *target))
        return urlError(kURLErrorRedirectToOtherServer);
    return std::nullopt;
}

namespace {
// Whether `url` starts with a scheme: a letter, then letters, digits, '+', '-' or '.',
// then ':'.
bool startsWithScheme(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    return std::all_of(url.begin() + 1, url.begin() + long(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}
} // namespace

std::optional<std::string> resolveURL(const std::string& base, const std::string& given) {
    // An empty reference is the base itself, without its fragment.
    const std::string reference = given.empty() ? base.substr(0, base.find('#')) : given;
    if (reference.empty()) return std::nullopt;
    if (startsWithScheme(reference)) return reference;
    curl::share(); // libcurl's global set-up comes first
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<std::string> result;
    constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), kFlags) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, reference.c_str(), kFlags) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text) result = text;
        curl_free(text);
    }
    curl_url_cleanup(url);
    // libcurl takes a base such as "62://x" for one; an absolute URL it is not.
    if (result && !startsWithScheme(*result)) return std::nullopt;
    return result;
}

} // namespace plat
