/*
 * Runs a small ESMTP server for tests on its own accepting thread, starting one thread per
 * accepted connection. Each session reads CRLF lines through a Connection, plain or TLS, and walks
 * the client through greeting, EHLO, STARTTLS, AUTH, MAIL, RCPT and DATA. Before each of these
 * stages it asks Impl whether the stage is scripted to drop, stall or answer with a set reply. All
 * state that sessions share (scripts, stored messages and counters) sits behind one mutex in Impl.
 * The destructor stops accepting, wakes every open session, joins all threads, and only then
 * closes the sockets.
 */
#include "tests/support/net/SmtpServer.h"

#include "platform/security/Digest.h"
#include "tests/support/net/Certificates.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace testnet {

namespace {

// One client's connection: a socket, and TLS over it once started.
class Connection {
  public:
    // The descriptor is never closed here; SmtpServer's destructor closes every accepted socket
    // after the sessions have ended.
    explicit Connection(int fd) : fd_(fd) {
        // With SO_RCVTIMEO a recv that waits 10 s fails with EAGAIN, so readLine gives nothing and
        // the session ends, except in a stall, which reads again.
        timeval timeout{10, 0}; // a client that goes quiet does not hold the test up
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    // Only the TLS session is shut down and freed; the socket is left to the server's destructor.
    ~Connection() {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }

    bool startTls(SSL_CTX* context) {
        ssl_ = SSL_new(context);
        SSL_set_fd(ssl_, fd_);
        // Plain text that was pipelined behind STARTTLS is discarded, so it cannot be read as if
        // it had come over TLS.
        buffer_.clear(); // nothing sent before the handshake counts after it
        // SSL_accept returns 1 only when the handshake has completed.
        return SSL_accept(ssl_) == 1;
    }
    bool encrypted() const { return ssl_ != nullptr; }

    void send(const std::string& text) {
        const std::string line = text + "\r\n";
        if (ssl_ != nullptr)
            SSL_write(ssl_, line.data(), int(line.size()));
        else
            (void)!::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
    }

    // One line without its CRLF; nothing when the client has gone.
    std::optional<std::string> readLine() {
        for (;;) {
            // Lines are split on LF, and a CR just before it is dropped, so both "QUIT\r\n" and a
            // bare "QUIT\n" give "QUIT".
            if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            char chunk[4096];
            const long got =
                ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof chunk) : ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero (the peer closed), a time-out and an error all end reading; a partial line left
            // in buffer_ is never returned.
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, size_t(got));
        }
    }

  private:
    int fd_;
    SSL* ssl_ = nullptr;
    std::string buffer_;
};

// Compares the start of the line ignoring case, so "ehlo x" matches EHLO; "DATAX" also matches
// DATA.
bool startsWith(const std::string& line, const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    return line.size() >= n && ::strncasecmp(line.data(), word, n) == 0;
}

// The address between the brackets of "MAIL FROM:<a@b> ...".
std::string bracketedAddress(const std::string& line) {
    // "MAIL FROM:<a@b> SIZE=10" gives "a@b"; "<>" gives "", and so does a line without both
    // brackets in order.
    const size_t open = line.find('<'), close = line.find('>');
    return open != std::string::npos && close != std::string::npos && close > open
               ? line.substr(open + 1, close - open - 1)
               : std::string();
}

} // namespace

// The security mode, user, password and tls are set before the accepting thread starts and only
// read afterwards; the fields from mutex down are guarded by mutex.
struct SmtpServer::Impl {
    Security security;
    std::string user, password;
    SSL_CTX* tls = nullptr;
    int listener = -1;
    std::thread acceptor;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::vector<std::thread> sessions;
    std::vector<int> openSockets;
    std::map<Stage, std::string> answers;
    std::vector<Stage> dropStages;
    std::vector<Stage> stallStages;
    std::vector<SmtpMessage> messages;
    int connections = 0;
    int stalled = 0;
    int leftWhileStalled = 0;

    // The reply is copied out under the lock because a test may call answer() while sessions are
    // running.
    std::optional<std::string> scripted(Stage stage) const {
        std::lock_guard lock(mutex);
        const auto found = answers.find(stage);
        return found == answers.end() ? std::nullopt : std::optional(found->second);
    }

