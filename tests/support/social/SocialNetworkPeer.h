#pragma once
// The social network's REST interface on 127.0.0.1 over HTTPS (the test authority's
// certificate): an API server and a video server answering "/restserver.php", and a
// login server whose page sets a cookie.
//
// Each call is checked as the real interface checks it: the application key, the MD5
// signature over the sorted text parameters and the right secret (the application's for
// the auth methods, else the session's when "ss" is set, else the application's), and for
// other methods a live session key. Failures answer an "error_response" with the
// interface's codes (101 bad key, 102 session invalid, 104 bad signature, 3 unknown
// method). "facebook.auth.getSession" trades an auth token issued by the test for its
// session; other methods answer what the test scripts.
#include "tests/support/net/TestServers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsocial {

using Params = std::map<std::string, std::string>;

struct PeerSession {
    uint64_t uid = 0;
    std::string key;
    std::string secret;
    std::string expires = "0"; // seconds since 1970 as the answer carries them
    bool expired = false;
};

// One call as the peer saw it.
struct PeerCall {
    std::string server;                         // "api" or "video"
    Params params;                              // text parts by name
    std::vector<testnet::Received::Part> files; // parts without a name (the reader skips their header)
    testnet::Received raw;
    int errorCode = 0; // what it answered; 0 for success
};

class SocialNetworkPeer {
  public:
    SocialNetworkPeer(std::string apiKey, std::string apiSecret);

    // Values for the host settings: "127.0.0.1:<port>".
    std::string apiHost() const;
    std::string videoHost() const;
    std::string loginHost() const;
    // The login page: answers a page and sets the cookie "login_session".
    std::string loginPageURL() const { return login_.url("/login.php"); }

    void addSession(const PeerSession& session);
    void expireSession(const std::string& key);
    void issueAuthToken(const std::string& token, const PeerSession& session);
    // The XML the method answers (its params given).
    void answer(const std::string& method, std::function<std::string(const Params&)> script);
    void answer(const std::string& method, std::string xml);

    std::vector<PeerCall> calls() const;

    static std::string errorXML(int code, const std::string& message, const Params& args);
    static std::string signatureOf(const Params& params, const std::string& secret);

  private:
    testnet::Answer handle(const std::string& server, const testnet::Received& request);

    std::string apiKey_, apiSecret_;
    mutable std::mutex mutex_;
    std::map<std::string, PeerSession> sessions_;
    std::map<std::string, PeerSession> tokens_;
    std::map<std::string, std::function<std::string(const Params&)>> scripts_;
    std::vector<PeerCall> calls_;
    testnet::TestServer api_{testnet::TestServer::Scheme::Https};
    testnet::TestServer video_{testnet::TestServer::Scheme::Https};
    testnet::TestServer login_{testnet::TestServer::Scheme::Https};
};

} // namespace testsocial
