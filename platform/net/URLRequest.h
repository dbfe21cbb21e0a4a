#pragma once
// An HTTP exchange's request, its answer's header and the error of a failed exchange.
//
// Gives: method, header fields (names compared without regard to case), a body of bytes,
// the time-outs, a cap on the answer's body and the cookie switch of one request; the
// status, header fields and final address of an answer; errors in one domain with
// negative codes, as the platform's URL loading reports them.
// Leaves out: caching (every request goes to the network), cache policies, pipelining
// switches, request streams (a body is bytes in memory), network service types.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// Header fields in the order they were set; one value per name.
class HTTPHeaders {
  public:
    // Replaces the value of `name` (any case), or appends it.
    void set(const std::string& name, std::string value);
    void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    void remove(const std::string& name);
    const std::string* find(const std::string& name) const;
    bool contains(const std::string& name) const { return find(name) != nullptr; }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

  private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Caps on an answer's body: images may be larger than the JSON and text answers.
inline constexpr size_t kTextBodyLimit = size_t(1) << 20;
inline constexpr size_t kImageBodyLimit = size_t(5) << 20;
inline constexpr double kDefaultTimeoutInterval = 60.0;

struct URLRequest {
    std::string url;
    std::string method = "GET";
    HTTPHeaders headers;
    std::string body; // bytes; sent when not empty
    // Seconds the exchange may go without moving a byte (connecting included).
    double timeoutInterval = kDefaultTimeoutInterval;
    // Seconds the whole exchange may take, so that nothing runs for ever.
    double maximumDuration = 600.0;
    // Cap on each answer's body; unset: kImageBodyLimit for "image/" answers, else
    // kTextBodyLimit. A larger body fails the exchange (kURLErrorDataLengthExceedsMaximum).
    std::optional<size_t> maximumBodyBytes;
    // Sends the shared cookie store's cookies and keeps the ones the answers set.
    bool shouldHandleCookies = true;
    // Off: a redirect ends the exchange with its own answer (status and "Location"), so
    // the caller can look at the next address before going there. On, a redirect is
    // followed only where redirectRefusal allows it.
    bool followRedirects = true;
    // Marks a request that carries a secret this layer would not recognise by itself
    // (see carriesCredential).
    bool carriesSecret = false;

    URLRequest() = default;
    explicit URLRequest(std::string address, double timeout = kDefaultTimeoutInterval)
        : url(std::move(address)), timeoutInterval(timeout) {}
    void setValue(std::string value, const std::string& field) { headers.set(field, std::move(value)); }
    // "Authorization: Basic <credential>"; an empty credential sets nothing.
    void setBasicAuthorization(const std::string& base64Credential);

    // Whether the request carries a credential or the user's data, which go nowhere but
    // where they were addressed: marked so (carriesSecret); a login in the address; an
    // "Authorization", "Proxy-Authorization" or "Cookie" header; a header or query field
    // named as a secret is ("X-GData-Key", "session_key", "sig", "access_token",
    // "password"...); or a body, or a method other than GET and HEAD (forms, uploads and
    // service calls).
    bool carriesCredential() const;
};

struct URLResponse {
    std::string url; // the address that answered, after redirects
    int statusCode = 0;
    HTTPHeaders headers;
    // The Content-Length field, or -1.
    int64_t expectedContentLength() const;
    // The Content-Type field without parameters, lower case; "" when absent.
    std::string mimeType() const;
};

// The platform's URL-loading error domain and the codes this layer reports.
inline constexpr const char* kURLErrorDomain = "URLErrorDomain";
enum URLErrorCode : int {
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorRedirectToOtherServer = -1010, // a request with a credential sent elsewhere
    kURLErrorBadServerResponse = -1011,
    kURLErrorCannotParseResponse = -1017, // a web page its engine will not or cannot show
    kURLErrorInsecureRedirect = -1022,    // from https to plain http
    kURLErrorDataLengthExceedsMaximum = -1103,
    kURLErrorSecureConnectionFailed = -1200,
    kURLErrorServerCertificateUntrusted = -1202,
};

struct NetError {
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
};

// An error of kURLErrorDomain with this layer's description of `code`.
NetError urlError(URLErrorCode code);

// Whether `error` is about reaching the server: a time-out, a name not found, a
// connection refused or lost, a secure connection not made, a certificate not trusted.
bool isFailureToReachServer(const NetError& error);
// `error` about reaching the server with a sentence naming `server` ("host:port") after
// its description: the user may have several services set up, and nothing else says
// which one failed. Other errors, and an empty `server`, come back as they are.
NetError namingServer(NetError error, const std::string& server);

// `reference` (a link, a form's action, a redirect's "Location") made absolute against
// `base`, with "." and ".." segments removed. A reference with a scheme of its own
// ("fbconnect:cancel", "mailto:x@y.example") comes back as it is. Nothing when `base` is
// no absolute URL or the two do not make one.
std::optional<std::string> resolveURL(const std::string& base, const std::string& reference);

// Why `request`, now answered from `from`, must not follow a redirect to `to` (an
// absolute URL), or nothing when it may: never from https to http (nor to an address
// that cannot be read), and a request that carries a credential never to another scheme,
// host or port (nor to an address that cannot be read). Redirects to schemes other than
// http and https are refused elsewhere.
std::optional<NetError> redirectRefusal(const URLRequest& request, const std::string& from,
                                        const std::string& to);

} // namespace plat
