// The session: pacing of call bursts on virtual time, the saved login across restarts
// (key and secret in the credential store), login through "facebook.auth.getSession",
// logout with the login cookies.
#include "tests/sharing/Facebook/FacebookFixture.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLConnection.h"

using plat::PropertyValue;

namespace {

// The credential-store service under which every keyring lookup in these tests finds the session
// key and secret.
constexpr const char* kService = FBSession::kCredentialService;

// Returns whichever UserDefaults is installed as standard at the time of the call, so inside a
// RestartedDefaults scope it yields the reread copy.
plat::UserDefaults& defaults() {
    return plat::UserDefaults::standard();
}

// The user defaults as a new run reads them from their file.
class RestartedDefaults {
  public:
    // previous_ is declared before reread_, so it is set first and reread_ can open the same path;
    // swapping the two declarations would read previous_ before it is set.
    RestartedDefaults() : previous_(&defaults()), reread_(previous_->path()) {
        plat::UserDefaults::installStandard(&reread_);
    }
    // Reinstalls the earlier standard on scope exit; nested instances ("restart", then "again")
    // unwind in reverse order, so each restores the one it replaced.
    ~RestartedDefaults() { plat::UserDefaults::installStandard(previous_); }

  private:
    plat::UserDefaults* previous_;
    plat::UserDefaults reread_;
};

} // namespace

