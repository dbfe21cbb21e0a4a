/*
 * Implements the header table, the test for requests that carry a credential, the readers of an
 * answer's header and the error texts. HTTPHeaders keeps its fields in a vector, and set, remove
 * and find all match names through sameName, which ignores case. carriesCredential relies on
 * namesSecret, which splits header and query names into lower-case words. urlError gives each code
 * its description. namingServer adds a sentence naming the server only for the codes in
 * reachingSentence, the same table that isFailureToReachServer consults.
 */
#include "platform/net/URLRequest.h"

#include "platform/foundation/PercentEncoding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <strings.h>
#include <vector>

namespace plat {

namespace {
// The lengths are compared first, so strncasecmp covers the whole name and "Accept" never matches
// "Accept-Encoding".
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

// Only the first matching field is replaced; further fields of that name, appended by add without
// looking, stay as they are.
void HTTPHeaders::set(const std::string& name, std::string value) {
    for (auto& [n, v] : fields_)
        if (sameName(n, name)) {
            v = std::move(value);
            return;
        }
    fields_.emplace_back(name, std::move(value));
}

// Unlike set, this removes every field of that name, including duplicates from add.
void HTTPHeaders::remove(const std::string& name) {
    std::erase_if(fields_, [&](const auto& field) { return sameName(field.first, name); });
}

// Returns the first match. The pointer goes into fields_ and goes stale once a later append or
// erase moves the vector.
const std::string* HTTPHeaders::find(const std::string& name) const {
    for (const auto& [n, v] : fields_)
        if (sameName(n, name)) return &v;
    return nullptr;
}

void URLRequest::setBasicAuthorization(const std::string& base64Credential) {
    if (!base64Credential.empty()) headers.set("Authorization", "Basic " + base64Credential);
}

namespace {

std::string lowerCaseCopy(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A field or header name whose words name a secret: "X-GData-Key", "session_key",
// "sessionKey", "access_token", "Passwd".
bool namesSecret(std::string_view name) {
    static const char* const kWords[] = {
        "pass",      "passwd", "password",      "passphrase", "pwd",         "key",         "apikey",
        "secret",    "token",  "session",       "sessionkey", "sessionid",   "sid",         "sig",
        "signature", "auth",   "authorization", "credential", "credentials", "accesstoken",
    };
    // Starts with one empty word. A separator opens a new word only when the current one is not
    // empty, so "a__b" gives "a", "b". A trailing empty word matches no secret. "X-GData-Key"
    // gives "x", "gdata", "key", which matches.
    std::vector<std::string> words(1);
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c)) {
            if (!words.back().empty()) words.emplace_back();
            continue;
        }
        // A capital after a small letter starts a word ("sessionKey").
        if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1])) &&
            !words.back().empty())
            words.emplace_back();
        words.back() += static_cast<char>(std::tolower(c));
    }
    for (const std::string& word : words)
        for (const char* secret : kWords)
            if (word == secret) return true;
    return false;
}

} // namespace

bool URLRequest::carriesCredential() const {
    // A body, or any method but GET or HEAD (in any case), counts at once, before the header
    // fields are looked at.
    if (carriesSecret || !body.empty()) return true;
    const std::string verb = lowerCaseCopy(method);
    if (verb != "get" && verb != "head") return true;
    for (const auto& [name, value] : headers.fields()) {
        const std::string field = lowerCaseCopy(name);
        if (field == "authorization" || field == "proxy-authorization" || field == "cookie" ||
            namesSecret(name))
            return true;
    }
    // The fragment is cut off first, so an '@' or '?' after '#' does not count.
    const std::string_view address = std::string_view(url).substr(0, url.find('#'));
    if (const size_t scheme = address.find("://"); scheme != std::string_view::npos) {
        const std::string_view authority =
            address.substr(scheme + 3, address.find_first_of("/?", scheme + 3) - (scheme + 3));
        if (authority.find('@') != std::string_view::npos) return true;
    }
    if (const size_t query = address.find('?'); query != std::string_view::npos) {
        std::string_view rest = address.substr(query + 1);
        while (!rest.empty()) {
            const std::string_view pair = rest.substr(0, rest.find('&'));
            // Each pair's name, before '=', is percent-decoded with '+' as a space before the word
            // test, so "access%5Ftoken=1" is caught.
            if (namesSecret(percentDecoded(pair.substr(0, pair.find('=')), SpaceAs::Plus))) return true;
            // min keeps remove_prefix in range for the last pair, which has no '&' after it.
            rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        }
    }
    return false;
}

