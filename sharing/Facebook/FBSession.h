#pragma once
// The standing connection to the social network's REST interface for one user: the
// application's key and secret, the user's session (id, key, secret, expiry), saved
// across launches and restored, logout, the delegates told of logins and logouts, and
// the pacing of REST calls (at most three start within two seconds of a burst's first).
//
// The user id and expiry live in the user defaults ("FBUserId", "FBSessionExpires"); the
// session key and secret in the credential store ("FBSessionKey", "FBSessionSecret"),
// where entries of those names left in the user defaults by older versions are moved
// when the store outlives the run (else they stay in the defaults and are read there).
// Main thread only.
#include "sharing/Facebook/FBError.h"

#include "platform/foundation/PropertyValue.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FBRequest;
class FBSession;

// Declared protocol: sessionDidLogin is required, the others default to doing nothing.
class FBSessionDelegate {
  public:
    virtual ~FBSessionDelegate() = default;
    virtual void sessionDidLogin(FBSession& session, uint64_t uid) = 0;
    virtual void sessionWillLogout(FBSession&, uint64_t /*uid*/) {}
    virtual void sessionDidLogout(FBSession&) {}
    virtual void sessionDidNotLogin(FBSession&) {}
};

// True on a tablet.
bool FBIsDeviceIPad();

// A new empty list that does not keep its elements alive.
template <typename T> std::vector<T*> FBCreateNonRetainingArray() {
    return {};
}

class FBSession : public std::enable_shared_from_this<FBSession> {
  public:
    static constexpr double kBurstWindow = 2.0;
    static constexpr int kBurstSize = 3;
    // The REST endpoint's path on the API host.
    static constexpr const char* kAPIRestPath = "/restserver.php";
    // The credential store's service for the session key and secret.
    static constexpr const char* kCredentialService = "jibberloo.facebook";

    // The shared session (not owned), or nullptr.
    static FBSession* session();
    static void setSession(FBSession* session);

    static std::shared_ptr<FBSession> sessionForApplication(const std::string& key, const std::string& secret,
                                                            FBSessionDelegate* delegate);
    static std::shared_ptr<FBSession> sessionForApplicationGetSessionProxy(const std::string& key,
                                                                           const std::string& getSessionProxy,
                                                                           FBSessionDelegate* delegate);
    static std::shared_ptr<FBSession> initWithKey(const std::string& key, std::optional<std::string> secret,
                                                  std::optional<std::string> getSessionProxy);
    // A keyless session: no delegates, never shared; its logout clears a saved login.
    static std::shared_ptr<FBSession> init();

    ~FBSession();
    FBSession(const FBSession&) = delete;
    FBSession& operator=(const FBSession&) = delete;

    // Told in the order added; not owned.
    std::vector<FBSessionDelegate*>& delegates() { return delegates_; }
    const std::string& apiKey() const { return apiKey_; }
    const std::optional<std::string>& apiSecret() const { return apiSecret_; }
    const std::optional<std::string>& getSessionProxy() const { return getSessionProxy_; }
    uint64_t uid() const { return uid_; }
    const std::optional<std::string>& sessionKey() const { return sessionKey_; }
    const std::optional<std::string>& sessionSecret() const { return sessionSecret_; }
    // Seconds since 2001-01-01; nothing: the session does not expire.
    const std::optional<double>& expirationDate() const { return expirationDate_; }
    bool isConnected() const { return sessionKey_.has_value(); }
    // The REST endpoint over HTTPS; nothing (and `error` says why) when the API host is
    // not set up. apiSecureURL is the same address: every call goes over HTTPS.
    std::optional<std::string> apiURL(FBError* error = nullptr) const;
    std::optional<std::string> apiSecureURL(FBError* error = nullptr) const { return apiURL(error); }

    void begin(uint64_t uid, const std::string& sessionKey, const std::string& sessionSecret,
               std::optional<double> expires);
    // True when a saved, unexpired session was restored (the delegates then heard
    // sessionDidLogin).
    bool resume();
    void cancelLogin();
    // True when the saved login is gone from the defaults and the credential store.
    bool logout();

    // Starts the request now or holds it back until its burst's window closes.
    void send(const std::shared_ptr<FBRequest>& request);
    bool performRequest(const std::shared_ptr<FBRequest>& request, bool enqueue);
    size_t queuedRequests() const { return requestQueue_.size(); }

    void save();
    // True when nothing of the saved login is left.
    bool unsave();
    void deleteFacebookCookies();

    // For the login dialogs. Why a login cannot work (a setting missing), or nothing.
    std::optional<FBError> loginSettingsError() const;
    // The answer of "facebook.auth.getSession" ("uid", "session_key", "secret",
    // "expires"): begins the session with it and resumes it, so the delegates hear
    // sessionDidLogin. An answer without a user id or session key begins nothing and
    // returns the error to fail the login with.
    std::optional<FBError> beginWithSessionAnswer(const plat::PropertyValue& answer);
    // An "expires" value (whole seconds since 1970 as text or number) as seconds since
    // 2001-01-01; nothing for 0 (no expiry), a missing value, or one that is not a whole
    // number of seconds.
    static std::optional<double> expirationDateFromAnswer(const plat::PropertyValue* expires);

  private:
    FBSession() = default;
    void enqueueRequest(const std::shared_ptr<FBRequest>& request);
    void startFlushTimer();
    void requestTimerReady();
    void flushRequestQueue();
    std::vector<FBSessionDelegate*> delegatesToTell() const { return delegates_; }

    std::vector<FBSessionDelegate*> delegates_ = FBCreateNonRetainingArray<FBSessionDelegate>();
    std::string apiKey_;
    std::optional<std::string> apiSecret_;
    std::optional<std::string> getSessionProxy_;
    uint64_t uid_ = 0;
    std::optional<std::string> sessionKey_;
    std::optional<std::string> sessionSecret_;
    std::optional<double> expirationDate_;
    std::deque<std::shared_ptr<FBRequest>> requestQueue_;
    // Start of the current burst's first call; nothing before the first call.
    std::optional<double> lastRequestTime_;
    int32_t requestBurstCount_ = 0;
    bool requestTimerPending_ = false;
};
