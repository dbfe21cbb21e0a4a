#pragma once
// The frame in which the social network's web pages (login, permission, feed post) show
// inside the application: a grey panel with a blue title bar, the network's icon, a close
// button and a web view, laid over the key window with a bounce. It loads one page (GET,
// or a multipart POST) and watches the web view's navigation for the "fbconnect:" URLs by
// which the pages report their outcome, then tells its delegate whether the dialog
// succeeded, was cancelled or failed. The login, permission and feed dialogs derive from
// it. Main thread only.
//
// Pages come from the social network's login host (the setting facebook.login_host) over
// HTTPS. An outcome counts only when the page that navigates to it, or the redirect that
// leads to it, is on that host: a page anywhere else can neither log the user in nor end
// the dialog. Outcome URLs are never loaded.
//
// A shown dialog is held by the window until it ends; the caller need not keep it.
// Leaves out, as the platform layer does: the page scripts the pages were given (their
// orientation attribute, blurring the e-mail field: the field gives up the keyboard
// instead), rotation (the interface stays upright) and a scale transform for the bounce
// (the frame grows and shrinks about its centre instead).
#include "sharing/Facebook/FBError.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/OwnContent.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FBDialog;
class FBSession;

namespace plat {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
} // namespace plat

// Declared protocol: every message is optional and defaults to doing nothing (the link
// question to letting the link open).
class FBDialogDelegate {
  public:
    virtual ~FBDialogDelegate() = default;
    virtual void dialogDidSucceed(FBDialog&) {}
    virtual void dialogDidCancel(FBDialog&) {}
    // A page failed to load, or a derived dialog failed (the login's session request).
    virtual void dialogDidFailWithError(FBDialog&, const FBError&) {}
    // The user tapped a link leading away from the dialog's page; false keeps it from
    // opening in the desktop's browser.
    virtual bool dialogShouldOpenURLInExternalBrowser(FBDialog&, const std::string& /*url*/) { return true; }
};

// Page parameters, in the order they are sent.
using FBDialogParams = std::vector<std::pair<std::string, std::string>>;

class FBDialog : public plat::View, public plat::OwnContent, protected plat::WebViewDelegate {
  public:
    static constexpr const char* kDefaultTitle = "Connect to Facebook";
    static constexpr const char* kIconImage = "FBConnect.bundle/images/fbicon.png";
    static constexpr const char* kCloseImage = "FBConnect.bundle/images/close.png";
    static constexpr double kBorderWidth = 10.0;
    static constexpr double kTransitionDuration = 0.3;
    // The outcome URLs' scheme.
    static constexpr const char* kOutcomeScheme = "fbconnect";

    // On the shared session (FBSession::session()); without one the dialog fails when
    // shown.
    static std::shared_ptr<FBDialog> init();
    static std::shared_ptr<FBDialog> initWithSession(std::shared_ptr<FBSession> session);
    ~FBDialog() override;

    FBDialogDelegate* delegate() const { return delegate_; }
    void setDelegate(FBDialogDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<FBSession>& session() const { return session_; }
    std::string title() const;
    void setTitle(const std::string& title);

    // Loads the page, lays the dialog out and shows it over the key window (the first
    // window when none is key) with the bounce.
    void show();
    // Loads one page: `url` with `getParams` as its query; a "POST" `method` sends
    // `postParams` as a multipart body. Nothing is sent when a value cannot go into the
    // body (it holds the boundary): the dialog fails instead.
    void loadURL(const std::string& url, const std::optional<std::string>& method,
                 const FBDialogParams& getParams, const FBDialogParams& postParams);
    // Tells the delegate dialogDidSucceed (true) or dialogDidCancel (false), then dismiss.
    void dismissWithSuccess(bool success, bool animated);
    void dismissWithError(const FBError& error, bool animated);
    // The close button's action: dismissWithSuccess(false, true).
    void cancel();

    // The page URL with the parameters as its query ("url?a=1&b=2"); values are
    // percent-escaped, names as they are.
    static std::string generateURL(const std::string& url, const FBDialogParams& params);
    // The multipart body of `params`; nothing when a name or value holds the boundary.
    static std::optional<std::string> generatePostBody(const FBDialogParams& params);

    // The parts, for tests and the renderer.
    const std::shared_ptr<plat::WebView>& webView() const { return webView_; }
    const std::shared_ptr<plat::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<plat::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<plat::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<plat::Button>& closeButton() const { return closeButton_; }
    // The page `loadURL` loaded; empty once the dialog has ended.
    const std::string& loadingURL() const { return loadingURL_; }
    bool showingKeyboard() const { return showingKeyboard_; }

    // The grey border, the title bar and the web area's outline.
    void drawOwnContent(plat::Image& target, const plat::PixelRect& box, double scale,
                        const std::optional<plat::PixelRect>& clip, double opacity) const override;

  protected:
    FBDialog();
    // Builds the parts; the factories call it once, right after construction.
    virtual void build(std::shared_ptr<FBSession> session);
    template <class Dialog> static std::shared_ptr<Dialog> make(std::shared_ptr<FBSession> session) {
        std::shared_ptr<Dialog> dialog(new Dialog());
        dialog->build(std::move(session));
        return dialog;
    }
    // The shared session, or nothing.
    static std::shared_ptr<FBSession> sharedSession();

    // What derived dialogs override.
    virtual void load() {}
    virtual void dialogWillAppear() {}
    virtual void dialogWillDisappear() {}
    // An outcome URL other than the cancel one; here: dismissWithSuccess(true, true).
    virtual void dialogDidSucceed(const std::string& url);

    // The navigation rule: outcome URLs end the dialog (from the login host only) and are
    // never loaded; the dialog's own page and form posts and redirects load; tapped links
    // go to the desktop's browser.
    bool shouldStartLoadWithRequest(plat::WebView& webView, const plat::URLRequest& request,
                                    plat::WebViewNavigationType type) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;
    void didFailLoadWithError(plat::WebView& webView, const plat::NetError& error) override;

    // Ends the dialog: dialogWillDisappear, then (faded out when animated) off the window.
    void dismiss(bool animated);
    // dismissWithError on the next turn of the run loop (a failure found while showing).
    void failLater(FBError error);
    bool hasEnded() const { return ended_; }

  private:
    void sizeToFitOrientation(bool transform);
    void layoutParts();
    void bounce();
    void deviceOrientationDidChange();
    void keyboardWillShow();
    void keyboardWillHide();
    void postDismissCleanup();

    FBDialogDelegate* delegate_ = nullptr;
    std::shared_ptr<FBSession> session_;
    std::string loadingURL_;
    std::shared_ptr<plat::WebView> webView_;
    std::shared_ptr<plat::ActivityIndicatorView> spinner_;
    std::shared_ptr<plat::ImageView> iconView_;
    std::shared_ptr<plat::Label> titleLabel_;
    std::shared_ptr<plat::Button> closeButton_;
    int orientation_ = -1; // none laid out yet
    bool showingKeyboard_ = false;
    bool ended_ = false;
    std::vector<plat::NotificationCenter::Token> observers_;
};
