/*
 * Runs one HTTP exchange through a platform connection, collects the body in receivedData_, and
 * hands the finished request to the stored callback. The request owns itself: it is deleted after
 * its callback, on a failed start, or by release when it was never sent. A value in receivedData_
 * marks a request as sent, which turns a second send into a no-op and makes release do nothing.
 */
#include "online/net/AsyncHttpRequest.h"

#include "online/net/NetworkActivityIndicator.h"
#include "platform/foundation/TextEncoding.h"

namespace {
// Counts sent requests still waiting for their callback; it is raised only after a connection has
// started and lowered in doCallbackCall.
int gLiveRequests = 0;
constexpr size_t kInitialCapacity = 10240;
} // namespace

AsyncHttpRequest::AsyncHttpRequest(std::string urlStr, std::string httpMethod)
    : urlStr_(std::move(urlStr)), httpMethod_(std::move(httpMethod)) {}

AsyncHttpRequest::~AsyncHttpRequest() = default;

AsyncHttpRequest* AsyncHttpRequest::initWithStringURL(const std::string& urlStr) {
    return new AsyncHttpRequest(urlStr, "GET");
}

AsyncHttpRequest* AsyncHttpRequest::initWithURL(const std::string& urlStr, const std::string& httpMethod) {
    return new AsyncHttpRequest(urlStr, httpMethod);
}

// A sent request frees itself after its callback, so release does nothing for it.
void AsyncHttpRequest::release() {
    if (!receivedData_) delete this;
}

void AsyncHttpRequest::setCallbackSelector(Callback selector, std::shared_ptr<void> target) {
    callbackSelector_ = std::move(selector);
    callbackTarget_ = std::move(target);
}

void AsyncHttpRequest::setBasicAuthHeader(plat::URLRequest& request,
                                          const std::optional<std::string>& base64hash) {
    if (base64hash) request.setValue("Basic " + *base64hash, "Authorization");
}

bool AsyncHttpRequest::sendRequestWithBody(const std::optional<std::string>& body) {
    if (receivedData_) return false; // one exchange per request
    plat::URLRequest request(urlStr_, timeoutInterval_);
    request.method = httpMethod_;
    setBasicAuthHeader(request, base64Auth_);
    if (isContentTypeJSON_) {
        request.setValue("application/json", "Accept");
        request.setValue("application/json", "Content-Type");
    }
    if (body) request.body = *body;
    request.maximumBodyBytes = maximumBodyBytes_;
    // This is set before the connection starts so the delegate calls find a buffer; from here on
    // the request counts as sent.
    receivedData_.emplace().reserve(kInitialCapacity);
    // Each on is matched by exactly one off: below when the start fails, otherwise in
    // doCallbackCall.
    NetworkActivityIndicator::on();
    connection_ = plat::URLConnection::start(request, this);
    if (!connection_) {
        NetworkActivityIndicator::off();
        delete this; // and with it the target; nothing is called back
        return false;
    }
    ++gLiveRequests;
    return true;
}

void AsyncHttpRequest::connectionDidReceiveResponse(plat::URLConnection&, const plat::URLResponse& response) {
    receivedData_->clear(); // a redirect or a later answer starts the body again
    httpStatus_ = response.statusCode;
}

void AsyncHttpRequest::connectionDidReceiveData(plat::URLConnection&, std::string_view bytes) {
    receivedData_->append(bytes);
}

void AsyncHttpRequest::connectionDidFinishLoading(plat::URLConnection&) {
    connection_.reset();
    doCallbackCall();
}

void AsyncHttpRequest::connectionDidFail(plat::URLConnection&, const plat::NetError& error) {
    if (httpStatus_ == 0) httpStatus_ = -1; // an answer that did arrive keeps its code
    connection_.reset();
    httpError_ = error;
    doCallbackCall();
}

// The callback runs while the target is still held. Only afterwards are the callback and target
// cleared, which releases the target, and the request deleted, so nothing may touch the request
// once this returns.
void AsyncHttpRequest::doCallbackCall() {
    NetworkActivityIndicator::off();
    if (callbackSelector_) callbackSelector_(*this);
    callbackSelector_ = nullptr;
    callbackTarget_.reset();
    --gLiveRequests;
    delete this;
}

bool AsyncHttpRequest::isHTTPSuccess() const {
    // An exchange that broke off after a 2xx header (connection lost, body too large,
    // stalled) has only part of its body: not a success.
    return httpStatus_ >= 200 && httpStatus_ <= 299 && !httpError_;
}

std::string AsyncHttpRequest::getErrorString() const {
    return httpError_ ? httpError_->localizedDescription : "unknown http error";
}

std::optional<std::string> AsyncHttpRequest::getDataAsString() const {
    // The result is a copy of the whole body, checked as UTF-8 first.
    if (!receivedData_ || !plat::isValidUTF8(*receivedData_)) return std::nullopt;
    return *receivedData_;
}

int AsyncHttpRequest::liveRequests() {
    return gLiveRequests;
}