TEST_F(FacebookTest, BurstsStartAtMostThreeCallsPerTwoSeconds) {
    // Each case gives the number of calls made at once and each call's start in seconds after t0:
    // with 7 calls, three start at 0, three at 2 and the last at 4, one burst of three per
    // two-second window.
    struct Case {
        int calls;
        std::vector<double> starts;
    } cases[] = {
        {4, {0, 0, 0, 2}},
        {7, {0, 0, 0, 2, 2, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        std::shared_ptr<FBSession> session = connectedSession();
        const double t0 = state.now();
        RequestLog log;
        for (int i = 0; i < c.calls; ++i)
            FBRequest::requestWithSession(session.get(), &log)->call("m" + std::to_string(i));
        // Thirty seconds of virtual time outlasts every window here, so each queued call starts
        // and ends; the outcome count and the empty queue confirm it.
        state.runFor(30.0);
        std::vector<double> starts;
        // Start times are taken relative to t0 so the expectation does not depend on the clock's
        // starting value.
        for (double t : log.startTimes)
            starts.push_back(t - t0);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(log.started.front(), "m0");
        EXPECT_EQ(log.started.back(), "m" + std::to_string(c.calls - 1)) << "oldest first";
        EXPECT_EQ(log.outcomes, c.calls);
        EXPECT_EQ(session->queuedRequests(), 0u);
    }
}

TEST_F(FacebookTest, ACallAfterTheWindowClosedStartsAheadOfTheWaitingOnes) {
    std::shared_ptr<FBSession> session = connectedSession();
    RequestLog log;
    // At the window's end, just before the held-back call is flushed.
    state.loop().scheduleAt(state.now() + 2.0,
                            [&] { FBRequest::requestWithSession(session.get(), &log)->call("late"); });
    // a, b and c fill the first window and d is held back; the call scheduled at exactly the
    // window's end must start before d, and both in the same instant, startTimes[3] being the late
    // call's start.
    for (const char* method : {"a", "b", "c", "d"})
        FBRequest::requestWithSession(session.get(), &log)->call(method);
    state.runFor(30.0);
    EXPECT_EQ(log.started, (std::vector<std::string>{"a", "b", "c", "late", "d"}));
    EXPECT_EQ(log.startTimes.back(), log.startTimes[3]) << "the waiting call joins the new burst";
}

TEST_F(FacebookTest, ResumeRestoresOnlyASavedUnexpiredSession) {
    // A resume is expected only with a nonzero user id, the session key in the keyring and an
    // expiry that is either absent or strictly after now; an expiry equal to now counts as
    // expired.
    struct Case {
        const char* what;
        std::optional<int64_t> uid;
        std::optional<double> expiresIn; // from now
        bool key;
        bool resumes;
    } cases[] = {
        {"nothing saved", std::nullopt, std::nullopt, false, false},
        {"user id 0", 0, std::nullopt, true, false},
        {"expired", 42, -1.0, true, false},
        {"expiring now", 42, 0.0, true, false},
        {"no expiry entry", 42, std::nullopt, true, true},
        {"expiring later", 42, 60.0, true, true},
        {"no session key anywhere", 42, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults and keyring outlive each loop pass, so the previous case's entries are
        // cleared before this case writes its own.
        for (const char* key : {"FBUserId", "FBSessionExpires"})
            defaults().removeObjectForKey(key);
        keyring->remove(kService, "FBSessionKey");
        if (c.uid) defaults().setInteger(*c.uid, "FBUserId");
        if (c.expiresIn)
            defaults().setObject(PropertyValue::date(state.now() + *c.expiresIn), "FBSessionExpires");
        if (c.key) keyring->set(kService, "FBSessionKey", "key");
        SessionLog heard;
        std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, &heard);
        EXPECT_EQ(session->resume(), c.resumes);
        EXPECT_EQ(session->isConnected(), c.resumes);
        EXPECT_EQ(heard.heard, c.resumes ? std::vector<std::string>{"login 42"} : std::vector<std::string>{});
        if (c.resumes) {
            // With no expiry entry the resumed session has no expiration date at all, not one at
            // now.
            EXPECT_EQ(session->expirationDate(),
                      c.expiresIn ? std::optional(state.now() + *c.expiresIn) : std::nullopt);
        }
        // A refused resume leaves an expired entry in the defaults rather than deleting it.
        if (c.expiresIn && !c.resumes) {
            EXPECT_TRUE(defaults().objectForKey("FBSessionExpires")) << "stale entry stays";
        }
    }
}

TEST_F(FacebookTest, ASavedSessionSignsCallsAfterARestartWithItsSecretsInTheKeyring) {
    peer.answer("pages.isFan", "<pages_isFan_response>1</pages_isFan_response>");
    // The session is dropped at once; the checks below show what its begin already stored: key and
    // secret in the keyring, only the user id in the defaults, and no expiry entry because begin
    // got nullopt.
    connectedSession().reset();
    EXPECT_EQ(keyring->get(kService, "FBSessionKey"), "session-key-42");
    EXPECT_EQ(keyring->get(kService, "FBSessionSecret"), "session-secret-42");
    EXPECT_EQ(defaults().integerForKey("FBUserId"), 42);
    EXPECT_FALSE(defaults().objectForKey("FBSessionKey"));
    EXPECT_FALSE(defaults().objectForKey("FBSessionSecret"));
    EXPECT_FALSE(defaults().objectForKey("FBSessionExpires"));

    // The rereading from file means resume works only from what was actually written, not from
    // values held in memory.
    RestartedDefaults restart;
    SessionLog heard;
    std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, &heard);
    ASSERT_TRUE(session->resume());
    EXPECT_EQ(heard.heard, std::vector<std::string>{"login 42"});
    RequestLog log;
    // The request names no session; the expected answer "1" shows the call went out signed with
    // the resumed key and secret.
    run(FBRequest::requestWithDelegate(&log), "pages.isFan", {{"page_id", "123456789012345"}});
    ASSERT_FALSE(log.error) << log.error->localizedDescription;
    EXPECT_EQ(log.result, PropertyValue("1"));
}

TEST_F(FacebookTest, AnOlderVersionsSecretsInTheUserDefaultsMoveToTheKeyring) {
    defaults().setInteger(42, "FBUserId");
    defaults().setString("old-key", "FBSessionKey");
    defaults().setString("old-secret", "FBSessionSecret");
    // Reread first, so the older entries are read the way a new run would find them in the file.
    RestartedDefaults restart;
    std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr);
    ASSERT_TRUE(session->resume());
    EXPECT_EQ(session->sessionKey(), "old-key");
    EXPECT_EQ(session->sessionSecret(), "old-secret");
    EXPECT_EQ(keyring->get(kService, "FBSessionKey"), "old-key");
    EXPECT_EQ(keyring->get(kService, "FBSessionSecret"), "old-secret");
    // A second reread checks that the removal from the defaults reached the file.
    RestartedDefaults again;
    EXPECT_FALSE(defaults().objectForKey("FBSessionKey"));
    EXPECT_FALSE(defaults().objectForKey("FBSessionSecret"));
}

