#include "platform/net/URLRequest.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <strings.h>

namespace plat {

namespace {
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

void HTTPHeaders::set(const std::string& name, std::string value) {
    for (auto& [n, v] : fields_)
        if (sameName(n, name)) {
            v = std::move(value);
            return;
        }
    fields_.emplace_back(name, std::move(value));
}

void HTTPHeaders::remove(const std::string& name) {
    std::erase_if(fields_, [&](const auto& field) { return sameName(field.first, name); });
}

const std::string* HTTPHeaders::find(const std::string& name) const {
    for (const auto& [n, v] : fields_)
        if (sameName(n, name)) return &v;
    return nullptr;
}

void URLRequest::setBasicAuthorization(const std::string& base64Credential) {
    if (!base64Credential.empty()) headers.set("Authorization", "Basic " + base64Credential);
}

int64_t URLResponse::expectedContentLength() const {
    const std::string* field = headers.find("Content-Length");
    if (!field) return -1;
    int64_t length = -1;
    const char* end = field->data() + field->size();
    auto [ptr, ec] = std::from_chars(field->data(), end, length);
    return ec == std::errc() && ptr == end && length >= 0 ? length : -1;
}

std::string URLResponse::mimeType() const {
    const std::string* field = headers.find("Content-Type");
    if (!field) return "";
    std::string type = field->substr(0, field->find(';'));
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())))
        type.pop_back();
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

NetError urlError(URLErrorCode code) {
    const char* text = "The exchange failed for an unknown reason.";
    switch (code) {
    case kURLErrorUnknown:
        break;
    case kURLErrorCancelled:
        text = "The exchange was cancelled.";
        break;
    case kURLErrorBadURL:
        text = "The address is not a valid URL.";
        break;
    case kURLErrorTimedOut:
        text = "The request timed out.";
        break;
    case kURLErrorUnsupportedURL:
        text = "The address uses a scheme other than http or https.";
        break;
    case kURLErrorCannotFindHost:
        text = "The server's name could not be found.";
        break;
    case kURLErrorCannotConnectToHost:
        text = "Could not connect to the server.";
        break;
    case kURLErrorNetworkConnectionLost:
        text = "The network connection was lost.";
        break;
    case kURLErrorHTTPTooManyRedirects:
        text = "The server redirected too many times.";
        break;
    case kURLErrorBadServerResponse:
        text = "The server's answer could not be read.";
        break;
    case kURLErrorDataLengthExceedsMaximum:
        text = "The answer is larger than allowed.";
        break;
    case kURLErrorSecureConnectionFailed:
        text = "A secure connection to the server could not be made.";
        break;
    case kURLErrorServerCertificateUntrusted:
        text = "The server's certificate is not trusted.";
        break;
    }
    return NetError{kURLErrorDomain, code, text};
}

} // namespace plat
