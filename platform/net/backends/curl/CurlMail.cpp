#include "platform/net/backends/curl/CurlMail.h"

#include "platform/net/SmtpReply.h"
#include "platform/net/backends/curl/CurlEngine.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace plat::curl {

namespace {

constexpr double kConnectTimeout = 30.0;
constexpr double kIdleTimeout = 60.0; // no progress for this long ends the exchange
constexpr double kOverallTimeout = 600.0;

struct Upload {
    const std::string& message;
    size_t sent = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const size_t n = std::min(size * count, upload->message.size() - upload->sent);
    std::memcpy(buffer, upload->message.data() + upload->sent, n);
    upload->sent += n;
    return n;
}

// Only what the server says is read; what we send (the login among it) is never looked at.
int watchServer(CURL*, curl_infotype type, char* bytes, size_t size, void* data) {
    if (type == CURLINFO_HEADER_IN) static_cast<SmtpReplyReader*>(data)->feed(std::string_view(bytes, size));
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string bracketed(const std::string& address) {
    return "<" + address + ">";
}

// What went wrong, in words a user can act on; libcurl's own texts go to the log only. A
// failure to reach the server is followed by the sentence that names it.
std::string plainReason(CURLcode code) {
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        return "the mail server does not offer an encrypted connection";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "the mail server's certificate is not trusted";
    case CURLE_SSL_CACERT_BADFILE:
        return "the certificate authorities to trust (the setting \"net.ca_file\") could not be read";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return "a secure connection to the mail server could not be made";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "the mail server's name could not be found";
    case CURLE_COULDNT_CONNECT:
        return "could not connect to the mail server";
    case CURLE_OPERATION_TIMEDOUT:
        return "sending timed out";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return "the connection to the mail server was lost";
    case CURLE_WEIRD_SERVER_REPLY:
        return "the mail server's answer could not be read";
    case CURLE_LOGIN_DENIED:
        return "the mail server refused the login";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "the mail server's address is not valid";
    default:
        return "the mail could not be sent";
    }
}

} // namespace

MailTransferResult sendMail(const MailServer& server, const MailEnvelope& envelope,
                            const std::string& message, const std::string& caFile) {
    static std::once_flag globalSetUp;
    std::call_once(globalSetUp, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return {false, "the mail could not be prepared"};
    std::unique_ptr<curl_slist, ListDeleter> recipients;
    for (const std::string& to : envelope.recipients) {
        curl_slist* grown = curl_slist_append(recipients.get(), bracketed(to).c_str());
        if (grown == nullptr) return {false, "the mail could not be prepared"};
        recipients.release();
        recipients.reset(grown);
    }

    SmtpReplyReader replies;
    Upload upload{message};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, server.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(e, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    const auto milliseconds = [](double seconds) { return std::max(1L, std::lround(seconds * 1000)); };
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(cappedWait(kConnectTimeout)));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(cappedWait(kIdleTimeout))));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, milliseconds(kOverallTimeout));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    if (!server.user.empty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, server.password.c_str());
    }
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, bracketed(envelope.from).c_str());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &readMessage);
    curl_easy_setopt(e, CURLOPT_READDATA, &upload);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // The debug channel is how the server's replies reach us; with a function of our own
    // nothing is printed.
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &watchServer);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &replies);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(e);
    if (code == CURLE_OK) return {true, ""};
    if (const auto& refusal = replies.lastRefusal())
        return {false, "the mail server answered: " + refusal->description()};
    std::string reason = plainReason(code);
    if (const std::string named = serverSentence(errorFor(code), serverOf(server.url)); !named.empty())
        reason += ". " + named;
    std::fprintf(stderr, "jibberloo: mail through %s failed: %s (libcurl: %s%s%s)\n", server.url.c_str(),
                 reason.c_str(), curl_easy_strerror(code), errorText[0] ? "; " : "", errorText);
    return {false, reason};
}

} // namespace plat::curl
