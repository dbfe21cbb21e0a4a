// The social network's dialogs against the loopback peer's pages, driven as a user would:
// typing into the page's fields and tapping its buttons and links through the window.
#include "sharing/Facebook/FBDialogURL.h"
#include "sharing/Facebook/FBLoginButton.h"
#include "sharing/Facebook/FBLoginDialog.h"
#include "sharing/Facebook/FBPermissionDialog.h"
#include "sharing/Facebook/FBStreamDialog.h"
#include "tests/sharing/Facebook/FacebookFixture.h"
#include "tests/sharing/Facebook/PageInput.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/services/URLOpener.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/support/web/PageWorkerEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The login form's credentials, which the peer accepts for kAnn's session once the constructor
// registers them with setAccount.
constexpr char kEmail[] = "ann@example.test";
constexpr char kPassword[] = "correct horse";
// uid 7, session key, session secret and expiry in Unix seconds. The login test expects the
// session's expirationDate to be that expiry less kReferenceDateUnixOffset.
const testsocial::PeerSession kAnn{7, "session-key-7", "session-secret-7", "1900000000"};

// Everything a dialog told its delegate, one line each.
struct DialogLog : FBDialogDelegate {
    // Delegate calls in the order they arrived, so a test can check both which outcome fired and
    // that it fired once.
    std::vector<std::string> heard;
    std::optional<FBError> error;
    // Returned from dialogShouldOpenURLInExternalBrowser; the link test sets it false to check
    // that nothing reaches the opener.
    bool openLinks = true;
    void dialogDidSucceed(FBDialog&) override { heard.push_back("succeed"); }
    void dialogDidCancel(FBDialog&) override { heard.push_back("cancel"); }
    void dialogDidFailWithError(FBDialog&, const FBError& e) override {
        heard.push_back("fail");
        error = e;
    }
    bool dialogShouldOpenURLInExternalBrowser(FBDialog&, const std::string& url) override {
        heard.push_back("link " + url);
        return openLinks;
    }
};

class DialogTest : public FacebookTest {
  protected:
    // Forces the phone layout, installs this test's page engine and recording URL opener as the
    // process-wide backends, and makes the fixture window key. The peer account is set up before
    // any dialog is shown.
    DialogTest() {
        plat::Device::setTablet(false);
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        plat::installWebPageEngine(engine.get());
        plat::installURLOpenerBackend(&opener);
        window->makeKeyAndVisible();
        peer.setAccount(kEmail, kPassword, kAnn);
    }
    // Uninstalls both backends before the members holding them are destroyed, so nothing
    // process-wide keeps pointing at a freed engine or opener.
    ~DialogTest() override {
        plat::installURLOpenerBackend(nullptr);
        plat::installWebPageEngine(nullptr);
    }

    void tapInPage(const FBDialog& dialog, plat::Point point) { fbtest::tapInPage(state, dialog, point); }
    void typeInto(const FBDialog& dialog, size_t index, const std::string& text, bool pressReturn = false) {
        fbtest::typeInto(state, dialog, index, text, pressReturn);
    }
    void logIn(const FBDialog& dialog, const std::string& password = kPassword) {
        fbtest::logIn(state, dialog, kEmail, password);
    }
    // A dialog that has ended and faded out is removed from the window, so this goes false.
    bool onScreen(const FBDialog& dialog) const { return dialog.isDescendantOf(window.get()); }
    // Lists each REST call the peer received by its "method" parameter. at() throws if a call
    // lacks one.
    std::vector<std::string> methodsCalled() const {
        std::vector<std::string> methods;
        for (const testsocial::PeerCall& call : peer.calls())
            methods.push_back(call.params.at("method"));
        return methods;
    }
    // The last request the pages received for `path`.
    testnet::Received lastPageRequest(const std::string& path) const {
        // Stays default-constructed when the path was never requested; tests read its empty method
        // as "no request".
        testnet::Received last;
        for (const testnet::Received& r : peer.pageRequests())
            if (r.path == path) last = r;
        return last;
    }

