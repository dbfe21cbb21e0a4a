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
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// What went wrong, in words a user can act on: the results only a mail exchange meets in
// words of their own, every other as every exchange tells it (errorFor), followed by the
// sentence that names the server when it could not be reached. libcurl's own texts go to
// the log only.
std::string reasonFor(CURLcode code, const std::string& url) {
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        return "the mail server does not offer an encrypted connection";
    case CURLE_LOGIN_DENIED:
        return "the mail server refused the login";
    default:
        return namingServer(errorFor(code), serverOf(url)).localizedDescription;
    }
}

// The sockets libcurl holds open for an exchange (the calling thread's), so that a
// cancelled one can be cut. It must outlive the handles that use it.
class OpenSockets {
  public:
    void watch(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &OpenSockets::opened);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &OpenSockets::closed);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    }
    // Ends every exchange on them at once; libcurl still closes them.
    void cut() const {
        for (curl_socket_t socket : open_)
            ::shutdown(socket, SHUT_RDWR);
    }

  private:
    static int opened(void* data, curl_socket_t socket, curlsocktype) {
        static_cast<OpenSockets*>(data)->open_.push_back(socket);
        return CURL_SOCKOPT_OK;
    }
    static int closed(void* data, curl_socket_t socket) {
        std::erase(static_cast<OpenSockets*>(data)->open_, socket);
        return ::close(socket);
    }

    std::vector<curl_socket_t> open_;
};

// Runs the exchange of `easy` on the calling thread until it ends or `cancellation` is
// used: libcurl's multi interface, whose wait cancel() wakes. Nothing when cancelled.
std::optional<CURLcode> perform(CURL* easy, const OpenSockets& sockets, MailCancellation* cancellation) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    if (cancellation) cancellation->setWake([m = multi.get()] { curl_multi_wakeup(m); });
    std::optional<CURLcode> result;
    while (!(cancellation && cancellation->isCancelled())) {
        int running = 0;
        curl_multi_perform(multi.get(), &running);
        int queued = 0;
        if (CURLMsg* message = curl_multi_info_read(multi.get(), &queued);
            message && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    // No wake-up may reach the multi handle once it is gone.
    if (cancellation) cancellation->setWake({});
    // Taken off unfinished, libcurl would say QUIT and wait for an answer a silent server
    // never gives: the connection is cut first.
    if (!result) sockets.cut();
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

} // namespace

MailTransferResult sendMail(const MailServer& server, const MailEnvelope& envelope,
                            const std::string& message, const std::string& caFile,
                            MailCancellation* cancellation) {
    static std::once_flag globalSetUp;
    std::call_once(globalSetUp, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    OpenSockets sockets; // before the handle, which may close a socket as it goes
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

    sockets.watch(e);
    const std::optional<CURLcode> ended = perform(e, sockets, cancellation);
    if (!ended) return {false, "the sending was cancelled", true};
    const CURLcode code = *ended;
    if (code == CURLE_OK) return {true, ""};
    if (const auto& refusal = replies.lastRefusal())
        return {false, "the mail server answered: " + refusal->description()};
    const std::string reason = reasonFor(code, server.url);
    std::fprintf(stderr, "jibberloo: mail through %s failed: %s (libcurl: %s%s%s)\n", server.url.c_str(),
                 reason.c_str(), curl_easy_strerror(code), errorText[0] ? "; " : "", errorText);
    return {false, reason};
}

} // namespace plat::curl
