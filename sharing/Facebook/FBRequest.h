#pragma once
// One call of the social network's REST interface: the method and its parameters with the
// standard ones and the MD5 signature added, sent as one multipart POST (with an optional
// image or file part, such as a video), the XML answer read into strings, dictionaries
// and arrays, and the outcome told to a delegate. Calls go out through the session, which
// starts them at once or holds them back by its pacing. Main thread only.
//
// A request keeps itself alive while its exchange runs; the session's queue holds it
// while it waits. Each request runs once and ends with exactly one of didLoad,
// didFailWithError or wasCancelled. Only a 2xx answer whose document element is the
// method's own response loads; an HTTP error or any other document fails the call (an
// "error_response" fails it with the server's REST error, whatever the status).
#include "sharing/Facebook/FBError.h"

#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/Image.h"
#include "platform/net/URLConnection.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

class FBRequest;
class FBSession;

// Every message is optional and defaults to doing nothing.
class FBRequestDelegate {
  public:
    virtual ~FBRequestDelegate() = default;
    virtual void requestLoading(FBRequest&) {}
    virtual void requestDidReceiveResponse(FBRequest&, const plat::URLResponse&) {}
    virtual void requestDidLoad(FBRequest&, const plat::PropertyValue& /*result*/) {}
    virtual void requestDidFailWithError(FBRequest&, const FBError&) {}
    virtual void requestWasCancelled(FBRequest&) {}
    // The fraction (0 to 1) of an upload's body sent so far.
    virtual void updateFacebookUploadProgress(float) {}
};

// Parameters by name. A value under "video" (any case) is raw bytes: it goes into the
// body as it is and takes no part in the signature.
using FBParams = std::map<std::string, std::string>;

// Raw bytes of a data part; `fileName` (the file the bytes were read from, if any) gives a
// video upload its name and type.
struct FBData {
    std::string bytes;
    std::string fileName;
};
// No data part, an image (sent as PNG) or raw bytes.
using FBDataParam = std::variant<std::monostate, plat::ImageRef, FBData>;

class FBRequest : public plat::URLConnectionDelegate, public std::enable_shared_from_this<FBRequest> {
  public:
    static constexpr const char* kAPIVersion = "1.0";
    static constexpr const char* kAPIFormat = "XML";
    static constexpr const char* kUserAgent = "FacebookConnect";
    static constexpr const char* kStringBoundary = "1w8vpTog3xVTxUwzMqkeIvGaRnRDzcXHHvhu1r8a";
    static constexpr double kTimeoutInterval = 60.0;

    // On the shared session (FBSession::session()).
    static std::shared_ptr<FBRequest> requestWithDelegate(FBRequestDelegate* delegate);
    static std::shared_ptr<FBRequest> requestWithSession(FBSession* session,
                                                         FBRequestDelegate* delegate = nullptr);
    static std::shared_ptr<FBRequest> request();
    static std::shared_ptr<FBRequest> initWithSession(FBSession* session);

    ~FBRequest() override;
    FBRequest(const FBRequest&) = delete;
    FBRequest& operator=(const FBRequest&) = delete;

    // Prepares, signs and sends a call. A call that cannot be made (a setting missing, a
    // value holding the body's boundary) fails through requestDidFailWithError from the
    // run loop, and nothing is sent.
    void call(const std::string& method, const FBParams& params = {}, FBDataParam dataParam = {});
    // Sends `params` unsigned as the query of a GET to `url` (a session proxy).
    void post(const std::string& url, const FBParams& params);
    void cancel();
    std::string description() const;
    // Starts the exchange; the session's to call.
    void connect();

    FBRequestDelegate* delegate() const { return delegate_; }
    void setDelegate(FBRequestDelegate* delegate) { delegate_ = delegate; }
    FBSession* session() const { return session_; }
    const std::string& url() const { return url_; }
    const std::optional<std::string>& method() const { return method_; }
    const FBParams& params() const { return params_; }
    const FBDataParam& dataParam() const { return dataParam_; }
    double timestamp() const { return timestamp_; }
    bool loading() const { return connection_ != nullptr; }
    const plat::PropertyValue& userInfo() const { return userInfo_; }
    void setUserInfo(plat::PropertyValue info) { userInfo_ = std::move(info); }

    // The signature of the parameters as they stand.
    std::string generateSig() const;
    std::string generatePostBody() const;

    // An answer read: the document element's value, or the failure (the XML reader's
    // error, or the REST error of an "error_response"). `rootName`, when given, receives
    // the document element's name.
    static std::optional<plat::PropertyValue> parseXMLResponse(std::string_view answer, FBError* error,
                                                               std::string* rootName = nullptr);
    // The document element a method's answer comes in: "facebook.video.upload" answers
    // <video_upload_response>, "Users.hasAppPermission" <users_hasAppPermission_response>
    // (names compared without regard to case).
    static std::string responseElementName(std::string_view method);

    // plat::URLConnectionDelegate
    void connectionDidReceiveResponse(plat::URLConnection&, const plat::URLResponse&) override;
    void connectionDidReceiveData(plat::URLConnection&, std::string_view) override;
    void connectionDidSendBodyData(plat::URLConnection&, int64_t totalBytesWritten,
                                   int64_t totalBytesExpected) override;
    void connectionDidFinishLoading(plat::URLConnection&) override;
    void connectionDidFail(plat::URLConnection&, const plat::NetError&) override;

  private:
    explicit FBRequest(FBSession* session) : session_(session) {}
    bool isSpecialMethod() const;
    void failLater(FBError error);
    void finish(const std::optional<FBError>& failure, const plat::PropertyValue* result);

    FBSession* session_;
    FBRequestDelegate* delegate_ = nullptr;
    std::string url_;
    std::optional<std::string> method_;
    plat::PropertyValue userInfo_;
    FBParams params_;
    FBDataParam dataParam_;
    double timestamp_ = 0.0;
    std::shared_ptr<plat::URLConnection> connection_;
    std::optional<std::string> responseText_;
    int statusCode_ = 0;                 // of the last answer's header
    std::shared_ptr<FBRequest> running_; // itself, while the exchange runs
};