    // Members are initialised in declaration order, and the engine is built from this rasterizer,
    // so it must stay declared above engine.
    std::shared_ptr<plat::TextRasterizer> text = plat::sdl_ttf::makeTextRasterizer();
    std::unique_ptr<plat::WebPageEngine> engine = testweb::makePageWorkerEngine(text);
    plat::url_opener_backends::RecordingURLOpener opener;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>();
    DialogLog dialogLog;
    SessionLog sessionLog;
};

// A user logs in through the page's form; a wrong password first only shows the form again.
// The token the success URL carries is traded for the session, whose delegates hear of the
// login before the dialog's delegate hears of the success.
TEST_F(DialogTest, LoginFormTradesTheTokenForASession) {
    // Walks the whole login: the first page with its spinner, a rejected password, the token
    // traded for a session, the dialog fading out, and a signed call made with the new session.
    std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, &sessionLog);
    std::shared_ptr<FBLoginDialog> dialog = FBLoginDialog::initWithSession(session);
    dialog->setDelegate(&dialogLog);
    dialog->setTag(1);
    dialog->show();
    EXPECT_TRUE(onScreen(*dialog));
    EXPECT_TRUE(dialog->spinner()->isAnimating());
    // Gives the page engine time to fetch and lay out the login page; until then the title and
    // form fields are not there.
    state.runFor(1.0);

    const testnet::Received page = lastPageRequest("/login.php");
    EXPECT_EQ(page.method, "GET");
    EXPECT_EQ(page.query, std::string("fbconnect=1&connect_display=touch&api_key=") + kAppKey +
                              "&next=fbconnect://success");
    EXPECT_NE(page.header("Cookie").value_or("").find("test_cookie=1"), std::string::npos);
    EXPECT_EQ(dialog->title(), "Log in");
    EXPECT_TRUE(dialog->spinner()->isHidden());
    // Index 0 is the email field and index 1 the password field, as the typeInto calls below use
    // them.
    ASSERT_EQ(dialog->webView()->formTextFields().size(), 2u);

    // Typing brings the keyboard up; upright, the web view keeps its place under it.
    const plat::Rect webFrame = dialog->webView()->frame();
    typeInto(*dialog, 0, kEmail);
    EXPECT_TRUE(dialog->showingKeyboard());
    EXPECT_EQ(dialog->webView()->frame(), webFrame);
    // Pressing return submits the form. The wrong password gets a page titled "Wrong password",
    // and the dialog's delegate hears nothing.
    typeInto(*dialog, 1, "wrong", true);
    EXPECT_FALSE(dialog->showingKeyboard());
    EXPECT_EQ(dialog->title(), "Wrong password");
    EXPECT_TRUE(dialogLog.heard.empty());
    EXPECT_TRUE(dialog->spinner()->isHidden()); // shown for the first page only

    // The dialog ends itself; nothing else holds it.
    std::weak_ptr<FBLoginDialog> weak = dialog;
    // After this only the weak pointer is held here, so the dialog must keep itself alive until it
    // ends.
    dialog.reset();
    // The temporary from lock() lasts for the whole logIn call.
    logIn(*weak.lock());
    EXPECT_EQ(sessionLog.heard, std::vector<std::string>{"login 7"});
    EXPECT_EQ(dialogLog.heard, std::vector<std::string>{"succeed"});
    EXPECT_EQ(methodsCalled(), std::vector<std::string>{"facebook.auth.getSession"});
    // The peer issues tokens as "token-N", and this is the first one of the test.
    EXPECT_EQ(peer.calls().at(0).params.at("auth_token"), "token-1");
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(session->uid(), 7u);
    EXPECT_EQ(session->sessionKey(), "session-key-7");
    EXPECT_EQ(session->sessionSecret(), "session-secret-7");
    ASSERT_TRUE(session->expirationDate());
    // The Unix expiry is shifted onto the platform's reference-date epoch.
    EXPECT_EQ(*session->expirationDate(), 1900000000.0 - plat::kReferenceDateUnixOffset);
    state.runFor(1.0);
    // A second of running lets the fade finish and the dialog leave the window, after which
    // nothing holds it.
    EXPECT_TRUE(weak.expired()); // faded out and off the window

    // The session works for signed calls.
    peer.answer("users.getLoggedInUser",
                "<users_getLoggedInUser_response>7</users_getLoggedInUser_response>");
    RequestLog request;
    // The fixture's run helper sends the request; the peer answers with the canned XML above.
    run(FBRequest::requestWithSession(session.get(), &request), "users.getLoggedInUser");
    ASSERT_TRUE(request.result);
    EXPECT_EQ(request.result->asString(), "7");
}

