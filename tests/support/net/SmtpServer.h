#pragma once
// An ESMTP server on 127.0.0.1 for mail tests: takes messages and keeps them, with
// scripted refusals.
//
// Speaks EHLO/HELO, STARTTLS (with the test authority's certificate for 127.0.0.1),
// TLS from the first byte (smtps), AUTH PLAIN and AUTH LOGIN (offered only once the
// connection is encrypted), MAIL, RCPT, DATA (dot-unstuffed), RSET, NOOP and QUIT. A
// test may have any stage answered with a reply of its choosing (a refusal ends that
// command, as a real server's would), have the connection dropped without a word at a
// stage or held there in silence (stalled at the greeting, a server that accepts and
// never answers), or run a server that offers no encryption at all or whose certificate
// is not the test authority's.
// Every connection runs on its own thread; the destructor ends them all.
#include "tests/support/net/TestServers.h"

#include <memory>
#include <string>
#include <vector>

namespace testnet {

struct SmtpMessage {
    std::string from;                    // the envelope's, without brackets
    std::vector<std::string> recipients; // likewise
    std::string user;                    // who logged in; "" without a login
    bool encrypted = false;              // whether it came over TLS
    std::string data;                    // the message as sent, CRLF line ends, dots unstuffed
};

class SmtpServer {
  public:
    enum class Security {
        StartTls, // smtp:// offering STARTTLS
        Implicit, // smtps://, TLS from the start
        Plain,    // smtp:// offering no encryption
    };
    enum class Stage { Greeting, Ehlo, Auth, MailFrom, RcptTo, Data };

    // With a user, MAIL is refused until that user has logged in with `password`.
    explicit SmtpServer(Security security = Security::StartTls, std::string user = {},
                        std::string password = {}, Certificate certificate = Certificate::Trusted);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int port() const { return port_; }
    // "smtp://127.0.0.1:<port>" or "smtps://127.0.0.1:<port>".
    std::string url() const;

    // From now on `stage` is answered with `reply` ("554 5.7.1 Rejected"); after the
    // greeting a refusal there closes the connection.
    void answer(Stage stage, std::string reply);
    // From now on the connection is closed, without a reply, where `stage` is reached.
    void dropAt(Stage stage);
    // From now on nothing more is said where `stage` is reached: the connection stays
    // open, silent, until the client leaves or the server goes.
    void stallAt(Stage stage);

    std::vector<SmtpMessage> messages() const;
    // Connections accepted so far.
    int connections() const;
    // Connections that have reached a stall so far, and those of them the client has left.
    int stalled() const;
    int leftWhileStalled() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    Security security_;
};

} // namespace testnet