// Without a keyring the store lasts for the run only: the older entries are what keeps the
// login for the next run, so they stay in the defaults, and every run reads them there.
TEST_F(FacebookTest, WithoutAKeyringAnOlderVersionsSecretsStayInTheUserDefaults) {
    defaults().setInteger(42, "FBUserId");
    defaults().setString("old-key", "FBSessionKey");
    defaults().setString("old-secret", "FBSessionSecret");
    // Two runs show the non-lasting store does not carry the login over, so each run finds it
    // again in the defaults.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        RestartedDefaults restart;
        auto memory = plat::CredentialStore::makeMemory(); // the fallback of a desktop without one
        ASSERT_FALSE(memory->persists());
        plat::CredentialStore::installShared(memory.get());
        std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr);
        ASSERT_TRUE(session->resume());
        EXPECT_EQ(session->sessionKey(), "old-key");
        EXPECT_EQ(session->sessionSecret(), "old-secret");
        EXPECT_FALSE(memory->get(kService, "FBSessionKey")) << "left where it is";
        // Puts the fixture's keyring back as the shared store before memory is destroyed at the
        // end of this pass.
        plat::CredentialStore::installShared(keyring.get());
    }
    // After both runs, a reread from file still shows the older entries.
    RestartedDefaults again;
    EXPECT_EQ(defaults().stringForKey("FBSessionKey"), "old-key");
    EXPECT_EQ(defaults().stringForKey("FBSessionSecret"), "old-secret");
}

TEST_F(FacebookTest, ALoginThroughGetSessionReadsTheExpiryAsWholeSeconds) {
    // Only a plain integer above zero gives a date, counted from the platform's reference date;
    // "0", an empty string, text and exponent notation all give no expiry while the login still
    // succeeds.
    struct Case {
        const char* expires;
        std::optional<double> date;
    } cases[] = {
        {"0", std::nullopt},
        // A single-precision reading would land on 2000000000.
        {"1999999999", 1999999999.0 - plat::kReferenceDateUnixOffset},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"1.9e9", std::nullopt},
    };
    // Feeds the getSession answer to beginWithSessionAnswer and records a refusal as the request's
    // error, so the assertion after the call catches both a failed call and a refused answer.
    struct LoginDelegate : RequestLog {
        FBSession* session = nullptr;
        void requestDidLoad(FBRequest& r, const PropertyValue& answer) override {
            RequestLog::requestDidLoad(r, answer);
            if (std::optional<FBError> failed = session->beginWithSessionAnswer(answer)) error = failed;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expires);
        // The peer hands out token "token" for user 7 with key k7, secret s7 and this case's
        // expiry text.
        peer.issueAuthToken("token", {7, "k7", "s7", c.expires});
        SessionLog heard;
        std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, &heard);
        LoginDelegate login;
        login.session = session.get();
        run(FBRequest::requestWithSession(session.get(), &login), "facebook.auth.getSession",
            {{"auth_token", "token"}});
        ASSERT_FALSE(login.error) << login.error->localizedDescription;
        EXPECT_EQ(heard.heard, std::vector<std::string>{"login 7"});
        EXPECT_EQ(session->sessionSecret(), "s7");
        EXPECT_EQ(session->expirationDate(), c.date);
        // Logging out between cases keeps one case's saved login from reaching the next.
        session->logout();
    }
    std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr);
    std::optional<FBError> failed =
        session->beginWithSessionAnswer(PropertyValue::Dictionary{{"uid", "7"}, {"secret", "s"}});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, kFBErrorBadSessionAnswer);
    EXPECT_FALSE(session->isConnected());
}