    void acceptLoop() {
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) {
                // Shutting the listener down in the destructor makes accept fail; other failures
                // are retried.
                if (stopping) return;
                continue;
            }
            std::lock_guard lock(mutex);
            // Checked again under the lock, so no session is started once the destructor has begun
            // to gather the sessions.
            if (stopping) {
                ::close(fd);
                return;
            }
            ++connections;
            openSockets.push_back(fd);
            // The thread uses this Impl, which outlives it because the destructor joins every
            // session before impl_ is freed.
            sessions.emplace_back([this, fd] { session(fd); });
        }
    }

    // Closes the connection without a word when `stage` is to be dropped; holds it in
    // silence until the client leaves when `stage` is to stall. True for either.
    bool drops(Stage stage, Connection& client, int fd) {
        bool stalls = false;
        {
            std::lock_guard lock(mutex);
            // A stage listed both to stall and to drop stalls; the stall counter is raised under
            // the same lock.
            stalls = std::find(stallStages.begin(), stallStages.end(), stage) != stallStages.end();
            if (stalls)
                ++stalled;
            else if (std::find(dropStages.begin(), dropStages.end(), stage) == dropStages.end())
                return false;
        }
        if (!stalls) {
            ::shutdown(fd, SHUT_RDWR);
            return true;
        }
        // Whatever the client still sends is read and left unanswered; the receive
        // time-out only makes this look again whether the server is going.
        for (;;) {
            // Clearing errno first tells a client that closed (recv returns 0 and leaves errno
            // alone) from a receive time-out (EAGAIN), after which reading starts again.
            errno = 0;
            if (client.readLine()) continue;
            if (stopping || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
        }
        std::lock_guard lock(mutex);
        // Leaving is counted only when the client ended the connection, not when the server's
        // shutdown did.
        if (!stopping) ++leftWhileStalled;
        return true;
    }

    // Answers `stage` with its scripted reply when there is one; true when it refused.
    bool refused(Connection& client, Stage stage) {
        const std::optional<std::string> reply = scripted(stage);
        if (!reply) return false;
        client.send(*reply);
        // Any reply starting with a digit from 4 up counts as a refusal: "554 5.7.1 Rejected"
        // refuses, while a scripted "250 OK" is sent and the command goes on.
        return !reply->empty() && (*reply)[0] >= '4';
    }

    std::optional<std::pair<std::string, std::string>> login(Connection& client, const std::string& line) {
        // "AUTH PLAIN xyz" gives rest "PLAIN xyz", mechanism "PLAIN" and initial response "xyz"; a
        // bare "AUTH" leaves the mechanism empty, which matches neither branch.
        const std::string rest = line.size() > 5 ? line.substr(5) : std::string();
        std::string mechanism = rest.substr(0, rest.find(' '));
        std::string initial =
            rest.find(' ') == std::string::npos ? std::string() : rest.substr(rest.find(' ') + 1);
        // Sends a 334 prompt and decodes the client's base64 answer; the client hanging up gives
        // nothing.
        auto ask = [&](const char* prompt) -> std::optional<std::string> {
            client.send(prompt);
            std::optional<std::string> answer = client.readLine();
            if (!answer) return std::nullopt;
            return plat::base64Decode(*answer);
        };
        if (::strcasecmp(mechanism.c_str(), "PLAIN") == 0) {
            std::optional<std::string> text = initial.empty() ? ask("334 ") : plat::base64Decode(initial);
            if (!text) return std::nullopt;
            // PLAIN carries authzid NUL user NUL password: "\0u\0pw" has NULs at 0 and 2, giving
            // the user "u" and the password "pw"; fewer than two NULs fail.
            const size_t first = text->find('\0'), second = text->find('\0', first + 1);
            if (first == std::string::npos || second == std::string::npos) return std::nullopt;
            return std::pair(text->substr(first + 1, second - first - 1), text->substr(second + 1));
        }
        if (::strcasecmp(mechanism.c_str(), "LOGIN") == 0) {
            // LOGIN takes the user name from the initial response when there is one, otherwise
            // from a prompt, and always asks for the password with a second prompt.
            std::optional<std::string> name =
                initial.empty() ? ask("334 VXNlcm5hbWU6") : plat::base64Decode(initial);
            if (!name) return std::nullopt;
            std::optional<std::string> secret = ask("334 UGFzc3dvcmQ6");
            if (!secret) return std::nullopt;
            return std::pair(*name, *secret);
        }
        return std::nullopt;
    }

    void session(int fd) {
        Connection client(fd);
        // In smtps mode TLS starts before the greeting; a failed handshake ends the session
        // without a word.
        if (security == Security::Implicit && !client.startTls(tls)) return;
        if (drops(Stage::Greeting, client, fd) || refused(client, Stage::Greeting)) return;
        client.send("220 127.0.0.1 ESMTP test peer");
        SmtpMessage message;
        std::string loggedIn;
        bool greeted = false;
        while (std::optional<std::string> line = client.readLine()) {
            if (startsWith(*line, "EHLO") || startsWith(*line, "HELO")) {
                if (drops(Stage::Ehlo, client, fd)) return;
                if (refused(client, Stage::Ehlo)) continue;
                greeted = true;
                if (startsWith(*line, "HELO")) {
                    client.send("250 127.0.0.1");
                    continue;
                }
                client.send("250-127.0.0.1");
                // STARTTLS is offered only in StartTls mode before encryption, and AUTH only once
                // encrypted, so a Plain server never offers AUTH.
                if (security == Security::StartTls && !client.encrypted()) client.send("250-STARTTLS");
                if (client.encrypted()) client.send("250-AUTH PLAIN LOGIN");
                client.send("250 8BITMIME");
            } else if (startsWith(*line, "STARTTLS")) {
                if (security != Security::StartTls || client.encrypted()) {
                    client.send("502 5.5.1 STARTTLS not offered");
                    continue;
                }
                client.send("220 2.0.0 Ready to start TLS");
                if (!client.startTls(tls)) return;
                // After the handshake the client has to send EHLO again before MAIL is accepted.
                greeted = false;
            } else if (startsWith(*line, "AUTH")) {
                if (drops(Stage::Auth, client, fd)) return;
                if (!client.encrypted()) {
                    client.send("538 5.7.11 Encryption required");
                    continue;
                }
                const auto given = login(client, *line);
                // The scripted AUTH reply is sent only after the whole credential exchange has
                // been read.
                if (refused(client, Stage::Auth)) continue;
                // A server made without a user accepts no login at all, even with an empty name
                // and password.
                if (given && given->first == user && given->second == password && !user.empty()) {
                    loggedIn = given->first;
                    client.send("235 2.7.0 Authentication successful");
                } else {
                    client.send("535 5.7.8 Authentication credentials invalid");
                }
            } else if (startsWith(*line, "MAIL FROM:")) {
                if (drops(Stage::MailFrom, client, fd)) return;
                if (!greeted) {
                    client.send("503 5.5.1 EHLO first");
                } else if (!user.empty() && loggedIn.empty()) {
                    client.send("530 5.7.0 Authentication required");
                } else if (!refused(client, Stage::MailFrom)) {
                    // Each accepted MAIL starts a fresh message, dropping the recipients of the
                    // one before it.
                    message = SmtpMessage{};
                    message.from = bracketedAddress(*line);
                    client.send("250 2.1.0 OK");
                }
            } else if (startsWith(*line, "RCPT TO:")) {
                if (drops(Stage::RcptTo, client, fd)) return;
                if (!refused(client, Stage::RcptTo)) {
                    message.recipients.push_back(bracketedAddress(*line));
                    client.send("250 2.1.5 OK");
                }
            } else if (startsWith(*line, "DATA")) {
                if (drops(Stage::Data, client, fd)) return;
                // DATA with no accepted RCPT is refused before any body is read; it does not check
                // for EHLO.
                if (message.recipients.empty()) {
                    client.send("554 5.5.1 No valid recipients");
                    continue;
                }
                client.send("354 End data with <CR><LF>.<CR><LF>");
                std::string data;
                bool ended = false;
                while (std::optional<std::string> body = client.readLine()) {
                    if (*body == ".") {
                        ended = true;
                        break;
                    }
                    // Dot-unstuffing: a line "..x" is stored as ".x\r\n", and a lone "." ends the
                    // body.
                    data += (!body->empty() && (*body)[0] == '.' ? body->substr(1) : *body) + "\r\n";
                }
                // A client that leaves before the closing dot stores nothing.
                if (!ended) return;
                // A scripted DATA reply answers the end of the body, not the DATA command itself.
                if (refused(client, Stage::Data)) continue;
                message.user = loggedIn;
                message.encrypted = client.encrypted();
                message.data = std::move(data);
                {
                    std::lock_guard lock(mutex);
                    // The message is copied, not reset, so its sender and recipients stay for
                    // another DATA until the next MAIL, RSET or NOOP.
                    messages.push_back(message);
                }
                client.send("250 2.0.0 OK queued");
            } else if (startsWith(*line, "RSET") || startsWith(*line, "NOOP")) {
                // RSET and NOOP both throw away the message being built.
                message = SmtpMessage{};
                client.send("250 2.0.0 OK");
            } else if (startsWith(*line, "QUIT")) {
                client.send("221 2.0.0 Bye");
                return;
            } else {
                client.send("502 5.5.2 Command not recognised");
            }
        }
    }
};

