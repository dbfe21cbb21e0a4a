#include "sharing/Facebook/FBLoginDialog.h"

#include "sharing/Facebook/FBDialogURL.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"

#include "platform/ui/Responder.h"
#include "platform/ui/TextField.h"

#include <cstdio>

std::shared_ptr<FBLoginDialog> FBLoginDialog::init() {
    return make<FBLoginDialog>(sharedSession());
}

std::shared_ptr<FBLoginDialog> FBLoginDialog::initWithSession(std::shared_ptr<FBSession> session) {
    return make<FBLoginDialog>(std::move(session));
}

FBLoginDialog::~FBLoginDialog() {
    if (getSessionRequest_) {
        // The delegate goes before cancel, so the request's requestWasCancelled does not reach a
        // dialog being destroyed.
        getSessionRequest_->setDelegate(nullptr);
        getSessionRequest_->cancel();
    }
}

void FBLoginDialog::load() {
    loadLoginPage();
}

void FBLoginDialog::loadLoginPage() {
    FBError error;
    if (!session()) {
        failLater({kFBClientErrorDomain, kFBErrorSettingMissing, "There is no social-network session.", {}});
        return;
    }
    if (std::optional<FBError> missing = session()->loginSettingsError()) {
        failLater(*missing);
        return;
    }
    std::optional<std::string> url = FBServiceURL(kFBSettingLoginHost, kLoginURL, &error);
    if (!url) {
        failLater(error);
        return;
    }
    // After "fbconnect:" the next address holds "//success", which is not "cancel", so FBOutcomeOf
    // reads it as Success.
    loadURL(*url, "GET",
            {{"fbconnect", "1"},
             {"connect_display", "touch"},
             {"api_key", session()->apiKey()},
             {"next", "fbconnect://success"}},
            {});
}

void FBLoginDialog::dialogDidSucceed(const std::string& url) {
    const std::optional<std::string> query = FBQueryOf(url);
    const std::optional<std::string> token = query ? FBQueryValue(*query, "auth_token") : std::nullopt;
    if (!token) {
        // The query may carry secrets: the log names the address only.
        std::fprintf(stderr, "dialogDidSucceed url %s\n", FBURLWithoutQuery(url).c_str());
        std::fprintf(stderr, "facebook is acting a little strange trying to relogin\n");
        strangeFacebookBehavior_ = true;
        dismissWithSuccess(true, true);
        return;
    }
    connectToGetSession(*token);
}

void FBLoginDialog::connectToGetSession(const std::string& token) {
    if (getSessionRequest_) return; // one trade of a token at a time
    getSessionRequest_ = FBRequest::requestWithSession(session().get(), this);
    FBParams params{{"auth_token", token}};
    // Without an application secret the server is asked for a session secret, which later calls
    // are signed with.
    if (!session()->apiSecret()) params["generate_session_secret"] = "1";
    // Through a proxy, post puts the token in the proxy URL's query instead of making a signed
    // REST call.
    if (session()->getSessionProxy())
        getSessionRequest_->post(*session()->getSessionProxy(), params);
    else
        getSessionRequest_->call("facebook.auth.getSession", params);
}

void FBLoginDialog::requestDidLoad(FBRequest& request, const plat::PropertyValue& result) {
    // Answers to any other request that has this dialog as its delegate are ignored.
    if (&request != getSessionRequest_.get()) return;
    // The strong reference lets the dialog outlive its own dismissal even if that drops every
    // other reference.
    auto keep = shared_from_this();
    // Cleared before dismissing, so dialogWillDisappear finds no request to cancel.
    getSessionRequest_.reset();
    if (std::optional<FBError> error = session()->beginWithSessionAnswer(result)) {
        dismissWithError(*error, true);
        return;
    }
    dismissWithSuccess(true, true);
}

void FBLoginDialog::requestDidFailWithError(FBRequest& request, const FBError& error) {
    if (&request != getSessionRequest_.get()) return;
    auto keep = shared_from_this();
    getSessionRequest_.reset();
    dismissWithError(error, true);
}

void FBLoginDialog::dialogWillDisappear() {
    // The e-mail field gives up the keyboard.
    if (plat::Responder* editing = plat::Responder::current()) {
        for (const auto& field : webView()->formTextFields())
            if (field.get() == editing) field->resignFirstResponder();
    }
    // Moving the request out leaves getSessionRequest_ empty, so requestDidLoad ignores a late
    // answer. The delegate goes before cancel so requestWasCancelled does not reach the dialog.
    if (std::shared_ptr<FBRequest> request = std::move(getSessionRequest_)) {
        request->setDelegate(nullptr);
        request->cancel();
    }
    // Only a login that has not ended connected is reported as cancelled.
    if (session() && !session()->isConnected()) session()->cancelLogin();
}
