#pragma once
// The libcurl backend of platform/net: the only file that talks to libcurl.
//
// Gives: asynchronous exchanges on one worker thread (a multi handle, at most 6
// connections to a host and 24 in all, further exchanges queued), synchronous ones
// on the calling thread, and the cookie engine shared by both (a share handle whose
// cookies are read and replaced as Netscape cookie-file lines). Every exchange gets the
// same safe settings: http and https only (redirects too), at most 5 redirects, peer and
// host verification on (the CA file from setCertificateAuthorityFile, else the system's),
// connect and idle time-outs of the request's interval, an overall limit, no proxy for
// loopback; a failure to reach the server names its host and port (namingServer): the
// server the exchange was with when it failed, a redirect's target included. One
// header is added unasked, "Accept-Encoding: gzip, deflate": those codings are decoded,
// bodies are capped by their decoded size, and an answer in any other coding (br, zstd)
// fails as unreadable. No other header goes unasked (libcurl's own Accept, Content-Type
// and Expect are suppressed).
// Leaves out: HTTP/2 settings, connection reuse tuning, client certificates, proxies'
// authentication, the DNS cache share, resumed transfers.
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::curl {

// What an exchange reports, in order: any number of answers (each a header and its body
// bytes; redirects and later answers start the body again), upload progress, then
// exactly one `done`. Called on the worker thread (asynchronous) or the calling thread
// (synchronous).
class ExchangeSink {
  public:
    virtual ~ExchangeSink() = default;
    virtual void onResponse(const URLResponse& response) = 0;
    virtual void onData(std::string_view bytes) = 0;
    virtual void onUploadProgress(int64_t sent, int64_t total) = 0;
    // `error` is empty for a finished exchange.
    virtual void onDone(const std::optional<NetError>& error) = 0;
};

// The certificate authorities trusted by every later exchange: a PEM file, or "" for
// the system's store.
void setCertificateAuthorityFile(const std::string& path);
std::string certificateAuthorityFile();
// Every later exchange (mail too) waits at most `seconds` without a byte moving, whatever
// its request says; 0 goes back to each request's own interval.
void setLongestTimeout(double seconds);
// `seconds`, cut to that longest time-out when one is set. Any thread.
double cappedWait(double seconds);

// The server of an address as messages name it: host and port, the port the scheme's own
// when the address gives none ("127.0.0.1:465" for "smtps://127.0.0.1"); "" when the
// address cannot be read.
std::string serverOf(const std::string& url);
// The URL-loading error that stands for a libcurl result (`curlCode`, a CURLcode other
// than CURLE_OK), in this layer's words; kURLErrorUnknown for those it has none for.
NetError errorFor(int curlCode);

// Starts an exchange on the worker thread, which keeps the request (and reads its body in
// place) until the exchange ends. False when the address is not a URL at all; then the
// sink hears nothing.
bool startExchange(std::shared_ptr<const URLRequest> request, std::shared_ptr<ExchangeSink> sink);
// Stops the exchange of `sink` if it still runs; its sink hears nothing more from the
// network (the caller drops what is already on its way).
void cancelExchange(const ExchangeSink* sink);
// Runs an exchange on the calling thread, reading the request in place. False when the
// address is not a URL at all.
bool performExchange(const URLRequest& request, ExchangeSink& sink);

// The shared cookie engine, as Netscape cookie-file lines.
std::vector<std::string> cookieLines();
// Forgets every cookie, then adds `lines`.
void replaceCookies(const std::vector<std::string>& lines);

} // namespace plat::curl