// Where a success or cancel URL comes from, and what it says, decide the outcome: only the
// login host's pages count, and only a parameter named exactly "auth_token" is a token.
TEST_F(DialogTest, OutcomeURLsCountOnlyFromTheLoginHostAndOnlyWithAnExactAuthToken) {
    // A second HTTPS server on its own host, so that the outcome URLs it serves do not come from
    // the login host.
    testnet::TestServer elsewhere(testnet::TestServer::Scheme::Https);
    struct Case {
        const char* what;
        bool fromLoginHost;
        std::string outcome; // "{token}" stands for the token the peer issued
        std::vector<std::string> dialogHears;
        std::vector<std::string> sessionHears;
        bool strange;
        bool onScreen;
    } cases[] = {
        {"token after other pairs",
         true,
         "fbconnect://success?x=1&auth_token={token}&y=2",
         {"succeed"},
         {"login 7"},
         false,
         false},
        {"token inside oauth_token",
         true,
         "fbconnect://success?oauth_token={token}",
         {"succeed"},
         {"not login"},
         true,
         false},
        {"cancel", true, "fbconnect:cancel", {"cancel"}, {"not login"}, false, false},
        {"success from another host", false, "fbconnect://success?auth_token={token}", {}, {}, false, true},
        {"cancel from another host", false, "fbconnect:cancel", {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogLog heard;
        SessionLog sessionHeard;
        std::shared_ptr<FBSession> session =
            FBSession::sessionForApplication(kAppKey, kAppSecret, &sessionHeard);
        auto outcome = [&c](const std::string& token) {
            std::string url = c.outcome;
            if (const size_t at = url.find("{token}"); at != std::string::npos) url.replace(at, 7, token);
            return url;
        };
        // Peer calls pile up across cases, so each case counts only the calls made after this
        // point.
        const size_t callsBefore = peer.calls().size();
        std::shared_ptr<FBLoginDialog> dialog = FBLoginDialog::initWithSession(session);
        dialog->setDelegate(&heard);
        dialog->show();
        state.runFor(1.0);
        if (c.fromLoginHost) {
            // The login form's answer now redirects to this case's outcome URL, so the outcome
            // comes from the login host itself.
            peer.setLoginRedirect(
                [&](const std::string&, const std::string& token) { return outcome(token); });
            // Stderr is captured so the dialog's log can be searched for any token text, which all
            // start "token-".
            testing::internal::CaptureStderr();
            logIn(*dialog);
            const std::string log = testing::internal::GetCapturedStderr();
            // The log names the address, never its query.
            EXPECT_EQ(log.find("token-"), std::string::npos) << log;
            // A success URL with no exact auth_token sets strangeFacebookBehavior. The log still
            // names the URL, but without its query.
            if (c.strange) {
                EXPECT_NE(log.find("dialogDidSucceed url fbconnect://success"), std::string::npos);
            }
        } else {
            // A page elsewhere that leads to the outcome, by a redirect and by a tapped link.
            peer.issueAuthToken("stolen", kAnn);
            elsewhere.answer("/go", testnet::Answer::redirect(outcome("stolen")));
            elsewhere.answer("/page", [&](const testnet::Received&) {
                testnet::Answer a =
                    testnet::Answer::text("<body style=\"margin:0\"><a href=\"" + outcome("stolen") +
                                          "\" style=\"display:block;height:40px\">Go</a></body>");
                a.contentType = "text/html";
                return a;
            });
            // The outcome is reached first by a server redirect, then by a tapped link on a page
            // from the same host.
            dialog->webView()->loadRequest(plat::URLRequest(elsewhere.url("/go")));
            state.runFor(1.0);
            dialog->webView()->loadRequest(plat::URLRequest(elsewhere.url("/page")));
            state.runFor(1.0);
            // The link is a 40-point-high block at the page's top left, so the point (20, 20)
            // lands on it.
            tapInPage(*dialog, {20, 20});
            state.runFor(1.0);
        }
        state.runFor(1.0);
        EXPECT_EQ(heard.heard, c.dialogHears);
        EXPECT_EQ(sessionHeard.heard, c.sessionHears);
        EXPECT_EQ(dialog->strangeFacebookBehavior(), c.strange);
        EXPECT_EQ(onScreen(*dialog), c.onScreen);
        // The session connects exactly when its delegates heard "login 7", and then only one REST
        // call (getSession) was made.
        EXPECT_EQ(session->isConnected(), c.sessionHears == std::vector<std::string>{"login 7"});
        EXPECT_EQ(peer.calls().size() - callsBefore, session->isConnected() ? 1u : 0u);
        // No outcome URL, whatever its source, is handed to the desktop's browser.
        EXPECT_TRUE(opener.opened().empty());
        // Ends dialogs that are still showing, disconnects the session and clears the redirect so
        // the next case starts unconnected.
        dialog->cancel();
        state.runFor(1.0);
        session->logout();
        peer.setLoginRedirect(nullptr);
    }
}

// Every way a login dialog ends without a session tells the session's delegates so.
TEST_F(DialogTest, LoginEndsWithoutASessionByCloseFailureOrMissingSetting) {
    // A port that refuses connections, giving a host whose page cannot load.
    testnet::RefusedPort refused;
    // The environment variable that supplies the login host setting.
    const std::string hostVariable = plat::Settings::environmentName(kFBSettingLoginHost);
    struct Case {
        const char* what;
        bool closeButton;
        std::optional<std::string> loginHost; // nullopt: unset
        std::string dialogHears;
        std::string errorDomain;
        int64_t errorCode;
    } cases[] = {
        {"close button", true, peer.loginHost(), "cancel", "", 0},
        {"login host unset", false, std::nullopt, "fail", kFBClientErrorDomain, kFBErrorSettingMissing},
        {"login host with a scheme", false, "https://evil.example", "fail", kFBClientErrorDomain,
         kFBErrorSettingInvalid},
        {"page cannot load", false, refused.host(), "fail", plat::kURLErrorDomain,
         plat::kURLErrorCannotConnectToHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the variable for this case, or unsets it when nullopt, and restores it when the
        // case ends.
        testenv::ScopedEnv host(hostVariable.c_str(), c.loginHost);
        DialogLog heard;
        SessionLog sessionHeard;
        std::shared_ptr<FBSession> session =
            FBSession::sessionForApplication(kAppKey, kAppSecret, &sessionHeard);
        std::shared_ptr<FBLoginDialog> dialog = FBLoginDialog::initWithSession(session);
        dialog->setDelegate(&heard);
        dialog->show();
        state.runFor(1.0);
        // Only the close-button case needs a tap; in the others the dialog has already failed
        // after the run above.
        if (c.closeButton) {
            EXPECT_TRUE(heard.heard.empty());
            fbtest::touchCentreOf(*dialog->closeButton());
            state.runFor(1.0);
        }
        EXPECT_EQ(heard.heard, std::vector<std::string>{c.dialogHears});
        // Whichever way the dialog ends, the session's delegates hear "not login" once.
        EXPECT_EQ(sessionHeard.heard, std::vector<std::string>{"not login"});
        // An empty domain marks a case that ends without an error.
        if (c.errorDomain.empty()) {
            EXPECT_FALSE(heard.error);
        } else {
            ASSERT_TRUE(heard.error);
            EXPECT_EQ(heard.error->domain, c.errorDomain);
            EXPECT_EQ(heard.error->code, c.errorCode);
            // Errors about the setting name it in their description, so a user can tell which
            // setting to correct.
            if (c.errorDomain == kFBClientErrorDomain) {
                EXPECT_NE(heard.error->localizedDescription.find(kFBSettingLoginHost), std::string::npos);
            }
        }
        EXPECT_FALSE(onScreen(*dialog));
    }
}

// With no key window the dialog goes over the first window made, loads its page there
// and ends as usual.
TEST_F(DialogTest, WithoutAKeyWindowTheDialogShowsOverTheFirstWindow) {
    // Dropping the fixture's window leaves the application with no key window.
    window.reset(); // the key window goes
    ASSERT_EQ(plat::Application::sharedApplication().keyWindow(), nullptr);
    // Two windows are made so that the test can tell the first window made apart from the most
    // recent one.
    auto first = std::make_shared<plat::Window>();
    auto second = std::make_shared<plat::Window>();
    std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr);
    std::shared_ptr<FBLoginDialog> dialog = FBLoginDialog::initWithSession(session);
    dialog->setDelegate(&dialogLog);
    dialog->show();
    // show() adds the dialog straight to the first window, with no run needed.
    EXPECT_EQ(dialog->superview(), first.get());
    EXPECT_FALSE(dialog->isDescendantOf(second.get()));
    state.runFor(1.0);
    EXPECT_EQ(dialog->title(), "Log in");
    dialog->cancel();
    state.runFor(1.0);
    EXPECT_EQ(dialogLog.heard, std::vector<std::string>{"cancel"});
    // After the cancel the dialog is no longer inside the window.
    EXPECT_FALSE(dialog->isDescendantOf(first.get()));
}

// The permission page's two buttons: "Allow" grants the permission, which the REST
// interface then confirms; "Don't Allow" cancels. A connected session hears nothing.
TEST_F(DialogTest, PermissionPageGrantsOrCancels) {
    struct Case {
        const char* what;
        // The page's "Allow" button is at y 20 and "Don't Allow" at y 60, both reached at x 100.
        double buttonY; // in the page
        std::string dialogHears;
        bool granted;
    } cases[] = {{"don't allow", 60, "cancel", false}, {"allow", 20, "succeed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogLog heard;
        SessionLog sessionHeard;
        // The fixture's connected session belongs to uid 42 with key "session-key-42", the values
        // the page query and the permission checks use.
        std::shared_ptr<FBSession> session = connectedSession(&sessionHeard);
        // init() takes the shared session rather than one passed in, and the assert checks it is
        // the connected one.
        std::shared_ptr<FBPermissionDialog> dialog = FBPermissionDialog::init(); // the shared session
        ASSERT_EQ(dialog->session(), session);
        dialog->setPermission("publish_stream");
        dialog->setDelegate(&heard);
        dialog->setTag(2);
        dialog->show();
        state.runFor(1.0);
        const testnet::Received page = lastPageRequest("/connect/prompt_permission.php");
        // Unlike login, this page gets the session key plus separate success and cancel URLs, and
        // no "//" after the scheme.
        EXPECT_EQ(page.query, std::string("display=touch&api_key=") + kAppKey +
                                  "&session_key=session-key-42&ext_perm=publish_stream&next=fbconnect:success"
                                  "&cancel=fbconnect:cancel");
        EXPECT_EQ(dialog->title(), "Permission");
        tapInPage(*dialog, {100, c.buttonY});
        state.runFor(1.0);
        EXPECT_EQ(heard.heard, std::vector<std::string>{c.dialogHears});
        EXPECT_TRUE(sessionHeard.heard.empty());
        EXPECT_FALSE(onScreen(*dialog));
        EXPECT_EQ(peer.hasPermission(42, "publish_stream"), c.granted);
        // The login page's cookie is not sent to the permission page.
        EXPECT_EQ(page.header("Cookie").value_or("").find("login_session"), std::string::npos);

        // The peer's REST answer agrees with the button pressed: "1" after Allow and "0" after
        // Don't Allow.
        RequestLog check;
        run(FBRequest::requestWithSession(session.get(), &check), "Users.hasAppPermission",
            {{"ext_perm", "publish_stream"}});
        ASSERT_TRUE(check.result);
        EXPECT_EQ(check.result->asString(), c.granted ? "1" : "0");
        // Only "offline_access" leads on to the login page.
        EXPECT_EQ(lastPageRequest("/login.php").method, "");
    }
}

// Granting "offline_access" leads on to the login page in the same dialog, whose token
// makes a new session.
TEST_F(DialogTest, OfflineAccessGoesOnToTheLoginPage) {
    // Like the permission cases, but granting offline_access goes on to a login page in the same
    // dialog.
    std::shared_ptr<FBSession> session = connectedSession(&sessionLog);
    std::shared_ptr<FBPermissionDialog> dialog = FBPermissionDialog::init();
    dialog->setPermission("offline_access");
    dialog->setDelegate(&dialogLog);
    dialog->show();
    state.runFor(1.0);
    tapInPage(*dialog, {100, 20});
    state.runFor(1.0);
    // After Allow the dialog stays open on the login page, and its delegate hears nothing until
    // the login succeeds.
    EXPECT_TRUE(dialogLog.heard.empty());
    EXPECT_EQ(dialog->title(), "Log in");
    EXPECT_TRUE(onScreen(*dialog));
    logIn(*dialog);
    EXPECT_EQ(dialogLog.heard, std::vector<std::string>{"succeed"});
    EXPECT_EQ(sessionLog.heard, std::vector<std::string>{"login 7"});
    // The new session replaces the fixture's: uid 7's key replaces "session-key-42".
    EXPECT_EQ(session->sessionKey(), "session-key-7");
    EXPECT_TRUE(peer.hasPermission(42, "offline_access"));
}

// The feed page gets the story as a multipart POST; the user's comment is posted with it
// (return key), or "Skip" (a link to the cancel URL) cancels.
TEST_F(DialogTest, FeedPagePostsTheStoryWithTheCommentOrSkips) {
    const std::string attachment =
        R"({"name":"Bacteria & friends","media":[{"type":"flash","swfsrc":"https://video.example/v?a=1&b=2"}],)"
        R"("caption":"Smile \"\u00fc\""})";
    struct Case {
        const char* what;
        bool skip;
        std::string dialogHears;
        size_t posts;
    } cases[] = {{"skip", true, "cancel", 0}, {"publish", false, "succeed", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogLog heard;
        std::shared_ptr<FBSession> session = connectedSession();
        std::shared_ptr<FBStreamDialog> dialog = FBStreamDialog::init();
        dialog->setUserMessagePrompt("Add your comment:");
        dialog->setAttachment(attachment);
        dialog->setDelegate(&heard);
        dialog->setTag(3);
        dialog->show();
        state.runFor(1.0);

        const testnet::Received page = lastPageRequest("/connect/prompt_feed.php");
        EXPECT_EQ(page.method, "POST");
        // Only display=touch travels in the query; everything else goes in the multipart body.
        EXPECT_EQ(page.query, "display=touch");
        EXPECT_EQ(page.header("Content-Type").value_or(""),
                  std::string("multipart/form-data; boundary=") + FBRequest::kStringBoundary);
        std::vector<std::pair<std::string, std::string>> parts;
        for (const testnet::Received::Part& part : page.parts)
            parts.emplace_back(part.name, part.content);
        // Every field is sent in a fixed order, including action_links and target_id as empty
        // parts when unset.
        EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{
                             {"api_key", kAppKey},
                             {"session_key", "session-key-42"},
                             {"preview", "1"},
                             {"callback", "fbconnect:success"},
                             {"cancel", "fbconnect:cancel"},
                             {"attachment", attachment},
                             {"action_links", ""},
                             {"target_id", ""},
                             {"user_message_prompt", "Add your comment:"}}));
        EXPECT_EQ(dialog->title(), "Post to wall");

        // "Skip" is a link at y 60; the publish case submits the comment field with the return key
        // instead.
        if (c.skip)
            tapInPage(*dialog, {100, 60});
        else
            typeInto(*dialog, 0, "Look at them sing", true);
        state.runFor(1.0);
        EXPECT_EQ(heard.heard, std::vector<std::string>{c.dialogHears});
        EXPECT_FALSE(onScreen(*dialog));
        // A skipped story is never posted; a published one carries the viewer's uid 42, the
        // unchanged attachment and the typed comment.
        ASSERT_EQ(peer.posts().size(), c.posts);
        if (c.posts) {
            EXPECT_EQ(peer.posts()[0].uid, 42u);
            EXPECT_EQ(peer.posts()[0].attachment, attachment);
            EXPECT_EQ(peer.posts()[0].message, "Look at them sing");
        }
        EXPECT_TRUE(opener.opened().empty());
    }
}

