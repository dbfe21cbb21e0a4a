/*
 * Builds a test certificate authority and its server certificates with OpenSSL once per program,
 * and writes the authority's certificate to a folder under the test temp directory. TestServer
 * runs a cpp-httplib server, plain or TLS, on a free loopback port on its own thread. It records
 * each request as a Received and answers from a script for the exact path, or else from a
 * fallback, with optional faults that cut a body short or stall it. RedirectingPeer, the refused
 * and silent loopback ports and the URL and text helpers are built on these. NetTestScope points
 * the platform's networking at the test authority, a scratch documents folder and a scratch cookie
 * file, and undoes this in its destructor.
 */
#include "tests/support/net/TestServers.h"

#include "tests/support/net/Certificates.h"

#include "platform/foundation/Paths.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLConnection.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testnet {

namespace {

// Every certificate-building failure is reported as a runtime_error prefixed "test certificates:
// ", followed by what failed.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// The context holds both the issuer and the subject, so "hash" and "keyid:always" can compute key
// identifiers from the right keys; X509_add_ext adds a copy of the extension, so the one made here
// is freed.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

struct KeyAndCertificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

// A certificate for `commonName`; self-signed (an authority) when `issuer` is empty.
KeyAndCertificate makeCertificate(const char* commonName, const KeyAndCertificate* issuer,
                                  const char* altNames, long serial) {
    KeyAndCertificate made;
    // Each certificate gets its own fresh P-256 key.
    made.key = EVP_EC_gen("P-256");
    require(made.key, "key");
    made.cert = X509_new();
    // Version field 2 is X.509 v3, which extensions require.
    X509_set_version(made.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.cert), serial);
    // Valid from an hour before now until 30 days on, so a check made right after creation passes.
    X509_gmtime_adj(X509_getm_notBefore(made.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(made.cert), 30L * 24 * 3600);
    X509_set_pubkey(made.cert, made.key);
    X509_NAME* name = X509_get_subject_name(made.cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Jibberloo tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // With no issuer the certificate signs itself and names itself as issuer.
    X509* signer = issuer ? issuer->cert : made.cert;
    X509_set_issuer_name(made.cert, X509_get_subject_name(signer));
    addExtension(made.cert, signer, NID_subject_key_identifier, "hash");
    // Issued certificates are server leaves limited to server authentication with the given names;
    // self-signed ones are authorities, with the names added only when given.
    if (issuer) {
        addExtension(made.cert, signer, NID_authority_key_identifier, "keyid:always");
        addExtension(made.cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(made.cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(made.cert, signer, NID_ext_key_usage, "serverAuth");
        addExtension(made.cert, signer, NID_subject_alt_name, altNames);
    } else {
        addExtension(made.cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(made.cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
        if (altNames) addExtension(made.cert, signer, NID_subject_alt_name, altNames);
    }
    // X509_sign returns the signature's size, so anything above zero means success.
    require(X509_sign(made.cert, issuer ? issuer->key : made.key, EVP_sha256()) > 0, "signature");
    return made;
}

// Made once per test program; lives until it ends.
struct Certificates {
    // Two authorities: certificates of the first are trusted once its file is installed, those of
    // the stranger are not.
    KeyAndCertificate authority, stranger;
    // Four server certificates, one for each Certificate kind: right name and authority, wrong
    // name, wrong authority, and self-signed.
    KeyAndCertificate trusted, otherName, otherAuthority, selfSigned;
    std::string authorityFile;
    std::filesystem::path folderToRemove;
    pid_t owner = 0;

    Certificates() {
        authority = makeCertificate("Jibberloo test authority", nullptr, nullptr, 1);
        stranger = makeCertificate("Untrusted test authority", nullptr, nullptr, 2);
        const char* loopback = "IP:127.0.0.1,DNS:localhost";
        trusted = makeCertificate("127.0.0.1", &authority, loopback, 3);
        otherName = makeCertificate("other.invalid", &authority, "DNS:other.invalid", 4);
        otherAuthority = makeCertificate("127.0.0.1", &stranger, loopback, 5);
        selfSigned = makeCertificate("127.0.0.1", nullptr, loopback, 6);
        const std::filesystem::path folder =
            std::filesystem::path(::testing::TempDir()) / ("jibberloo-ca-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        authorityFile = (folder / "authority.pem").string();
        FILE* file = std::fopen(authorityFile.c_str(), "w");
        // If fopen fails, require throws before anything is written and fclose is never reached.
        require(file && PEM_write_X509(file, authority.cert) == 1, "writing the authority's file");
        std::fclose(file);
        folderToRemove = folder;
        owner = ::getpid();
    }
    // The authority's file goes with the test program (not with a forked child).
    ~Certificates() {
        std::error_code ignored;
        // A forked child inherits this static object; without the pid check a child that exits
        // would remove the folder its parent is still using.
        if (::getpid() == owner) std::filesystem::remove_all(folderToRemove, ignored);
    }
    Certificates(const Certificates&) = delete;
    Certificates& operator=(const Certificates&) = delete;

    const KeyAndCertificate& server(Certificate kind) const {
        switch (kind) {
        case Certificate::Trusted:
            return trusted;
        case Certificate::OtherName:
            return otherName;
        case Certificate::OtherAuthority:
            return otherAuthority;
        case Certificate::SelfSigned:
            return selfSigned;
        }
        // Reached only for a value outside the four enumerators; it falls back to the trusted
        // certificate.
        return trusted;
    }
};

Certificates& certificates() {
    // Made on the first call, with initialization safe across threads, and destroyed when the
    // program exits.
    static Certificates made;
    return made;
}

Fields fieldsOf(const httplib::Headers& headers) {
    Fields fields;
    for (const auto& [name, value] : headers)
        fields.emplace_back(name, value);
    return fields;
}

} // namespace

const std::string& certificateAuthorityFile() {
    return certificates().authorityFile;
}

const CertificateFiles& trustedCertificateFiles() {
    // The server's certificate and key are written once, on the first call, beside the authority's
    // file.
    static const CertificateFiles files = [] {
        const Certificates& made = certificates();
        const std::filesystem::path folder = std::filesystem::path(made.authorityFile).parent_path();
        CertificateFiles written{(folder / "server.pem").string(), (folder / "server-key.pem").string()};
        FILE* file = std::fopen(written.certificate.c_str(), "w");
        require(file && PEM_write_X509(file, made.trusted.cert) == 1, "writing the server's certificate");
        std::fclose(file);
        file = std::fopen(written.key.c_str(), "w");
        require(file &&
                    PEM_write_PrivateKey(file, made.trusted.key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
                "writing the server's key");
        std::fclose(file);
        return written;
    }();
    return files;
}

SSL_CTX* certs::makeTrustedServerContext() {
    return makeServerContext(Certificate::Trusted);
}

SSL_CTX* certs::makeServerContext(Certificate kind) {
    const KeyAndCertificate& pair = certificates().server(kind);
    // A new context is made on every call; SmtpServer frees its own in its destructor.
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    require(context && SSL_CTX_use_certificate(context, pair.cert) == 1 &&
                SSL_CTX_use_PrivateKey(context, pair.key) == 1,
            "server context");
    return context;
}

std::optional<std::string> Received::header(const std::string& name) const {
    // Header names are matched ignoring case and only at equal length; with duplicate names the
    // first one wins.
    for (const auto& [n, v] : headers)
        if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
    return std::nullopt;
}

Answer Answer::text(std::string body, int status) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

Answer Answer::json(std::string body, int status) {
    Answer a = text(std::move(body), status);
    a.contentType = "application/json";
    return a;
}

Answer Answer::redirect(std::string location, int status) {
    // The body is the fixed text "moved"; the target travels only in the Location header.
    Answer a = text("moved", status);
    a.headers.emplace_back("Location", std::move(location));
    return a;
}

// For sentPart "abc" and declaredLength 10 the response announces 10 bytes, sends 3 and closes.
Answer Answer::closeMidBody(std::string sentPart, size_t declaredLength) {
    Answer a = text(std::move(sentPart));
    a.fault = Fault::CloseMidBody;
    a.declaredLength = declaredLength;
    return a;
}

// Sends sentPart, then holds the response open for up to `stall` or until the server is destroyed,
// whichever comes first.
Answer Answer::stallAfter(std::string sentPart, std::chrono::milliseconds stall) {
    Answer a = text(std::move(sentPart));
    a.fault = Fault::Stall;
    a.stall = stall;
    return a;
}

// mutex guards scripts, others, received, forgetBodies and stopped; the destructor wakes
// `stopping` so stalled responses end.
struct TestServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::map<std::string, std::function<Answer(const Received&)>> scripts;
    std::function<Answer(const Received&)> others;
    std::vector<Received> received;
    bool forgetBodies = false;

    void handle(const httplib::Request& request, httplib::Response& response, const std::string& body,
                std::vector<Received::Part> parts = {}) {
        // "/a?x=1" is recorded with path "/a" and query "x=1", so scripts are chosen by path
        // alone.
        Received got{request.method, request.path, "", fieldsOf(request.headers), body, std::move(parts)};
        if (size_t q = request.target.find('?'); q != std::string::npos)
            got.query = request.target.substr(q + 1);
        std::function<Answer(const Received&)> script;
        {
            std::lock_guard lock(mutex);
            // The request is recorded before its script runs, so it is kept even when the answer
            // is a fault.
            received.push_back(got);
            // Only the stored copy loses its body and parts; the script still gets them in `got`.
            if (forgetBodies) {
                received.back().body.clear();
                received.back().body.shrink_to_fit();
                received.back().parts.clear();
            }
            if (auto it = scripts.find(request.path); it != scripts.end())
                script = it->second;
            else
                script = others;
        }
        // The script is copied out and called without the lock, so it may call this server's own
        // methods without deadlocking; with no script the answer is 404.
        Answer answer = script ? script(got) : Answer::text("not found", 404);
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            response.set_header(name, value);
        switch (answer.fault) {
        case Answer::Fault::None:
            response.set_content(answer.body, answer.contentType.c_str());
            break;
        case Answer::Fault::CloseMidBody:
            response.set_content_provider(
                answer.declaredLength, answer.contentType.c_str(),
                [part = answer.body](size_t offset, size_t, httplib::DataSink& sink) {
                    // The provider is called again at each new offset; after the first write it
                    // returns false, which ends the connection. An empty part fails on the very
                    // first call.
                    if (offset == 0 && !part.empty()) return sink.write(part.data(), part.size());
                    return false; // the connection closes short of the announced length
                });
            break;
        case Answer::Fault::Stall:
            response.set_chunked_content_provider(
                answer.contentType.c_str(),
                [this, part = answer.body, stall = answer.stall](size_t offset, httplib::DataSink& sink) {
                    if (offset == 0 && !part.empty()) return sink.write(part.data(), part.size());
                    std::unique_lock lock(mutex);
                    // Waits on the server's mutex and condition variable, so the destructor's
                    // notify ends the stall at once instead of after the whole stall period.
                    stopping.wait_for(lock, stall, [&] { return stopped; });
                    return false;
                });
            break;
        }
    }
};

TestServer::TestServer(Scheme scheme, Certificate certificate)
    : impl_(std::make_unique<Impl>()), scheme_(scheme) {
    if (scheme == Scheme::Https) {
        const KeyAndCertificate& pair = certificates().server(certificate);
        impl_->server = std::make_unique<httplib::SSLServer>(pair.cert, pair.key);
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *impl_->server;
    // Limiting keep-alive to one request gives every exchange a connection of its own.
    server.set_keep_alive_max_count(1); // every exchange on a connection of its own
    Impl* impl = impl_.get();
    auto plain = [impl](const httplib::Request& request, httplib::Response& response) {
        // For GET, DELETE and OPTIONS the library has already read any body into request.body.
        impl->handle(request, response, request.body);
    };
    auto withBody = [impl](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) {
        std::string body;
        std::vector<Received::Part> parts;
        // Returns a sink that appends to the given string and always asks for more.
        const auto append = [](std::string& to) {
            return [&to](const char* data, size_t length) {
                to.append(data, length);
                return true;
            };
        };
        if (request.is_multipart_form_data()) {
            // cpp-httplib hands a multipart body over only as its parts.
            reader(
                [&](const httplib::MultipartFormData& header) {
                    // Each part header starts a new Part with empty content, and the data that
                    // follows is appended to the last one.
                    parts.push_back({header.name, header.filename, header.content_type, ""});
                    return true;
                },
                [&](const char* data, size_t length) { return append(parts.back().content)(data, length); });
        } else {
            reader(append(body));
        }
        impl->handle(request, response, body, std::move(parts));
    };
    // ".*" catches every path, so requests are routed by handle's exact-path map rather than by
    // the library.
    server.Get(".*", plain);
    server.Delete(".*", plain);
    server.Options(".*", plain);
    server.Post(".*", withBody);
    server.Put(".*", withBody);
    server.Patch(".*", withBody);
    // bind_to_any_port returns the chosen port, or a value of zero or less on failure.
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: cannot bind to 127.0.0.1");
    // server refers to the object owned by impl_, which lives until the destructor has joined this
    // thread.
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    // The constructor returns only once the server reports that it is running.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
    {
        std::lock_guard lock(impl_->mutex);
        // stopped is set under the lock before notifying, so a stall that starts waiting
        // afterwards sees it and returns at once.
        impl_->stopped = true;
    }
    impl_->stopping.notify_all();
    // Stalled responses have been woken by now, so stop and the join that follows do not wait out
    // their stall periods.
    impl_->server->stop();
    impl_->thread.join();
}

std::string TestServer::url(const std::string& path) const {
    return std::string(scheme_ == Scheme::Https ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string TestServer::urlOnHost(const std::string& host, const std::string& path) const {
    return std::string(scheme_ == Scheme::Https ? "https" : "http") + "://" + host + ":" +
           std::to_string(port_) + path;
}

void TestServer::answerOthers(std::function<Answer(const Received&)> script) {
    std::lock_guard lock(impl_->mutex);
    impl_->others = std::move(script);
}

void TestServer::forgetBodies() {
    std::lock_guard lock(impl_->mutex);
    impl_->forgetBodies = true;
}

void TestServer::answer(const std::string& path, Answer answer) {
    // The fixed answer is copied into a script that returns it for every request to that path.
    this->answer(path, [answer](const Received&) { return answer; });
}

void TestServer::answer(const std::string& path, std::function<Answer(const Received&)> script) {
    std::lock_guard lock(impl_->mutex);
    // A later script for the same path replaces the earlier one.
    impl_->scripts[path] = std::move(script);
}

std::vector<Received> TestServer::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

size_t TestServer::count(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    size_t n = 0;
    // Paths are compared without the query: two requests to "/a" and one to "/a?x=1" count 3 for
    // "/a".
    for (const Received& r : impl_->received)
        n += r.path == path;
    return n;
}

RedirectingPeer::RedirectingPeer(std::string target, int status, TestServer::Scheme scheme)
    : server_(scheme) {
    server_.answerOthers([target = std::move(target), status](const Received& request) {
        return Answer::redirect(target + request.path + (request.query.empty() ? "" : "?" + request.query),
                                status);
    });
}

namespace {

// A TCP socket bound to a free port of 127.0.0.1 (`port`), listening or not.
int loopbackSocket(bool listening, int& port, const char* failure) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero so bind picks a free one, which getsockname reads back into `port`.
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (listening && ::listen(fd, 64) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // On failure the socket is closed before throwing, so no descriptor is left open.
        if (fd >= 0) ::close(fd);
        throw std::runtime_error(failure);
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackPort::LoopbackPort(bool listening, const char* failure) {
    fd_ = loopbackSocket(listening, port_, failure);
}

// A failed constructor throws before the object exists, so a constructed LoopbackPort always holds
// a descriptor to close here.
LoopbackPort::~LoopbackPort() {
    if (fd_ >= 0) ::close(fd_);
}

std::string LoopbackPort::url(const std::string& path) const {
    return "http://" + host() + path;
}

// Bound, never listening: connections are refused.
RefusedPort::RefusedPort() : LoopbackPort(false, "refused port: cannot bind to 127.0.0.1") {}

// Listening, never accepting: connections wait in the backlog.
SilentPort::SilentPort() : LoopbackPort(true, "silent port: cannot listen on 127.0.0.1") {}

std::string loopbackHost(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

std::string serverOf(const std::string& url) {
    const size_t host = url.find("://") + 3;
    return url.substr(host, url.find('/', host) - host);
}

std::string timedOutText(const std::string& server) {
    return "The request timed out. The server " + server + " did not answer in time.";
}

std::string unreachableText(const std::string& server) {
    return "Could not connect to the server. The server " + server + " could not be reached.";
}

NetTestScope::NetTestScope() : folder_(testenv::makeScratchDir("net")) {
    // Connections made during the test trust the test authority's certificate file.
    plat::URLConnection::setCertificateAuthorityFile(certificateAuthorityFile());
    plat::Paths::setDocumentsDirectory(documents());
    plat::HTTPCookieStorage::shared().open(cookieFile());
}

NetTestScope::~NetTestScope() {
    // Connections are cancelled first, so none is still running while the settings below are put
    // back.
    plat::URLConnection::cancelAll();
    plat::URLConnection::setLongestTimeout(0);
    plat::HTTPCookieStorage::shared().close();
    plat::Paths::setDocumentsDirectory("");
    plat::URLConnection::setCertificateAuthorityFile("");
}

std::string NetTestScope::documents() const {
    return folder_ + "/Documents";
}

std::string NetTestScope::cookieFile() const {
    // Cookies are kept in the scratch folder, separate from the default cookie file.
    return folder_ + "/TestCookies.txt"; // not the default file: nothing may switch to that one
}

} // namespace testnet

// ThreadSanitizer cannot see the locks inside the prebuilt cpp-httplib (it is not built
// with the sanitizer), so it reports its worker threads' hand-over as races. Only the
// server's own code is excused; everything of ours stays checked.
extern "C" const char* __tsan_default_suppressions() {
    // Suppresses race reports whose stack passes through libcpp-httplib.so, and no others.
    return "race:libcpp-httplib.so\n";
}