SmtpServer::SmtpServer(Security security, std::string user, std::string password, Certificate certificate)
    : impl_(std::make_unique<Impl>()), security_(security) {
    impl_->security = security;
    impl_->user = std::move(user);
    impl_->password = std::move(password);
    impl_->tls = certs::makeServerContext(certificate);
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero from value-initialization, so bind picks a free loopback port, which
    // getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (impl_->listener < 0 || ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(impl_->listener, 16) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("SMTP test server: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Only the raw Impl pointer is captured; the destructor joins this thread before impl_ is
    // freed.
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

SmtpServer::~SmtpServer() {
    impl_->stopping = true;
    ::shutdown(impl_->listener, SHUT_RDWR); // wakes the accepting thread
    // Joining the acceptor first means no session can be added after this point.
    impl_->acceptor.join();
    std::vector<std::thread> sessions;
    {
        std::lock_guard lock(impl_->mutex);
        for (int fd : impl_->openSockets)
            ::shutdown(fd, SHUT_RDWR);
        // The threads are joined outside the lock because sessions take the same mutex in
        // scripted, drops and when storing messages.
        sessions.swap(impl_->sessions);
    }
    for (std::thread& session : sessions)
        session.join();
    // Descriptors are closed only after every session has ended, so none can be reused while a
    // session still holds it.
    for (int fd : impl_->openSockets)
        ::close(fd);
    ::close(impl_->listener);
    SSL_CTX_free(impl_->tls);
}

std::string SmtpServer::url() const {
    return std::string(security_ == Security::Implicit ? "smtps" : "smtp") +
           "://127.0.0.1:" + std::to_string(port_);
}

void SmtpServer::answer(Stage stage, std::string reply) {
    std::lock_guard lock(impl_->mutex);
    // A later reply for the same stage replaces the earlier one and applies only to commands read
    // after it is set.
    impl_->answers[stage] = std::move(reply);
}

void SmtpServer::dropAt(Stage stage) {
    std::lock_guard lock(impl_->mutex);
    // Adding a stage twice is harmless, since sessions only test whether it is listed.
    impl_->dropStages.push_back(stage);
}

std::vector<SmtpMessage> SmtpServer::messages() const {
    std::lock_guard lock(impl_->mutex);
    // The stored messages are copied out under the lock, because sessions may add more at any
    // time.
    return impl_->messages;
}

int SmtpServer::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

void SmtpServer::stallAt(Stage stage) {
    std::lock_guard lock(impl_->mutex);
    impl_->stallStages.push_back(stage);
}

int SmtpServer::stalled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stalled;
}

int SmtpServer::leftWhileStalled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->leftWhileStalled;
}

} // namespace testnet