// A value holding the body's boundary would forge parts of its own: the page is not
// requested and the dialog fails.
TEST_F(DialogTest, FeedValueHoldingTheBoundaryIsRefused) {
    std::shared_ptr<FBSession> session = connectedSession();
    std::shared_ptr<FBStreamDialog> dialog = FBStreamDialog::init();
    // The value ends a line, opens a new part with the body's boundary and names it session_key.
    // Sent as it is, it would add a second session_key part to the body.
    dialog->setAttachment(std::string("x\r\n--") + FBRequest::kStringBoundary +
                          "\r\nContent-Disposition: form-data; name=\"session_key\"\r\n\r\nother");
    dialog->setDelegate(&dialogLog);
    dialog->show();
    state.runFor(1.0);
    EXPECT_EQ(dialogLog.heard, std::vector<std::string>{"fail"});
    ASSERT_TRUE(dialogLog.error);
    EXPECT_EQ(dialogLog.error->code, kFBErrorValueContainsBoundary);
    // The empty method shows the feed page was never requested, not merely answered with an error.
    EXPECT_EQ(lastPageRequest("/connect/prompt_feed.php").method, "");
    EXPECT_FALSE(onScreen(*dialog));
}

// A link in a page opens in the desktop's browser unless the delegate says no; the dialog
// never loads it itself.
TEST_F(DialogTest, TappedLinksGoToTheBrowserUnlessTheDelegateRefuses) {
    // Both rounds share the fixture's opener, so after the refused round it still holds only the
    // first round's URL.
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        DialogLog heard;
        heard.openLinks = allow;
        std::shared_ptr<FBLoginDialog> dialog =
            FBLoginDialog::initWithSession(FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr));
        dialog->setDelegate(&heard);
        dialog->show();
        state.runFor(1.0);
        // The page is given the login page's URL as its base, and its 40-point block link covers
        // (20, 20).
        dialog->webView()->loadHTMLString("<body style=\"margin:0\"><a href=\"https://help.example/terms\" "
                                          "style=\"display:block;height:40px\">Terms</a></body>",
                                          peer.loginPageURL());
        state.runFor(1.0);
        tapInPage(*dialog, {20, 20});
        state.runFor(1.0);
        EXPECT_EQ(heard.heard, std::vector<std::string>{"link https://help.example/terms"});
        EXPECT_EQ(opener.opened().size(), 1u); // the first round's only
        EXPECT_EQ(opener.opened().at(0), "https://help.example/terms");
        // The link does not close or navigate the dialog; it stays on screen until cancelled.
        EXPECT_TRUE(onScreen(*dialog));
        dialog->cancel();
        state.runFor(1.0);
    }
}

