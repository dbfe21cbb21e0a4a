/*
 * Keeps one user's session with the social network's REST interface. begin and
 * beginWithSessionAnswer set the user id, key, secret and expiry and save them; resume reads them
 * back and tells the delegates of the login; logout clears memory, cookies and storage. The id and
 * expiry go to the user defaults, while the key and secret pass through readSecret and writeSecret
 * to the credential store. Requests go out through send, whose performRequest counts the calls
 * started within a window from the burst's first call. Calls past the burst size wait in a queue,
 * which a run-loop timer drains at the window's end.
 */
#include "sharing/Facebook/FBSession.h"

#include "sharing/Facebook/FBRequest.h"
#include "sharing/Facebook/FBSettings.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/security/CredentialStore.h"

#include <charconv>
#include <cmath>

namespace {

// Names of the saved entries: the first and last are user-defaults keys, and the middle two are
// credential-store entries that readSecret also looks for in the defaults.
constexpr const char* kUserIdKey = "FBUserId";
constexpr const char* kSessionKeyKey = "FBSessionKey";
constexpr const char* kSessionSecretKey = "FBSessionSecret";
constexpr const char* kExpiresKey = "FBSessionExpires";

// Not owned: set by initWithKey when empty or by setSession, and cleared by the destructor of the
// session it names, so it never outlives that session.
FBSession* sharedSession = nullptr;

plat::CredentialStore& store() {
    return plat::CredentialStore::shared();
}

// The store's entry `name`; one still in the user defaults is moved into the store.
std::optional<std::string> readSecret(const char* name) {
    // The store is read first, so a value there wins over any copy still left in the defaults.
    if (std::optional<std::string> value = store().get(FBSession::kCredentialService, name)) return value;
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    std::optional<std::string> old = defaults.stringForKey(name);
    if (!old) return std::nullopt;
    // Moved only into a store that outlives the run, and removed from the defaults only
    // once it holds it, so nothing is lost; with a store of one run it stays where it is.
    if (store().persists() && store().set(FBSession::kCredentialService, name, *old))
        defaults.removeObjectForKey(name);
    // Returned whether or not the move happened, so a value left in the defaults still serves this
    // run.
    return old;
}

// False when the store did not take the change.
bool writeSecret(const char* name, const std::optional<std::string>& value) {
    const bool written = value ? store().set(FBSession::kCredentialService, name, *value)
                               : store().remove(FBSession::kCredentialService, name);
    // Any copy in the defaults is dropped whatever the store did, so readSecret can never move an
    // older value back over this change.
    plat::UserDefaults::standard().removeObjectForKey(name);
    return written;
}

// Whole decimal seconds, or nothing.
std::optional<int64_t> wholeNumber(const plat::PropertyValue& value) {
    // Integers pass straight through; text must be wholly a decimal number that fits int64_t, so
    // "1700000000" gives 1700000000, while "17x", "" or an overflowing value give nothing.
    if (value.isInteger()) return value.asInteger();
    if (!value.isString()) return std::nullopt;
    const std::string& text = value.asString();
    int64_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

std::optional<std::string> textOf(const plat::PropertyValue* value) {
    if (value && value->isString()) return value->asString();
    return std::nullopt;
}

} // namespace

bool FBIsDeviceIPad() {
    return plat::Device::isTablet();
}

FBSession* FBSession::session() {
    return sharedSession;
}

void FBSession::setSession(FBSession* session) {
    sharedSession = session;
}

// The new session also becomes the shared one if none is; the given delegate, if any, is the first
// one told.
std::shared_ptr<FBSession> FBSession::sessionForApplication(const std::string& key, const std::string& secret,
                                                            FBSessionDelegate* delegate) {
    std::shared_ptr<FBSession> session = initWithKey(key, secret, std::nullopt);
    if (delegate) session->delegates_.push_back(delegate);
    return session;
}

std::shared_ptr<FBSession> FBSession::sessionForApplicationGetSessionProxy(const std::string& key,
                                                                           const std::string& getSessionProxy,
                                                                           FBSessionDelegate* delegate) {
    std::shared_ptr<FBSession> session = initWithKey(key, std::nullopt, getSessionProxy);
    if (delegate) session->delegates_.push_back(delegate);
    return session;
}

std::shared_ptr<FBSession> FBSession::initWithKey(const std::string& key, std::optional<std::string> secret,
                                                  std::optional<std::string> getSessionProxy) {
    // Made through shared_ptr so that shared_from_this works when the flush timer needs to hold
    // the session.
    std::shared_ptr<FBSession> session(new FBSession());
    // Only the first keyed session becomes the shared one; later ones leave it as it is until that
    // session is destroyed or setSession replaces it.
    if (!sharedSession) sharedSession = session.get();
    session->apiKey_ = key;
    session->apiSecret_ = std::move(secret);
    session->getSessionProxy_ = std::move(getSessionProxy);
    return session;
}

std::shared_ptr<FBSession> FBSession::init() {
    return std::shared_ptr<FBSession>(new FBSession());
}

FBSession::~FBSession() {
    if (sharedSession == this) sharedSession = nullptr;
}

std::optional<std::string> FBSession::apiURL(FBError* error) const {
    return FBServiceURL(kFBSettingAPIHost, kAPIRestPath, error);
}

// Saves but tells no delegate; beginWithSessionAnswer follows it with resume for that.
void FBSession::begin(uint64_t uid, const std::string& sessionKey, const std::string& sessionSecret,
                      std::optional<double> expires) {
    uid_ = uid;
    sessionKey_ = sessionKey;
    sessionSecret_ = sessionSecret;
    expirationDate_ = expires;
    save();
}

void FBSession::save() {
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // A zero id means no login, so the entry is removed rather than stored; resume reads a missing
    // or zero id as nothing saved.
    if (uid_)
        defaults.setInteger(static_cast<int64_t>(uid_), kUserIdKey);
    else
        defaults.removeObjectForKey(kUserIdKey);
    writeSecret(kSessionKeyKey, sessionKey_);
    writeSecret(kSessionSecretKey, sessionSecret_);
    // An expiry the file cannot hold (decades away) is kept as none rather than leaving an
    // older one in place.
    if (!expirationDate_ || !defaults.setObject(plat::PropertyValue::date(*expirationDate_), kExpiresKey))
        defaults.removeObjectForKey(kExpiresKey);
    defaults.synchronize();
}

bool FBSession::unsave() {
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.removeObjectForKey(kUserIdKey);
    defaults.removeObjectForKey(kExpiresKey);
    // Each removal is attempted even after one fails, since writeSecret is called before `&& gone`
    // is read; the result is true only when both store removals and the synchronize succeed.
    bool gone = writeSecret(kSessionKeyKey, std::nullopt);
    gone = writeSecret(kSessionSecretKey, std::nullopt) && gone;
    return defaults.synchronize() && gone;
}

bool FBSession::resume() {
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    const uint64_t uid = static_cast<uint64_t>(defaults.integerForKey(kUserIdKey));
    if (uid == 0) return false;
    std::optional<double> expires;
    if (std::optional<plat::PropertyValue> saved = defaults.objectForKey(kExpiresKey);
        saved && saved->isDate())
        expires = saved->asDate();
    // An expiry at or before now stops the restore; the saved entries stay until the next save or
    // logout.
    if (expires && *expires <= plat::now()) return false;
    std::optional<std::string> key = readSecret(kSessionKeyKey);
    // The secret may be missing; the session then resumes with none.
    std::optional<std::string> secret = readSecret(kSessionSecretKey);
    // Without its key the saved session cannot sign a call: no login to report.
    if (!key) return false;
    uid_ = uid;
    sessionKey_ = std::move(key);
    sessionSecret_ = std::move(secret);
    expirationDate_ = expires;
    // delegatesToTell returns a copy, so a delegate that changes the list during its call does not
    // disturb the loop.
    for (FBSessionDelegate* delegate : delegatesToTell())
        delegate->sessionDidLogin(*this, uid_);
    return true;
}

void FBSession::cancelLogin() {
    // A connected session has nothing to cancel; otherwise every delegate hears
    // sessionDidNotLogin.
    if (isConnected()) return;
    for (FBSessionDelegate* delegate : delegatesToTell())
        delegate->sessionDidNotLogin(*this);
}

bool FBSession::logout() {
    // Without a connection no delegate is told, but the cookies and any saved login are still
    // cleared, which is how a keyless init() session wipes a saved login.
    if (!isConnected()) {
        deleteFacebookCookies();
        return unsave();
    }
    // sessionWillLogout comes while uid_ still names the user; the fields are cleared before
    // unsave and sessionDidLogout, so delegates then see a disconnected session.
    for (FBSessionDelegate* delegate : delegatesToTell())
        delegate->sessionWillLogout(*this, uid_);
    deleteFacebookCookies();
    uid_ = 0;
    sessionKey_.reset();
    sessionSecret_.reset();
    expirationDate_.reset();
    const bool gone = unsave();
    for (FBSessionDelegate* delegate : delegatesToTell())
        delegate->sessionDidLogout(*this);
    return gone;
}

void FBSession::deleteFacebookCookies() {
    std::optional<std::string> host = FBServiceHost(kFBSettingLoginHost);
    if (!host) return; // never set up: no login page ever set a cookie
    // Cookies are kept by host name, without the port.
    std::string name = *host;
    // "[::1]:8443" gives "::1", "login.host:8443" gives "login.host", and a plain host stays as it
    // is; FBServiceHost already checked the form, so a '[' always has its ']'.
    if (name.front() == '[')
        name = name.substr(1, name.find(']') - 1);
    else if (const size_t colon = name.find(':'); colon != std::string::npos)
        name.resize(colon);
    plat::HTTPCookieStorage::shared().deleteCookies(name);
}

std::optional<FBError> FBSession::loginSettingsError() const {
    if (apiKey_.empty()) return FBSettingMissingError(kFBSettingAPIKey);
    if (!apiSecret_ && !getSessionProxy_) return FBSettingMissingError(kFBSettingAPISecret);
    FBError error;
    // Both hosts must be set and well formed; the first one that fails fills `error`.
    if (!FBServiceHost(kFBSettingLoginHost, &error) || !FBServiceHost(kFBSettingAPIHost, &error))
        return error;
    return std::nullopt;
}

std::optional<double> FBSession::expirationDateFromAnswer(const plat::PropertyValue* expires) {
    if (!expires) return std::nullopt;
    const std::optional<int64_t> seconds = wholeNumber(*expires);
    // Zero or negative means no expiry; N seconds since 1970 becomes N minus
    // kReferenceDateUnixOffset.
    if (!seconds || *seconds <= 0) return std::nullopt;
    return static_cast<double>(*seconds) - plat::kReferenceDateUnixOffset;
}

std::optional<FBError> FBSession::beginWithSessionAnswer(const plat::PropertyValue& answer) {
    const std::optional<std::string> uidText = textOf(answer.find("uid"));
    const std::optional<std::string> key = textOf(answer.find("session_key"));
    uint64_t uid = 0;
    if (uidText) {
        // The id text must be all digits and fit uint64_t; anything else, overflow included,
        // counts as 0 and fails the answer.
        const auto [end, ec] = std::from_chars(uidText->data(), uidText->data() + uidText->size(), uid);
        if (ec != std::errc() || end != uidText->data() + uidText->size()) uid = 0;
    }
    if (uid == 0 || !key || key->empty())
        return FBError{kFBClientErrorDomain,
                       kFBErrorBadSessionAnswer,
                       "The social network's answer holds no session.",
                       {}};
    // A missing or non-text secret begins the session with an empty one.
    begin(uid, *key, textOf(answer.find("secret")).value_or(""),
          expirationDateFromAnswer(answer.find("expires")));
    // resume reloads what begin saved and tells the delegates sessionDidLogin; an expiry already
    // past makes it stop before telling them.
    resume();
    return std::nullopt;
}

void FBSession::send(const std::shared_ptr<FBRequest>& request) {
    performRequest(request, true);
}

bool FBSession::performRequest(const std::shared_ptr<FBRequest>& request, bool enqueue) {
    // lastRequestTime_ is the burst's first call. For example, with a first call at t=10.0, calls
    // at 10.5 and 11.0 bring the count to 3 and start; one at 11.5 makes 4 > 3 and waits; any call
    // from 12.0 on opens a new burst.
    const bool inBurst = lastRequestTime_ && plat::now() < *lastRequestTime_ + kBurstWindow;
    if (inBurst) {
        // The count rises even for a held-back call, so every later call in the same window is
        // also held until it closes.
        if (++requestBurstCount_ > kBurstSize) {
            if (enqueue) enqueueRequest(request);
            return false;
        }
        request->connect();
        return true;
    }
    request->connect();
    // A new burst: this call is its first, and the window is measured from the request's own
    // timestamp.
    requestBurstCount_ = 1;
    lastRequestTime_ = request->timestamp();
    return true;
}

void FBSession::enqueueRequest(const std::shared_ptr<FBRequest>& request) {
    // First in, first out, and the timer is armed in case none is pending.
    requestQueue_.push_back(request);
    startFlushTimer();
}

void FBSession::startFlushTimer() {
    // Only one timer at a time; with no burst started there is no window end to wait for.
    if (requestTimerPending_ || !lastRequestTime_) return;
    requestTimerPending_ = true;
    // At the window's end exactly, so that the call it starts opens a new burst; the
    // event holds the session until then.
    plat::RunLoop::main().scheduleAt(*lastRequestTime_ + kBurstWindow,
                                     [self = shared_from_this()] { self->requestTimerReady(); });
}

void FBSession::requestTimerReady() {
    // Cleared before flushing, so that a flush stopped by a full new burst can arm the next timer.
    requestTimerPending_ = false;
    flushRequestQueue();
}

void FBSession::flushRequestQueue() {
    while (!requestQueue_.empty()) {
        std::shared_ptr<FBRequest> request = requestQueue_.front();
        // enqueue is false because the held-back request is still at the front; it is popped only
        // once started, so the queue keeps its order.
        if (!performRequest(request, false)) {
            startFlushTimer();
            return;
        }
        requestQueue_.pop_front();
    }
}
