#pragma once
// A one-shot asynchronous HTTP request. Its creator configures it, names a callback and
// a target, sends it and forgets it: the request keeps itself (and its target) alive
// until it has called back, then frees itself. Main thread.
#include "platform/net/URLConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class AsyncHttpRequest final : private plat::URLConnectionDelegate {
  public:
    // Called with the finished request; the request is freed when it returns.
    using Callback = std::function<void(AsyncHttpRequest&)>;

    // Method "GET", time-out 60 s, JSON headers on.
    static AsyncHttpRequest* initWithStringURL(const std::string& urlStr);
    static AsyncHttpRequest* initWithURL(const std::string& urlStr, const std::string& httpMethod);
    // Frees a request that was never sent.
    void release();

    // Keeps `target` alive until the callback has been made. An empty callback stands
    // for a target that does not answer the selector: nothing is called.
    void setCallbackSelector(Callback selector, std::shared_ptr<void> target);

    // False when the request was sent before (nothing changes), or when no connection
    // could be made (the request is then freed and nothing is called back).
    bool sendRequest() { return sendRequestWithBody(std::nullopt); }
    bool sendRequestWithBody(const std::optional<std::string>& body);

    // A 2xx answer that arrived whole.
    bool isHTTPSuccess() const;
    // The error's description, or "unknown http error".
    std::string getErrorString() const;
    // The received bytes as UTF-8 text; nothing before sending and for bytes that are
    // not UTF-8.
    std::optional<std::string> getDataAsString() const;

    // "Authorization: Basic <base64hash>" when a credential is given.
    static void setBasicAuthHeader(plat::URLRequest& request, const std::optional<std::string>& base64hash);

    const std::string& urlStr() const { return urlStr_; }
    void setUrlStr(std::string value) { urlStr_ = std::move(value); }
    const std::string& httpMethod() const { return httpMethod_; }
    void setHttpMethod(std::string value) { httpMethod_ = std::move(value); }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double value) { timeoutInterval_ = value; }
    const std::optional<std::string>& base64Auth() const { return base64Auth_; }
    void setBase64Auth(std::optional<std::string> value) { base64Auth_ = std::move(value); }
    bool isContentTypeJSON() const { return isContentTypeJSON_; }
    void setIsContentTypeJSON(bool value) { isContentTypeJSON_ = value; }
    // Cap on the answer's body (unset: the network layer's own); a larger one fails the request.
    const std::optional<size_t>& maximumBodyBytes() const { return maximumBodyBytes_; }
    void setMaximumBodyBytes(std::optional<size_t> value) { maximumBodyBytes_ = value; }
    int32_t httpStatus() const { return httpStatus_; }
    void setHttpStatus(int32_t value) { httpStatus_ = value; }
    const std::optional<plat::NetError>& httpError() const { return httpError_; }
    void setHttpError(std::optional<plat::NetError> value) { httpError_ = std::move(value); }
    int32_t requestId() const { return requestId_; }
    void setRequestId(int32_t value) { requestId_ = value; }
    const std::string& requestIdStr() const { return requestIdStr_; }
    void setRequestIdStr(std::string value) { requestIdStr_ = std::move(value); }
    // Nothing until sent; then the body of the last answer.
    const std::optional<std::string>& receivedData() const { return receivedData_; }
    const std::shared_ptr<plat::URLConnection>& connection() const { return connection_; }

    // Requests sent and not yet called back (tests).
    static int liveRequests();

  private:
    AsyncHttpRequest(std::string urlStr, std::string httpMethod);
    ~AsyncHttpRequest() override;

    void connectionDidReceiveResponse(plat::URLConnection&, const plat::URLResponse& response) override;
    void connectionDidReceiveData(plat::URLConnection&, std::string_view bytes) override;
    void connectionDidFinishLoading(plat::URLConnection&) override;
    void connectionDidFail(plat::URLConnection&, const plat::NetError& error) override;
    void doCallbackCall();

    std::string urlStr_;
    std::string httpMethod_;
    double timeoutInterval_ = 60.0;
    std::shared_ptr<plat::URLConnection> connection_;
    std::optional<std::string> receivedData_;
    std::optional<plat::NetError> httpError_;
    std::optional<std::string> base64Auth_;
    int32_t httpStatus_ = 0;
    bool isContentTypeJSON_ = true;
    std::optional<size_t> maximumBodyBytes_;
    Callback callbackSelector_;
    std::shared_ptr<void> callbackTarget_;
    std::string requestIdStr_;
    int32_t requestId_ = 0;
};