// The dialog covers the application frame (the screen less the status bar) less 10 points
// all round on a phone, and 0.6 of it on a tablet, centred, and draws its title bar.
TEST_F(DialogTest, DialogFitsTheScreenAndDrawsItsFrame) {
    // On a phone the numbers add up as 10 + 300 + 10 = 320 across, and the top is 30 = 20 for the
    // status bar plus the 10-point inset.
    struct Case {
        bool tablet;
        plat::Rect frame;
    } cases[] = {{false, plat::Rect(10, 30, 300, 440)}, {true, plat::Rect(164, 231, 440, 582)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tablet);
        plat::Device::setTablet(c.tablet);
        // Each case makes its own key window, and the dialog must land in it.
        auto shown = std::make_shared<plat::Window>();
        shown->makeKeyAndVisible();
        std::shared_ptr<FBLoginDialog> dialog =
            FBLoginDialog::initWithSession(FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr));
        dialog->show();
        state.runFor(1.0);
        EXPECT_EQ(dialog->frame(), c.frame);
        EXPECT_TRUE(dialog->isDescendantOf(shown.get()));
        ASSERT_TRUE(dialog->iconView()->image());
        EXPECT_EQ(dialog->iconView()->image()->width(), 16);
        EXPECT_TRUE(dialog->closeButton()->imageForState(plat::ControlState::Normal));
        EXPECT_EQ(dialog->titleLabel()->font().size, c.tablet ? 18.0 : 14.0);
        const plat::Rect title = dialog->titleLabel()->frame();
        const plat::Rect web = dialog->webView()->frame();
        // The web view starts just below the title bar, 10 + its height from the top. It sits 11
        // points in from each side (22 in all) and 11 above the bottom.
        EXPECT_EQ(web.origin.y, 10 + title.size.height);
        EXPECT_EQ(web.size.width, c.frame.size.width - 22);
        EXPECT_EQ(web.origin.y + web.size.height, c.frame.size.height - 11);
        // The close button is a square as tall as the title, 10 points from the top, and its right
        // edge lies 10 points inside the frame.
        EXPECT_EQ(dialog->closeButton()->frame(), plat::Rect(c.frame.size.width - (title.size.height + 10),
                                                             10, title.size.height, title.size.height));

        plat::SoftwareRenderer renderer(text);
        const plat::Image shot = renderer.renderImage(*shown);
        // The title bar's blue between the title and the close button, the grey border
        // beside the web view.
        const plat::Rgba bar = shot.rgba(int(c.frame.origin.x + c.frame.size.width - title.size.height - 14),
                                         int(c.frame.origin.y + 10 + title.size.height / 2));
        EXPECT_NEAR(bar.r, 0.42578125 * 255, 2);
        EXPECT_NEAR(bar.g, 0.515625 * 255, 2);
        EXPECT_NEAR(bar.b, 0.703125 * 255, 2);
        const plat::Rgba border =
            shot.rgba(int(c.frame.origin.x + 5), int(c.frame.origin.y + c.frame.size.height / 2));
        EXPECT_NEAR(border.r, 0.3 * 255 * 0.8, 3);
        dialog->cancel();
        state.runFor(1.0);
    }
}