TEST_F(FacebookTest, ALoginWithoutItsSettingsFailsWithAClearError) {
    struct Case {
        const char* setting;
        // The API-key case also passes an empty application key, so that setting is missing from
        // both sources.
        std::string appKey;
    } cases[] = {
        {kFBSettingAPIKey, ""},
        {kFBSettingLoginHost, kAppKey},
        {kFBSettingAPIHost, kAppKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string variable = plat::Settings::environmentName(c.setting);
        // The variable is unset for this pass only, restored when unset leaves scope at the end of
        // the pass.
        testenv::ScopedEnv unset(variable.c_str(), std::nullopt);
        std::shared_ptr<FBSession> session = FBSession::sessionForApplication(c.appKey, kAppSecret, nullptr);
        std::optional<FBError> error = session->loginSettingsError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, kFBErrorSettingMissing);
        // The message must name the missing setting inside double quotes.
        EXPECT_NE(error->localizedDescription.find(std::string("\"") + c.setting + "\""), std::string::npos);
    }
    // With the fixture's settings and a real key, no error is reported.
    EXPECT_FALSE(FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr)->loginSettingsError());
}

TEST_F(FacebookTest, LogoutForgetsTheSessionAndTheLoginHostsCookies) {
    testnet::TestServer elsewhere(testnet::TestServer::Scheme::Https);
    testnet::Answer other = testnet::Answer::text("other");
    other.headers.emplace_back("Set-Cookie", "kept=1; Path=/; Max-Age=3600");
    elsewhere.answer("/", other);
    // The ASSERT inside the lambda returns only from the lambda, so a failed fetch is reported but
    // the test goes on.
    auto fetch = [&](const std::string& url) {
        plat::URLConnection::Result r = plat::URLConnection::sendSynchronousRequest(plat::URLRequest(url));
        ASSERT_FALSE(r.error) << r.error->localizedDescription;
    };
    auto cookieNames = [] {
        std::set<std::string> names;
        for (const plat::HTTPCookie& cookie : plat::HTTPCookieStorage::shared().cookies())
            names.insert(cookie.name);
        return names;
    };

    struct Case {
        const char* what;
        bool connected;
        std::vector<std::string> heard;
    } cases[] = {
        {"connected", true, {"will logout 42", "did logout"}},
        {"keyless session", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fetching the login page sets the login_session cookie checked just below.
        fetch(peer.loginPageURL());
        // Another host's cookies stay: "localhost" is another name for the same loopback.
        fetch("https://localhost:" + std::to_string(elsewhere.port()) + "/");
        ASSERT_EQ(cookieNames(), (std::set<std::string>{"login_session", "kept"}));
        SessionLog heard;
        std::shared_ptr<FBSession> connected = connectedSession(&heard);
        // The keyless case logs out a session from init(): no delegate messages, yet the login
        // cookie and the connected session's saved login must still be gone.
        std::shared_ptr<FBSession> session = c.connected ? connected : FBSession::init();
        session->logout();
        EXPECT_EQ(heard.heard, c.heard);
        EXPECT_EQ(cookieNames(), std::set<std::string>{"kept"});
        EXPECT_FALSE(keyring->get(kService, "FBSessionKey"));
        EXPECT_FALSE(keyring->get(kService, "FBSessionSecret"));
        EXPECT_FALSE(defaults().objectForKey("FBUserId"));
        RestartedDefaults restart;
        // Rereading the defaults confirms nothing remains for a new run to resume.
        EXPECT_FALSE(FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr)->resume());
    }
}

TEST_F(FacebookTest, TheFirstKeyedSessionIsSharedUntilItGoes) {
    // A session from init() has no application key and is never made the shared one.
    std::shared_ptr<FBSession> keyless = FBSession::init();
    EXPECT_EQ(FBSession::session(), nullptr);
    std::shared_ptr<FBSession> first = FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr);
    // A later keyed session does not replace the first as the shared one.
    std::shared_ptr<FBSession> second = FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr);
    EXPECT_EQ(FBSession::session(), first.get());
    // Releasing the shared session clears it, and the next keyed session becomes the shared one.
    first.reset();
    EXPECT_EQ(FBSession::session(), nullptr);
    std::shared_ptr<FBSession> third = FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr);
    EXPECT_EQ(FBSession::session(), third.get());
}