int64_t URLResponse::expectedContentLength() const {
    const std::string* field = headers.find("Content-Length");
    if (!field) return -1;
    // Only a field that is digits and nothing else, and that fits int64_t, counts. "12 ", "-5",
    // "+5" and an overflowing number all give -1.
    int64_t length = -1;
    const char* end = field->data() + field->size();
    auto [ptr, ec] = std::from_chars(field->data(), end, length);
    return ec == std::errc() && ptr == end && length >= 0 ? length : -1;
}

std::string URLResponse::mimeType() const {
    const std::string* field = headers.find("Content-Type");
    if (!field) return "";
    // "Text/HTML ; charset=x" becomes "text/html". Only trailing white space is trimmed.
    std::string type = field->substr(0, field->find(';'));
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())))
        type.pop_back();
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

NetError urlError(URLErrorCode code) {
    // This text stays for kURLErrorUnknown and for any value outside the listed cases.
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
    case kURLErrorRedirectToOtherServer:
        text = "The server sent the request on to another server; it was stopped there, since "
               "it carries a login, key or the user's data.";
        break;
    case kURLErrorInsecureRedirect:
        text = "The server sent the secure request on to an unencrypted (http) address; it was "
               "stopped there.";
        break;
    case kURLErrorBadServerResponse:
        text = "The server's answer could not be read.";
        break;
    case kURLErrorCannotParseResponse:
        text = "The page could not be shown.";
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

namespace {

// What names the server after an error about reaching it, "{}" standing for the server;
// nullptr for other errors.
const char* reachingSentence(int64_t code) {
    switch (code) {
    case kURLErrorTimedOut:
        return "The server {} did not answer in time.";
    case kURLErrorCannotFindHost:
        return "The server {} could not be looked up.";
    case kURLErrorCannotConnectToHost:
        return "The server {} could not be reached.";
    case kURLErrorNetworkConnectionLost:
        return "The exchange with the server {} broke off.";
    case kURLErrorSecureConnectionFailed:
        return "No encrypted connection could be set up with the server {}.";
    case kURLErrorServerCertificateUntrusted:
        return "The certificate came from the server {}.";
    default:
        return nullptr;
    }
}

// The sentence that names `server` ("host:port") after an error about reaching it; "" for
// other errors and an empty `server`.
std::string serverSentence(const NetError& error, const std::string& server) {
    // Both guards matter. For other codes reachingSentence returns nullptr, which must not reach
    // the std::string constructor.
    if (server.empty() || !isFailureToReachServer(error)) return "";
    std::string sentence = reachingSentence(error.code);
    // Each sentence holds exactly one "{}". For a time-out with server "h:443" the result is "The
    // server h:443 did not answer in time."
    return sentence.replace(sentence.find("{}"), 2, server);
}

} // namespace

bool isFailureToReachServer(const NetError& error) {
    // The domain check keeps errors of other domains that share a code number from being counted.
    return error.domain == kURLErrorDomain && reachingSentence(error.code) != nullptr;
}

NetError namingServer(NetError error, const std::string& server) {
    // The sentence follows the existing description after one space.
    if (const std::string sentence = serverSentence(error, server); !sentence.empty())
        error.localizedDescription += " " + sentence;
    return error;
}

} // namespace plat
