/*
 * Builds, signs, sends and reads the social network's REST calls. call adds the standard
 * parameters and the signature from generateSig, checks that nothing holds the form boundary and
 * hands the request to the session; post sends plain parameters to a URL. connect turns either
 * kind into a URL request, a multipart POST from generatePostBody for REST calls or a query string
 * for posts, and keeps the request alive in running_ while the connection runs. The connection
 * callbacks gather the answer, connectionDidFinishLoading judges its status and XML, and finish
 * reports once to the delegate. Errors found before sending arrive later through failLater.
 */
#include "sharing/Facebook/FBRequest.h"

#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"
#include "sharing/Facebook/FBXMLHandler.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/Digest.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace {

constexpr const char* kVideoUploadMethod = "facebook.video.upload";
constexpr const char* kVideoParam = "video";

// "video", in any case, is the raw upload parameter: generateSig leaves it out of the signature,
// and generatePostBody logs it when it goes into the body.
bool isRawParam(const std::string& name) {
    return strcasecmp(name.c_str(), kVideoParam) == 0;
}

// The leading integer of `text`, as the platform reads a number out of text: spaces, a
// sign and digits; 0 when there are none; clamped at the ends of the range.
int64_t integerValue(const std::string& text) {
    // Example: " -42abc" gives -42, "+7" gives 7 and "abc" gives 0.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > uint64_t(INT64_MAX)) return negative ? INT64_MIN : INT64_MAX;
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// The lower-case extension of `fileName` when it is a short run of letters and digits.
std::string extensionOf(const std::string& fileName) {
    // Example: "clip.MOV" gives "mov" and "a.tar.gz" gives "gz". These give "": a last dot
    // followed later by a '/', as in "dir.v/file"; no dot; an extension that is empty, longer than
    // eight characters or holds other characters.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return "";
    std::string ext = fileName.substr(dot + 1);
    if (ext.empty() || ext.size() > 8) return "";
    for (char& c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

struct PartType {
    std::string fileName;
    std::string contentType;
};

// A video upload is named and typed after the file it came from: an AVI stays an AVI.
PartType videoPartType(const std::string& fileName) {
    const std::string ext = extensionOf(fileName);
    // Example: "trip.avi" is sent as "data.avi" with "video/x-msvideo", and "trip.webm" as
    // "data.webm" with "content/unknown". A name with no usable extension is sent as MP4.
    if (ext.empty() || ext == "mp4") return {"data.mp4", "video/mp4"};
    if (ext == "avi") return {"data.avi", "video/x-msvideo"};
    if (ext == "mov") return {"data.mov", "video/quicktime"};
    if (ext == "m4v") return {"data.m4v", "video/x-m4v"};
    return {"data." + ext, "content/unknown"};
}

bool holds(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// Element names from outside are shown shortened.
constexpr size_t kShownNameLength = 40;

FBError httpStatusError(int status) {
    return {kFBClientErrorDomain,
            kFBErrorHTTPStatus,
            "The social network answered with HTTP status " + std::to_string(status) +
                " instead of a result.",
            {}};
}

FBError unexpectedAnswerError(const std::string& method, const std::string& rootName) {
    // Example: a 50-character root name is shown as its first 40 characters followed by "...".
    std::string shown = rootName.substr(0, kShownNameLength);
    if (rootName.size() > kShownNameLength) shown += "...";
    return {kFBClientErrorDomain,
            kFBErrorUnexpectedAnswer,
            "The social network answered \"" + method + "\" with <" + shown + "> instead of its response.",
            {}};
}

} // namespace

std::shared_ptr<FBRequest> FBRequest::requestWithDelegate(FBRequestDelegate* delegate) {
    return requestWithSession(FBSession::session(), delegate);
}

std::shared_ptr<FBRequest> FBRequest::requestWithSession(FBSession* session, FBRequestDelegate* delegate) {
    std::shared_ptr<FBRequest> request = initWithSession(session);
    // The delegate is held as a plain pointer and not owned, so it must be cleared with
    // setDelegate(nullptr) before the delegate goes away.
    request->delegate_ = delegate;
    return request;
}

std::shared_ptr<FBRequest> FBRequest::request() {
    return requestWithSession(FBSession::session());
}

std::shared_ptr<FBRequest> FBRequest::initWithSession(FBSession* session) {
    return std::shared_ptr<FBRequest>(new FBRequest(session));
}

FBRequest::~FBRequest() {
    if (connection_) connection_->cancel();
}

bool FBRequest::isSpecialMethod() const {
    // These two calls trade tokens for sessions: they carry no session key, call id or "ss", and
    // are signed with the application secret.
    return method_ && (*method_ == "facebook.auth.getSession" || *method_ == "facebook.auth.createToken");
}

void FBRequest::call(const std::string& method, const FBParams& params, FBDataParam dataParam) {
    // Stored before any check, so description names the call even when it fails.
    method_ = method;
    params_ = params;
    dataParam_ = std::move(dataParam);

    FBError error;
    std::optional<std::string> url;
    if (!session_) {
        failLater({kFBClientErrorDomain, kFBErrorSettingMissing, "There is no social-network session.", {}});
        return;
    }
    if (session_->apiKey().empty()) {
        failLater(FBSettingMissingError(kFBSettingAPIKey));
        return;
    }
    // A session proxy can stand in for a missing application secret.
    if (!session_->apiSecret() && !session_->getSessionProxy()) {
        failLater(FBSettingMissingError(kFBSettingAPISecret));
        return;
    }
    // Video uploads go to the REST path on the video host; every other method goes to the
    // session's API URL.
    url = method == kVideoUploadMethod ? FBServiceURL(kFBSettingVideoHost, FBSession::kAPIRestPath, &error)
                                       : session_->apiURL(&error);
    if (!url) {
        failLater(error);
        return;
    }
    url_ = *url;

    params_["method"] = method;
    params_["api_key"] = session_->apiKey();
    params_["v"] = kAPIVersion;
    params_["format"] = kAPIFormat;
    if (!isSpecialMethod()) {
        params_["session_key"] = session_->sessionKey().value_or("");
        char callId[32];
        // The clock shifted by kReferenceDateUnixOffset, printed without decimals, so a time of
        // 1234.6 gives "1235".
        std::snprintf(callId, sizeof callId, "%.0f", plat::now() + plat::kReferenceDateUnixOffset);
        params_["call_id"] = callId;
        // "ss" marks the signature as made with the session secret, which generateSig then uses.
        if (session_->sessionSecret()) params_["ss"] = "1";
    }
    // The signature comes last, after every parameter is in place; any later change to params_
    // would no longer match it.
    params_["sig"] = generateSig();

    // A value holding the boundary would end its part early and forge the ones after it.
    for (const auto& [name, value] : params_) {
        if (holds(value, kStringBoundary) || holds(name, kStringBoundary)) {
            failLater({kFBClientErrorDomain,
                       kFBErrorValueContainsBoundary,
                       "The value of \"" + name + "\" cannot be sent: it contains the form's boundary.",
                       {}});
            return;
        }
    }
    // Only raw file bytes are checked here; an image is encoded to PNG only when the body is
    // built.
    if (const FBData* data = std::get_if<FBData>(&dataParam_); data && holds(data->bytes, kStringBoundary)) {
        failLater({kFBClientErrorDomain,
                   kFBErrorValueContainsBoundary,
                   "The file cannot be sent: it contains the form's boundary.",
                   {}});
        return;
    }
    session_->send(shared_from_this());
}

void FBRequest::post(const std::string& url, const FBParams& params) {
    url_ = url;
    // With no method, connect sends the parameters in the query string instead of a signed
    // multipart body, and connectionDidFinishLoading skips the root-name check.
    method_.reset();
    params_ = params;
    dataParam_ = {};
    // Without a session the request connects at once.
    if (session_)
        session_->send(shared_from_this());
    else
        connect();
}

std::string FBRequest::generateSig() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : params_)
        if (!isRawParam(name)) names.push_back(name);
    // Example: the parameters {v=1.0, api_key=k, Method=m} give "api_key=kMethod=mv=1.0", followed
    // by the secret, and the MD5 of that text in hex is the signature. Names equal but for case
    // keep params_'s order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    std::string text;
    for (const std::string& name : names)
        text += name + "=" + params_.at(name);
    // The application secret is used for the two session-trading calls. Other calls use the
    // session secret when the session has one, and otherwise the application secret. A missing
    // secret, or a missing session, adds nothing.
    if (session_) {
        if (isSpecialMethod())
            text += session_->apiSecret().value_or("");
        else if (session_->sessionSecret())
            text += *session_->sessionSecret();
        else
            text += session_->apiSecret().value_or("");
    }
    return plat::md5Hex(text);
}

std::string FBRequest::generatePostBody() const {
    // Each part opens after "--", the boundary and a line break, and is closed by a line break,
    // "--", the boundary and another line break.
    const std::string separator = std::string("\r\n--") + kStringBoundary + "\r\n";
    std::string body = std::string("--") + kStringBoundary + "\r\n";
    for (const auto& [name, value] : params_) {
        body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        if (isRawParam(name)) std::fputs("raw data appending...\n", stderr);
        body += value;
        body += separator;
    }
    PartType type;
    std::string data;
    // A null image counts as no file.
    if (const plat::ImageRef* image = std::get_if<plat::ImageRef>(&dataParam_); image && *image) {
        type = {"photo", "image/png"};
        const std::vector<uint8_t> png = plat::encodePng(**image);
        data.assign(png.begin(), png.end());
    } else if (const FBData* raw = std::get_if<FBData>(&dataParam_)) {
        type = method_ == kVideoUploadMethod ? videoPartType(raw->fileName)
                                             : PartType{"data", "content/unknown"};
        data = raw->bytes;
    } else {
        // Without a file the body ends with the last parameter's separator.
        return body;
    }
    body += "Content-Disposition: form-data; filename=\"" + type.fileName + "\"\r\n";
    body += "Content-Type: " + type.contentType + "\r\n\r\n";
    body += data;
    body += separator;
    return body;
}

std::string FBRequest::description() const {
    return "<FBRequest " + (method_ ? *method_ : url_) + ">";
}

void FBRequest::connect() {
    if (delegate_) delegate_->requestLoading(*this);
    std::string address = url_;
    if (!method_) {
        std::string query;
        for (const auto& [name, value] : params_)
            query += (query.empty() ? "" : "&") + name + "=" + value;
        if (!query.empty()) address += (address.find('?') == std::string::npos ? "?" : "&") + query;
    }
    plat::URLRequest request(address, kTimeoutInterval);
    request.setValue(kUserAgent, "User-Agent");
    if (method_) {
        request.method = "POST";
        request.setValue(std::string("multipart/form-data; boundary=") + kStringBoundary, "Content-Type");
        request.body = generatePostBody();
    }
    // The answer state is reset before each start, so nothing from an earlier answer mixes in.
    timestamp_ = plat::now();
    responseText_.reset();
    statusCode_ = 0;
    connection_ = plat::URLConnection::start(std::move(request), this); // the body is not copied again
    // When no connection starts, the delegate hears a bad-URL error at once, before connect
    // returns.
    if (!connection_) {
        finish(FBError{plat::kURLErrorDomain,
                       plat::kURLErrorBadURL,
                       plat::urlError(plat::kURLErrorBadURL).localizedDescription,
                       {}},
               nullptr);
        return;
    }
    // running_ keeps the request alive until finish or cancel releases it.
    running_ = shared_from_this();
}

void FBRequest::cancel() {
    // Without a running connection, cancel does nothing and the delegate hears nothing.
    if (!connection_) return;
    connection_->cancel();
    connection_.reset();
    responseText_.reset();
    // The local copy keeps the request alive through requestWasCancelled.
    std::shared_ptr<FBRequest> self = std::move(running_);
    if (delegate_) delegate_->requestWasCancelled(*this);
}

void FBRequest::failLater(FBError error) {
    // The error reaches the delegate on a later turn of the main run loop, never within call. The
    // closure holds the request, and the delegate is read only when the closure runs, so a
    // delegate cleared in the meantime hears nothing.
    plat::RunLoop::main().performAfterDelay(this, "failWithError", {}, 0.0,
                                            [self = shared_from_this(), error = std::move(error)] {
                                                if (self->delegate_)
                                                    self->delegate_->requestDidFailWithError(*self, error);
                                            });
}

void FBRequest::finish(const std::optional<FBError>& failure, const plat::PropertyValue* result) {
    // Moved into a local so the request lives through the delegate's call even if nothing else
    // holds it. The connection and text are cleared before the delegate runs.
    std::shared_ptr<FBRequest> self = std::move(running_);
    connection_.reset();
    responseText_.reset();
    if (!delegate_) return;
    if (failure)
        delegate_->requestDidFailWithError(*this, *failure);
    else
        delegate_->requestDidLoad(*this, *result);
}

void FBRequest::connectionDidReceiveResponse(plat::URLConnection&, const plat::URLResponse& response) {
    // Each response starts the text afresh, so bytes from an earlier response are dropped.
    responseText_.emplace();
    statusCode_ = response.statusCode;
    if (delegate_) delegate_->requestDidReceiveResponse(*this, response);
}

void FBRequest::connectionDidReceiveData(plat::URLConnection&, std::string_view bytes) {
    if (!responseText_) responseText_.emplace();
    responseText_->append(bytes);
}

void FBRequest::connectionDidSendBodyData(plat::URLConnection&, int64_t totalBytesWritten,
                                          int64_t totalBytesExpected) {
    if (delegate_) {
        // Example: 512 of 2048 bytes gives 0.25; a total of 0 or less gives 0.
        const float progress = totalBytesExpected > 0 ? static_cast<float>(totalBytesWritten) /
                                                            static_cast<float>(totalBytesExpected)
                                                      : 0.0f;
        std::fprintf(stderr, "progress %f\n", static_cast<double>(progress));
        delegate_->updateFacebookUploadProgress(progress);
    }
    std::fprintf(stderr, "uploading %" PRId64 "/%" PRId64 "\n", totalBytesWritten, totalBytesExpected);
}

void FBRequest::connectionDidFinishLoading(plat::URLConnection&) {
    // Example: status 500 with an <error_response> gives the REST error, and status 500 with an
    // HTML page gives the HTTP status error. Status 200 with <photos_upload_response> to
    // "facebook.auth.getSession" gives the unexpected-answer error. Posts, which have no method,
    // are never checked for the root name.
    FBError error;
    std::string rootName;
    const std::optional<plat::PropertyValue> result =
        parseXMLResponse(responseText_.value_or(""), &error, &rootName);
    // The server's own REST error says most, whatever the status; an error page or another
    // call's answer must never pass for this call's result.
    if (!result && error.domain == kFBRESTErrorDomain)
        finish(error, nullptr);
    else if (statusCode_ < 200 || statusCode_ > 299)
        finish(httpStatusError(statusCode_), nullptr);
    else if (!result)
        finish(error, nullptr);
    else if (method_ && strcasecmp(rootName.c_str(), responseElementName(*method_).c_str()) != 0)
        finish(unexpectedAnswerError(*method_, rootName), nullptr);
    else
        finish(std::nullopt, &*result);
}

void FBRequest::connectionDidFail(plat::URLConnection&, const plat::NetError& netError) {
    std::fprintf(stderr, "Error: %s\n", netError.localizedDescription.c_str());
    // The transport's domain, code and words are passed on unchanged.
    finish(FBError{netError.domain, netError.code, netError.localizedDescription, {}}, nullptr);
}

std::string FBRequest::responseElementName(std::string_view method) {
    constexpr std::string_view kNamespace = "facebook.";
    // Example: "facebook.photos.upload" gives "photos_upload_response", and
    // "Facebook.auth.getSession" gives "auth_getSession_response". The prefix is dropped only when
    // something follows it.
    if (method.size() > kNamespace.size() &&
        strncasecmp(method.data(), kNamespace.data(), kNamespace.size()) == 0)
        method.remove_prefix(kNamespace.size());
    std::string name(method);
    std::replace(name.begin(), name.end(), '.', '_');
    return name + "_response";
}

std::optional<plat::PropertyValue> FBRequest::parseXMLResponse(std::string_view answer, FBError* error,
                                                               std::string* rootName) {
    FBXMLHandler handler;
    plat::parseXML(answer, handler);
    // rootName is filled in every case, including after a parse error or an error answer.
    if (rootName) *rootName = handler.rootName();
    FBError failure;
    if (const auto& parseError = handler.parseError()) {
        // The XML reader's own error is passed on as it stands.
        failure = {parseError->domain, parseError->code, parseError->localizedDescription, {}};
    } else if (handler.rootName() == "error_response") {
        const plat::PropertyValue& root = handler.rootObject();
        failure.domain = kFBRESTErrorDomain;
        // A code that is missing or not text leaves 0. Text goes through integerValue, so "102"
        // gives kFBErrorSessionExpired.
        if (const plat::PropertyValue* code = root.find("error_code"); code && code->isString())
            failure.code = integerValue(code->asString());
        if (const plat::PropertyValue* message = root.find("error_msg"); message && message->isString())
            failure.localizedDescription = message->asString();
        // Every error the user is shown says something, also when the server said nothing.
        if (failure.localizedDescription.empty())
            failure.localizedDescription = "The social network refused the call without giving a reason.";
        // The request's arguments, as the server echoed them, are kept whole; without them
        // requestArgs stays null.
        if (const plat::PropertyValue* args = root.find("request_args")) failure.requestArgs = *args;
    } else {
        return handler.rootObject();
    }
    if (error) *error = std::move(failure);
    return std::nullopt;
}
