#pragma once
// Handing a finished mail message to the user's outgoing mail server (SMTP submission).
//
// Gives: a blocking send for worker threads through backends/curl: "smtps://host[:port]"
// (TLS from the start) or "smtp://host[:port]" with STARTTLS required (a server that does
// not offer it is refused before anything is said in clear), the server's certificate
// verified against the CA file of URLConnection::setCertificateAuthorityFile or the
// system's store, a login when a user is given (the mechanism the server offers, PLAIN
// or LOGIN among them), time-outs, and on failure the server's own words ("550 5.7.1
// Relaying denied") or, when it said none, what went wrong with the connection (with the
// server's host and port when it could not be reached or did not answer), and a
// cancellation another thread can use to stop it at any moment. Never logs or returns the
// password.
// Leaves out: plain unencrypted SMTP, OAuth logins, client certificates, proxies,
// delivery status notifications, pipelining choices (libcurl's), and sending in pieces.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

struct MailServer {
    std::string url;      // see above
    std::string user;     // empty: no login
    std::string password; // from the credential store, never a setting
};

struct MailEnvelope {
    std::string from;                    // a bare address, "user@host"
    std::vector<std::string> recipients; // bare addresses
};

struct MailTransferResult {
    bool sent = false;
    std::string reason;     // why not, in words a user can read; "" when sent
    bool cancelled = false; // stopped by its MailCancellation before the server took it
};

// Stops a sendMail under way from another thread (the user's Cancel). Any thread.
class MailCancellation {
  public:
    // The transfer ends at once; a message the server had not taken yet is not sent.
    void cancel();
    bool isCancelled() const;
    // For the transfer: `wake` ends its wait for the network, called by cancel() until
    // it is replaced by an empty one.
    void setWake(std::function<void()> wake);

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> wake_;
};

// "" when `url` names a server this transfer talks to, else why not.
std::string mailServerRefusal(const std::string& url);

// Whether `address` is a bare address this transfer can put in an envelope: a local
// part and a host, nothing that could end a command or a header.
bool isMailAddress(const std::string& address);

// Sends `message` (a whole RFC 5322 message with CRLF line ends) and returns when the
// server has taken it or refused it, or `cancellation` (when given) was used. Any thread;
// blocks it.
MailTransferResult sendMail(const MailServer& server, const MailEnvelope& envelope,
                            const std::string& message, MailCancellation* cancellation = nullptr);

} // namespace plat
