/*
 * Asks for one permission and, for "offline_access", turns the permission page's success into a
 * login. shouldStartLoadWithRequest catches that success and redirectToLogin schedules one timer.
 * redirectToLoginDelayed then loads the login page in the same dialog, whose token goes through
 * FBLoginDialog's dialogDidSucceed. redirectTimer_ is the only pending redirect.
 */
#include "sharing/Facebook/FBPermissionDialog.h"

#include "sharing/Facebook/FBDialogURL.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"

namespace {

constexpr const char* kOfflineAccess = "offline_access";

} // namespace

std::shared_ptr<FBPermissionDialog> FBPermissionDialog::init() {
    return make<FBPermissionDialog>(sharedSession());
}

std::shared_ptr<FBPermissionDialog> FBPermissionDialog::initWithSession(std::shared_ptr<FBSession> session) {
    return make<FBPermissionDialog>(std::move(session));
}

FBPermissionDialog::~FBPermissionDialog() {
    if (redirectTimer_) redirectTimer_->invalidate();
}

void FBPermissionDialog::load() {
    FBError error;
    if (!session()) {
        failLater({kFBClientErrorDomain, kFBErrorSettingMissing, "There is no social-network session.", {}});
        return;
    }
    std::optional<std::string> url = FBServiceURL(kFBSettingLoginHost, kPermissionURL, &error);
    if (!url) {
        failLater(error);
        return;
    }
    // Without a session key the page gets an empty "session_key"; without a permission "ext_perm"
    // is empty.
    loadURL(*url, "GET",
            {{"display", "touch"},
             {"api_key", session()->apiKey()},
             {"session_key", session()->sessionKey().value_or("")},
             {"ext_perm", permission_.value_or("")},
             {"next", "fbconnect:success"},
             {"cancel", "fbconnect:cancel"}},
            {});
}

bool FBPermissionDialog::shouldStartLoadWithRequest(plat::WebView& webView, const plat::URLRequest& request,
                                                    plat::WebViewNavigationType type) {
    if (permission_ == kOfflineAccess && FBOutcomeOf(request.url) == FBOutcome::Success &&
        request.url.substr(request.url.find(':') + 1) == "success") {
        const std::optional<std::string> host = FBServiceHost(kFBSettingLoginHost);
        // The redirect starts only while the dialog is open and the current page is on the login
        // host; either way the success address itself is never loaded.
        if (!hasEnded() && host && FBURLIsOnHost(webView.request().url, *host)) redirectToLogin();
        return false;
    }
    return FBLoginDialog::shouldStartLoadWithRequest(webView, request, type);
}

void FBPermissionDialog::redirectToLogin() {
    if (redirectTimer_) return;
    std::weak_ptr<View> weak = weak_from_this();
    // A 0.01-second timer moves the new load out of the web view's navigation callback. Its
    // closure holds the dialog weakly.
    redirectTimer_ = plat::RunLoop::main().scheduleTimer(0.01, false, [weak](plat::Timer&) {
        if (auto self = std::static_pointer_cast<FBPermissionDialog>(weak.lock()))
            self->redirectToLoginDelayed();
    });
}

void FBPermissionDialog::redirectToLoginDelayed() {
    // Cleared first, so a later success can schedule a new redirect.
    redirectTimer_.reset();
    if (hasEnded()) return;
    FBLoginDialog::load();
}

void FBPermissionDialog::dialogDidSucceed(const std::string& url) {
    // Only offline_access expects an auth token; any other permission ends here, and the caller
    // checks the grant.
    if (permission_ == kOfflineAccess)
        FBLoginDialog::dialogDidSucceed(url);
    else
        dismissWithSuccess(true, true);
}