// The login button shows the image of the session's state and its pressed look, logs out
// when connected and opens the login dialog when not.
TEST_F(DialogTest, LoginButtonFollowsTheSessionAndLogsInOrOut) {
    // The session is made first; the button then picks up the shared one, as the next check shows.
    std::shared_ptr<FBSession> session = FBSession::sessionForApplication(kAppKey, kAppSecret, nullptr);
    std::shared_ptr<FBLoginButton> button = FBLoginButton::initWithFrame(plat::Rect());
    EXPECT_EQ(button->session(), session);
    EXPECT_EQ(button->currentImageName(), "FBConnect.bundle/images/login.png");
    EXPECT_EQ(button->frame().size, (plat::Size{92, 24})); // sized to its image
    EXPECT_EQ(button->accessibilityLabel(), "Connect to Facebook");
    button->setHighlighted(true);
    EXPECT_EQ(button->currentImageName(), "FBConnect.bundle/images/login_down.png");
    button->setHighlighted(false);
    button->setStyle(FBLoginButton::FBLoginButtonStyleWide);
    EXPECT_EQ(button->currentImageName(), "FBConnect.bundle/images/login2.png");
    ASSERT_TRUE(button->imageView()->image());
    EXPECT_EQ(button->imageView()->image()->width(), 196);
    // A style number the button does not know gives no image name and no image.
    button->setStyle(7);
    EXPECT_EQ(button->currentImageName(), "");
    EXPECT_FALSE(button->imageView()->image());
    button->setStyle(FBLoginButton::FBLoginButtonStyleNormal);
    window->addSubview(button);

    // Not connected: a tap opens the login dialog, and its login turns the button.
    button->sendActions(plat::ControlEvent::TouchUpInside);
    std::shared_ptr<FBLoginDialog> dialog;
    // The tap adds the login dialog straight to the button's window, which is where it is looked
    // for.
    for (const auto& view : window->subviews())
        if (auto found = std::dynamic_pointer_cast<FBLoginDialog>(view)) dialog = found;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->session(), session);
    state.runFor(1.0);
    logIn(*dialog);
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(button->currentImageName(), "FBConnect.bundle/images/logout.png");
    EXPECT_EQ(button->accessibilityLabel(), "Disconnect from Facebook");

    // Connected: a tap logs out.
    button->sendActions(plat::ControlEvent::TouchUpInside);
    EXPECT_FALSE(session->isConnected());
    EXPECT_EQ(button->currentImageName(), "FBConnect.bundle/images/login.png");

    // A button gone leaves the session's delegates.
    button->removeFromSuperview();
    button.reset();
    EXPECT_TRUE(session->delegates().empty());
}

} // namespace
