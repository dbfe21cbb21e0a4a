#pragma once
// HTTP and HTTPS servers on 127.0.0.1 for network tests, with scripted answers and
// faults, and the certificates they need, made at run time.
//
// A test scripts answers per path (any method), starts exchanges against url(path), and
// reads back what arrived. Paths without a script answer 404. Faults: a port where
// nothing listens (RefusedPort), one that takes connections and never answers
// (SilentPort), a connection closed in the middle of a body, a stall longer than the
// client's time-out, any status, redirects (and loops), bodies of any size, HTTPS servers
// whose certificate names another host, comes from an authority the client does not trust
// or signs itself, and a peer that redirects every request to another server (another
// port, scheme or host name).
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testnet {

using Fields = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct Received {
    std::string method;
    std::string path;
    std::string query; // the raw query, without '?'
    Fields headers;
    std::string body; // empty for multipart/form-data, which arrives as `parts`
    struct Part {
        std::string name, filename, contentType, content;
    };
    std::vector<Part> parts;
    // A header's value (names compared without regard to case).
    std::optional<std::string> header(const std::string& name) const;
};

struct Answer {
    enum class Fault {
        None,
        CloseMidBody, // announces declaredLength, sends `body`, then closes the connection
        Stall,        // sends `body` (chunked), then nothing for `stall`, then closes
    };
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    Fields headers;
    Fault fault = Fault::None;
    size_t declaredLength = 0;
    std::chrono::milliseconds stall{0};

    static Answer text(std::string body, int status = 200);
    static Answer json(std::string body, int status = 200);
    static Answer redirect(std::string location, int status = 302);
    static Answer closeMidBody(std::string sentPart, size_t declaredLength);
    static Answer stallAfter(std::string sentPart, std::chrono::milliseconds stall);
};

enum class Certificate {
    Trusted,        // from the test authority, for 127.0.0.1 and localhost
    OtherName,      // from the test authority, for another host name only
    OtherAuthority, // for 127.0.0.1 and localhost, from an authority nobody trusts
    SelfSigned,     // for 127.0.0.1 and localhost, signed by itself
};

// The test certificate authority: made once per test program, its certificate written
// to a PEM file that the client is given as its CA file.
const std::string& certificateAuthorityFile();

// The trusted server certificate (Certificate::Trusted) and its private key as PEM
// files, for peers that run a server of their own.
struct CertificateFiles {
    std::string certificate, key;
};
const CertificateFiles& trustedCertificateFiles();

// "127.0.0.1:<port>": a server on loopback as a host setting gives it and as the user is
// told it.
std::string loopbackHost(int port);

class TestServer {
  public:
    enum class Scheme { Http, Https };
    explicit TestServer(Scheme scheme = Scheme::Http, Certificate certificate = Certificate::Trusted);
    ~TestServer(); // stops, ending stalls at once
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>", the value of a host setting.
    std::string host() const { return loopbackHost(port_); }
    // "http://127.0.0.1:<port><path>" (or https).
    std::string url(const std::string& path) const;
    // The same on another name of this machine, "localhost" (the trusted certificate
    // names it too): another host to the client, this server all the same.
    std::string urlOnHost(const std::string& host, const std::string& path) const;

    void answer(const std::string& path, Answer answer);
    void answer(const std::string& path, std::function<Answer(const Received&)> script);
    // Answers every path that has no script of its own.
    void answerOthers(std::function<Answer(const Received&)> script);
    // From now on bodies are read and dropped: received() keeps only what came with them
    // (benchmarks, whose uploads would otherwise pile up).
    void forgetBodies();

    std::vector<Received> received() const;
    // Requests that arrived for `path`.
    size_t count(const std::string& path) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    Scheme scheme_;
};

// A server (https unless told) that answers every request with a redirect of `status`
// to the same path and query under `target` ("http://127.0.0.1:<port>", or another host
// name or scheme), and keeps what it received.
class RedirectingPeer {
  public:
    explicit RedirectingPeer(std::string target, int status = 307,
                             TestServer::Scheme scheme = TestServer::Scheme::Https);
    // "127.0.0.1:<port>", the value of a host setting.
    std::string host() const { return server_.host(); }
    int port() const { return server_.port(); }
    std::string url(const std::string& path) const { return server_.url(path); }
    std::vector<Received> received() const { return server_.received(); }

  private:
    TestServer server_;
};

// A port of 127.0.0.1 that the test holds and no server answers on (RefusedPort,
// SilentPort).
class LoopbackPort {
  public:
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    int port() const { return port_; }
    // "127.0.0.1:<port>", the value of a host setting.
    std::string host() const { return loopbackHost(port_); }
    // "http://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const;

  protected:
    // Bound, and if `listening` taking connections; `failure` is thrown when it cannot be.
    LoopbackPort(bool listening, const char* failure);
    ~LoopbackPort();

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that is bound but not listening: every connection is refused.
class RefusedPort : public LoopbackPort {
  public:
    RefusedPort();
};

// A port on 127.0.0.1 that takes connections (the system completes them) and never reads
// or answers: every exchange with it runs into its time-out.
class SilentPort : public LoopbackPort {
  public:
    SilentPort();
};

// The server of an address as the user is told it: host and port ("127.0.0.1:<port>").
std::string serverOf(const std::string& url);
// What a failure that names the server `server` (host and port) says: the client's words,
// then the server, so the user knows which setting's server it was.
std::string timedOutText(const std::string& server);
std::string unreachableText(const std::string& server);

// For a test's lifetime: the client trusts the test authority, the documents folder and
// the cookie file live in a scratch folder, and exchanges still running at the end are
// cancelled before the test's run loop goes away (and a longest time-out the test set is
// lifted).
class NetTestScope {
  public:
    NetTestScope();
    ~NetTestScope();
    const std::string& folder() const { return folder_; }
    std::string documents() const;
    std::string cookieFile() const;

  private:
    std::string folder_;
};

} // namespace testnet
