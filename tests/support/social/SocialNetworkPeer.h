#pragma once
// The social network's REST interface on 127.0.0.1 over HTTPS (the test authority's
// certificate): an API server and a video server answering "/restserver.php", and a
// login server with the dialogs' pages.
//
// Each call is checked as the real interface checks it: the application key, the MD5
// signature over the sorted text parameters and the right secret (the application's for
// the auth methods, else the session's when "ss" is set, else the application's), and for
// other methods a live session key. Failures answer an "error_response" with the
// interface's codes (101 bad key, 102 session invalid, 104 bad signature, 3 unknown
// method). "facebook.auth.getSession" trades an auth token issued by the test for its
// session; "users.hasAppPermission" answers from the permissions granted on the permission
// page unless the test scripts it; other methods answer what the test scripts (the XML of
// a 200 answer, or a whole HTTP answer such as an error page).
//
// The dialogs' pages on the login server, each with a <title>:
//  "/login.php" GET: "Log in", a form (POST to itself) with the fields "email" and "pass"
//    and the query's "api_key" and "next" as hidden fields; sets the cookie
//    "login_session". POST with the account's e-mail and password: a redirect to "next"
//    with "?auth_token=" and a token issued for the account's session (or where
//    setLoginRedirect says); other ones show the form again, titled "Wrong password".
//  "/connect/prompt_permission.php" GET: "Permission", two forms one above the other (each
//    40 points high at the top of the page): "Allow" (grants "ext_perm" to the session's
//    user and redirects to "next") and "Don't Allow" (redirects to "cancel"). A session key
//    the peer does not know gets "Not logged in" without forms.
//  "/connect/prompt_feed.php" POST (multipart): "Post to wall", the prompt, a form with the
//    comment field "user_message" that publishes the story (return key) and a link "Skip"
//    to "cancel", 40 points high at the top of the page. Publishing records the post and
//    redirects to "callback" with "?post_id=<n>".
#include "tests/support/net/TestServers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsocial {

using Params = std::map<std::string, std::string>;

// A story posted through the feed page.
struct PeerPost {
    uint64_t uid = 0;
    std::string attachment, message, actionLinks, targetId;
};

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
    // The requests the dialogs' pages received, oldest first.
    std::vector<testnet::Received> pageRequests() const { return login_.received(); }

    // The login page logs this account in to `session`.
    void setAccount(const std::string& email, const std::string& password, const PeerSession& session);
    // Where a successful login redirects, from the form's "next" and the token issued
    // (by default next + "?auth_token=" + token).
    void setLoginRedirect(std::function<std::string(const std::string& next, const std::string& token)> to);
    bool hasPermission(uint64_t uid, const std::string& permission) const;
    std::vector<PeerPost> posts() const;

    void addSession(const PeerSession& session);
    void expireSession(const std::string& key);
    void issueAuthToken(const std::string& token, const PeerSession& session);
    // The XML the method answers (its params given).
    void answer(const std::string& method, std::function<std::string(const Params&)> script);
    void answer(const std::string& method, std::string xml);
    // The whole HTTP answer (status, type and body) the method gets once the call passed
    // the checks, such as an error page.
    void answer(const std::string& method, testnet::Answer answer);

    std::vector<PeerCall> calls() const;

    static std::string errorXML(int code, const std::string& message, const Params& args);
    static std::string signatureOf(const Params& params, const std::string& secret);

  private:
    testnet::Answer handle(const std::string& server, const testnet::Received& request);
    // The unexpired session of the fields' "session_key", or nullptr; mutex_ held.
    const PeerSession* liveSession(const Params& fields) const;
    testnet::Answer loginPage(const testnet::Received& request);
    testnet::Answer permissionPage(const testnet::Received& request);
    testnet::Answer feedPage(const testnet::Received& request);
    testnet::Answer publishFeed(const testnet::Received& request);

    std::string apiKey_, apiSecret_;
    mutable std::mutex mutex_;
    std::map<std::string, PeerSession> sessions_;
    std::map<std::string, PeerSession> tokens_;
    std::map<std::string, std::function<testnet::Answer(const Params&)>> scripts_;
    std::vector<PeerCall> calls_;
    struct Account {
        std::string email, password;
        PeerSession session;
    };
    std::vector<Account> accounts_;
    std::function<std::string(const std::string&, const std::string&)> loginRedirect_;
    int issued_ = 0;
    std::map<uint64_t, std::vector<std::string>> granted_;
    std::vector<PeerPost> posts_;
    testnet::TestServer api_{testnet::TestServer::Scheme::Https};
    testnet::TestServer video_{testnet::TestServer::Scheme::Https};
    testnet::TestServer login_{testnet::TestServer::Scheme::Https};
};

} // namespace testsocial
