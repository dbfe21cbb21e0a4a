/*
 * Checks a mail server's address and the envelope's addresses, then hands the message to the curl
 * backend, and gives a cancellation flag shared between threads. sendMail runs the checks in order
 * (server, sender, recipient list, each recipient) and returns the first refusal as a readable
 * reason without contacting the server. Only when all pass does it call curl::sendMail, with the
 * CA file that URLConnection resolves. MailCancellation guards its flag and wake callback with one
 * mutex.
 */
#include "platform/net/MailTransfer.h"

#include "platform/net/URLConnection.h"
#include "platform/net/backends/curl/CurlMail.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace plat {

namespace {

std::string lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

} // namespace

std::string mailServerRefusal(const std::string& url) {
    if (url.empty()) return "no mail server is set";
    // Any byte up to 0x20 is refused, so spaces, tabs, CR and LF can never reach the backend's
    // URL.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return "the mail server's address holds a space or control character";
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return "the mail server's address has no scheme";
    const std::string scheme = lowercase(std::string_view(url).substr(0, colon));
    if (scheme != "smtps" && scheme != "smtp")
        return "the mail server's address must start with smtps:// or smtp://";
    std::string_view authority = std::string_view(url).substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return "the mail server's address must not hold a login; the user is a setting of its own";
    if (authority.empty() || authority[0] == ':') return "the mail server's address names no host";
    return "";
}

bool isMailAddress(const std::string& address) {
    // 254 is the longest address that fits an SMTP path.
    if (address.size() > 254) return false;
    const size_t at = address.rfind('@');
    // The last '@' splits local part from host; both must be non-empty, which also keeps
    // host.front() and host.back() below in range.
    if (at == std::string::npos || at == 0 || at + 1 == address.size()) return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7f || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' ||
            c == ':' || c == '\\' || c == '"' || c == '[' || c == ']')
            return false;
    const std::string_view host = std::string_view(address).substr(at + 1);
    // A host may not start or end with '.' or hold "..": "a@b..c" and "a@.b" are refused.
    return host.find('@') == std::string_view::npos && host.front() != '.' && host.back() != '.' &&
           host.find("..") == std::string_view::npos;
}

void MailCancellation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // wake runs with the mutex held, so a setWake from another thread waits until it returns.
    if (wake_) wake_();
}

bool MailCancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void MailCancellation::setWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

MailTransferResult sendMail(const MailServer& server, const MailEnvelope& envelope,
                            const std::string& message, MailCancellation* cancellation) {
    if (std::string refusal = mailServerRefusal(server.url); !refusal.empty()) return {false, refusal};
    if (!isMailAddress(envelope.from))
        return {false, "the sender's address \"" + envelope.from + "\" is not valid"};
    if (envelope.recipients.empty()) return {false, "the mail has no recipient"};
    for (const std::string& to : envelope.recipients)
        if (!isMailAddress(to)) return {false, "the recipient's address \"" + to + "\" is not valid"};
    return curl::sendMail(server, envelope, message, URLConnection::certificateAuthorityFile(), cancellation);
}

} // namespace plat
