/*
 * Builds and runs an in-app web dialog. The factories construct it and call build, which creates
 * the icon, close button, title label, web view and spinner. show then lets the derived dialog
 * load its page, lays the parts out for the current orientation, hands the dialog to a window and
 * bounces it in. While it is up, the web view's navigation callbacks decide which requests load
 * and which end the dialog, and observers relayout it on rotation and move the web view for the
 * keyboard. Every ending goes through dismiss, which sets ended_ so the delegate hears one
 * outcome, then removes the dialog from its window.
 */
#include "sharing/Facebook/FBDialog.h"

#include "sharing/Facebook/FBDialogURL.h"
#include "sharing/Facebook/FBRequest.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Notifications.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr plat::Color kBorderGray = plat::Color::rgba(0.3, 0.3, 0.3, 0.8);
constexpr plat::Color kFacebookBlue = plat::Color::rgba(0.42578125, 0.515625, 0.703125, 1.0);
constexpr plat::Color kBorderBlue = plat::Color::rgba(0.23, 0.35, 0.6, 1.0);
constexpr plat::Color kBorderBlack = plat::Color::rgba(0.3, 0.3, 0.3, 1.0);
constexpr double kPadding = 10.0;     // the border's width and the margin to the application frame
constexpr double kTitleMarginX = 8.0; // across
constexpr double kTitleMarginY = 4.0; // up and down
constexpr double kStatusBarHeight = 20.0;

bool isLandscape(plat::InterfaceOrientation orientation) {
    return orientation == plat::InterfaceOrientation::LandscapeLeft ||
           orientation == plat::InterfaceOrientation::LandscapeRight;
}

plat::InterfaceOrientation statusBarOrientation() {
    return plat::Application::sharedApplication().statusBarOrientation();
}

// The screen less the status bar.
plat::Rect applicationFrame() {
    // With the status bar shown on a 320×480 screen this gives (0, 20, 320, 460).
    const plat::Rect screen = plat::Device::screenBounds();
    if (plat::Application::sharedApplication().isStatusBarHidden()) return screen;
    return plat::Rect(screen.origin.x, screen.origin.y + kStatusBarHeight, screen.width(),
                      screen.height() - kStatusBarHeight);
}

// `rect` scaled by `factor` about its centre (the bounce, for views without transforms).
plat::Rect scaledAboutCentre(const plat::Rect& rect, double factor) {
    // Keeps the midpoint fixed: a 100×50 rect at (0, 0) scaled by 1.1 becomes 110×55 at (-5,
    // -2.5).
    const double w = rect.width() * factor, h = rect.height() * factor;
    return plat::Rect(rect.midX() - w / 2.0, rect.midY() - h / 2.0, w, h);
}

// The height a one-line label of `font` takes.
double lineHeight(const plat::Font& font) {
    // A 14 pt font gives ceil(16.8) = 17, an 18 pt font 22.
    return std::ceil(font.size * 1.2);
}

uint32_t pixelOf(const plat::Color& colour, double opacity) {
    // The drawing opacity multiplies the colour's own alpha before premultiplying, so a faded
    // dialog fades its border too.
    return plat::premultipliedPixel(colour.r, colour.g, colour.b, colour.a * opacity);
}

// A rectangle with rounded corners of `radius` pixels, filled row by row.
void fillRoundedRect(plat::Image& target, const plat::PixelRect& rect, double radius, uint32_t pixel,
                     const std::optional<plat::PixelRect>& clip) {
    for (int row = 0; row < rect.height; ++row) {
        // Distance of the row's centre from the nearer of the top and bottom edges; rows closer
        // than `radius` are inset on both sides. With radius 10, row 0 (dy 9.5) gets lround(10 −
        // √9.75) = 7, and row 9 (dy 0.5) gets 0.
        const double fromEdge = std::min(row + 0.5, rect.height - row - 0.5);
        int inset = 0;
        if (fromEdge < radius) {
            const double dy = radius - fromEdge;
            inset = int(std::lround(radius - std::sqrt(std::max(0.0, radius * radius - dy * dy))));
        }
        plat::fillRect(target, plat::PixelRect{rect.x + inset, rect.y + row, rect.width - 2 * inset, 1},
                       pixel, clip);
    }
}

// The four one-pixel edges of `rect`.
void strokeRect(plat::Image& target, const plat::PixelRect& rect, int line, uint32_t pixel,
                const std::optional<plat::PixelRect>& clip) {
    // Each strip lies inside `rect`, and the corners are covered by two strips.
    plat::fillRect(target, plat::PixelRect{rect.x, rect.y, rect.width, line}, pixel, clip);
    plat::fillRect(target, plat::PixelRect{rect.x, rect.y + rect.height - line, rect.width, line}, pixel,
                   clip);
    plat::fillRect(target, plat::PixelRect{rect.x, rect.y, line, rect.height}, pixel, clip);
    plat::fillRect(target, plat::PixelRect{rect.x + rect.width - line, rect.y, line, rect.height}, pixel,
                   clip);
}

} // namespace

FBDialog::FBDialog() = default;

std::shared_ptr<FBSession> FBDialog::sharedSession() {
    // shared_from_this needs the session to be owned by a shared_ptr; a missing session is passed
    // on as null.
    FBSession* shared = FBSession::session();
    return shared ? shared->shared_from_this() : nullptr;
}

std::shared_ptr<FBDialog> FBDialog::init() {
    // build cannot run inside the constructor because it uses weak_from_this, which stays empty
    // until a shared_ptr owns the object.
    return make<FBDialog>(sharedSession());
}

std::shared_ptr<FBDialog> FBDialog::initWithSession(std::shared_ptr<FBSession> session) {
    return make<FBDialog>(std::move(session));
}

FBDialog::~FBDialog() {
    // The web view holds this dialog as a raw delegate; clearing it keeps a web view that outlives
    // the dialog from calling back into it.
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
}

void FBDialog::build(std::shared_ptr<FBSession> session) {
    session_ = std::move(session);
    // The panel's look comes from drawOwnContent, so the background is clear and the content is
    // redrawn at each new size.
    setBackgroundColor(plat::Color::clear());
    setContentMode(plat::ContentMode::Redraw);

    iconView_ = std::make_shared<plat::ImageView>(plat::imageNamed(kIconImage));
    addSubview(iconView_);

    closeButton_ = plat::Button::buttonWithType(plat::ButtonType::Custom);
    closeButton_->setImage(plat::imageNamed(kCloseImage), plat::ControlState::Normal);
    closeButton_->setTitleColor(plat::Color::rgba(167.0 / 255, 184.0 / 255, 216.0 / 255, 1.0),
                                plat::ControlState::Normal);
    closeButton_->setTitleColor(plat::Color::white(), plat::ControlState::Highlighted);
    closeButton_->setTitleFont(plat::Font::boldSystemFont(12.0));
    // Captured weakly: the dialog owns the button, so a strong capture would let the button keep
    // its own owner alive.
    std::weak_ptr<View> weak = weak_from_this();
    closeButton_->addAction(plat::ControlEvent::TouchUpInside, [weak] {
        if (auto self = std::static_pointer_cast<FBDialog>(weak.lock())) self->cancel();
    });
    addSubview(closeButton_);

    titleLabel_ = std::make_shared<plat::Label>();
    titleLabel_->setText(kDefaultTitle);
    titleLabel_->setBackgroundColor(plat::Color::clear());
    titleLabel_->setTextColor(plat::Color::white());
    titleLabel_->setFont(plat::Font::boldSystemFont(FBIsDeviceIPad() ? 18.0 : 14.0));
    addSubview(titleLabel_);

    webView_ = std::make_shared<plat::WebView>();
    // A raw pointer; the destructor clears it.
    webView_->setDelegate(this);
    addSubview(webView_);

    // In the title bar's blue: the large spinner's white would not show on the page's
    // white while the first page loads.
    spinner_ = std::make_shared<plat::ActivityIndicatorView>(plat::ActivityIndicatorViewStyle::WhiteLarge);
    spinner_->setColor(kFacebookBlue);
    addSubview(spinner_);
}

std::string FBDialog::title() const {
    return titleLabel_->text();
}

void FBDialog::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}

// ---- Showing ----

void FBDialog::sizeToFitOrientation(bool /*transform*/) {
    // Views here have no transform: the frame itself turns with the interface.
    const plat::Rect a = applicationFrame();
    // A tablet dialog takes 60% of the application frame, other devices all of it, less kPadding
    // on each side. A 320×460 frame gives w = 300 and h = 440.
    const double s = FBIsDeviceIPad() ? 0.6 : 1.0;
    const double w = std::floor(s * a.width()) - 2 * kPadding;
    const double h = std::floor(s * a.height()) - 2 * kPadding;
    const plat::InterfaceOrientation orientation = statusBarOrientation();
    // Kept so that deviceOrientationDidChange can skip notifications that do not change the
    // orientation.
    orientation_ = static_cast<int>(orientation);
    // With no transform, a landscape frame swaps width and height. The centre is the middle of the
    // application frame, (160, 250) for (0, 20, 320, 460).
    setFrame(isLandscape(orientation) ? plat::Rect(kPadding, kPadding, h, w)
                                      : plat::Rect(kPadding, kPadding, w, h));
    setCenter(plat::Point{a.origin.x + std::ceil(a.width() / 2.0), a.origin.y + std::ceil(a.height() / 2.0)});
}

void FBDialog::layoutParts() {
    const double width = frame().width(), height = frame().height();
    // The width less the border on both sides and the web view's pixel offset: 278 for a 300-wide
    // dialog.
    const double inner = width - 22.0;
    const plat::ImageRef icon = iconView_->image();
    const double iconWidth = icon ? icon->width() : 0.0, iconHeight = icon ? icon->height() : 0.0;
    // A provisional frame; the final one needs the title bar's height, which is only known below.
    iconView_->setFrame(plat::Rect(0, 0, iconWidth, iconHeight));
    const double fittedTitle = lineHeight(titleLabel_->font());
    // The title sits right of the icon with kTitleMarginX on each side, and its width leaves room
    // for a square close button. Its height is one line plus kTitleMarginY above and below: 17 + 8
    // = 25 for a 14 pt font.
    titleLabel_->setFrame(plat::Rect(kPadding + kTitleMarginX + iconWidth + kTitleMarginX, kPadding,
                                     inner - (fittedTitle + iconWidth + 2 * kTitleMarginX),
                                     fittedTitle + 2 * kTitleMarginY));
    const double t = titleLabel_->frame().height();
    iconView_->setFrame(plat::Rect(kPadding + kTitleMarginX,
                                   kPadding + std::floor(t * 0.5 - iconHeight * 0.5), iconWidth, iconHeight));
    closeButton_->setFrame(plat::Rect(width - (t + kPadding), kPadding, t, t));
    // The web view starts one pixel in from the border, just below the title bar, and fills the
    // rest less the bottom border and that pixel. drawOwnContent outlines this same area.
    webView_->setFrame(plat::Rect(kPadding + 1, kPadding + t, inner, height - (t + 1 + 2 * kPadding)));

    spinner_->sizeToFit();
    const plat::Rect web = webView_->frame();
    spinner_->setCenter(plat::Point{web.midX(), web.midY()});
}

void FBDialog::show() {
    // load runs first because derived dialogs start their page there. A failure found then is
    // posted by failLater, so it lands after the dialog is on the window.
    load();
    sizeToFitOrientation(false);
    layoutParts();
    if (!webView_->hasPage()) spinner_->startAnimating();

    plat::Application& app = plat::Application::sharedApplication();
    plat::Window* window = app.keyWindow();
    // Without any window, nothing holds the dialog but its caller.
    if (!window && !app.windows().empty()) window = app.windows().front();
    if (window) {
        // The window holds the dialog from now until it ends.
        window->addContentView(shared_from_this());
    }
    dialogWillAppear();
    bounce();

    // `on` wraps a member function into a handler that does nothing once the dialog is gone. The
    // tokens stay in observers_ until postDismissCleanup.
    std::weak_ptr<View> weak = weak_from_this();
    auto on = [weak](void (FBDialog::*handler)()) {
        return [weak, handler](const plat::Notification&) {
            if (auto self = std::static_pointer_cast<FBDialog>(weak.lock())) ((*self).*handler)();
        };
    };
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(plat::kDeviceOrientationDidChangeNotification,
                                            on(&FBDialog::deviceOrientationDidChange)));
    observers_.push_back(
        center.addObserver(plat::kKeyboardWillShowNotification, on(&FBDialog::keyboardWillShow)));
    observers_.push_back(
        center.addObserver(plat::kKeyboardWillHideNotification, on(&FBDialog::keyboardWillHide)));
}

void FBDialog::bounce() {
    // Grows from nothing past its size, shrinks a little below it and settles: the frame
    // scaled about its centre stands in for the platform's scale transform.
    const plat::Rect settled = frame();
    // Clipping keeps the full-size parts from spilling outside the frame while it is tiny or
    // oversized.
    setClipsToBounds(true);
    setFrame(scaledAboutCentre(settled, 0.001));
    // The three steps last kTransitionDuration / 1.5 = 0.2 s up to 110%, then 0.15 s down to 90%,
    // then 0.15 s back to `settled`. Each completion checks the weak pointer before touching the
    // dialog.
    std::weak_ptr<View> weak = weak_from_this();
    plat::ViewAnimation::animate(
        kTransitionDuration / 1.5, [&] { setFrame(scaledAboutCentre(settled, 1.1)); },
        [weak, settled](bool) {
            auto self = weak.lock();
            if (!self) return;
            plat::ViewAnimation::animate(
                kTransitionDuration / 2, [&] { self->setFrame(scaledAboutCentre(settled, 0.9)); },
                [weak, settled](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    plat::ViewAnimation::animate(kTransitionDuration / 2, [&] { self->setFrame(settled); });
                });
        });
}

// ---- Drawing ----

void FBDialog::drawOwnContent(plat::Image& target, const plat::PixelRect& box, double scale,
                              const std::optional<plat::PixelRect>& clip, double opacity) const {
    // Every fill is limited to the box as well as to the caller's clip.
    const std::optional<plat::PixelRect> area = clip ? clip->intersection(box) : box;
    fillRoundedRect(target, box, kPadding * scale, pixelOf(kBorderGray, opacity), area);
    // Lines scale with the display but are never thinner than one pixel. At scale 2 they are two
    // pixels, with a 20-pixel radius and padding.
    const int line = std::max(1, int(std::lround(scale)));
    const int pad = int(std::lround(kPadding * scale));
    const int titleHeight = int(std::lround(titleLabel_->frame().height() * scale));
    // The same rectangle layoutParts gives the title label, in pixels.
    const plat::PixelRect titleBar{box.x + pad, box.y + pad, box.width - 2 * pad, titleHeight};
    plat::fillRect(target, titleBar, pixelOf(kFacebookBlue, opacity), area);
    strokeRect(target, titleBar, line, pixelOf(kBorderBlue, opacity), area);
    // The +1 takes in the one-pixel gap above the web view. At scale 1, a 440-high dialog with t =
    // 25 has a 394-high web view and a 395-high outline.
    const int webHeight = int(std::lround((webView_->frame().height() + 1) * scale));
    strokeRect(target, plat::PixelRect{titleBar.x, titleBar.y + titleBar.height, titleBar.width, webHeight},
               line, pixelOf(kBorderBlack, opacity), area);
}

// ---- Pages ----

std::string FBDialog::generateURL(const std::string& url, const FBDialogParams& params) {
    // Pairs keep their vector order and duplicates are all sent: a=1 and b=2 on "p" give
    // "p?a=1&b=2".
    if (params.empty()) return url;
    std::string query;
    for (const auto& [name, value] : params)
        query +=
            (query.empty() ? "" : "&") + name + "=" + plat::percentEncoded(value, plat::kURLQueryValueMarks);
    return url + "?" + query;
}

std::optional<std::string> FBDialog::generatePostBody(const FBDialogParams& params) {
    // No params gives an empty body rather than nothing, so a POST still goes out.
    if (params.empty()) return std::string();
    const std::string boundary = FBRequest::kStringBoundary;
    // Each part closes with a boundary line that also opens the next. One pair (a, 1) with
    // boundary B gives: --B, CRLF, the disposition header for a, a blank line, 1, CRLF, --B, CRLF.
    std::string body = "--" + boundary + "\r\n";
    for (const auto& [name, value] : params) {
        // A name or value holding the boundary would end its part early and forge others.
        if (name.find(boundary) != std::string::npos || value.find(boundary) != std::string::npos)
            return std::nullopt;
        body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        body += value;
        body += "\r\n--" + boundary + "\r\n";
    }
    return body;
}

void FBDialog::loadURL(const std::string& url, const std::optional<std::string>& method,
                       const FBDialogParams& getParams, const FBDialogParams& postParams) {
    // The pages look for this cookie to see that cookies work.
    if (std::optional<std::string> host = FBServiceHost(kFBSettingLoginHost)) {
        // Only the host name goes into the cookie domain: a trailing :port is cut, and a bracketed
        // literal keeps just what is inside the brackets.
        std::string name = *host;
        if (name.front() == '[')
            name = name.substr(1, name.find(']') - 1);
        else if (const size_t colon = name.find(':'); colon != std::string::npos)
            name.resize(colon);
        plat::HTTPCookie cookie;
        // A numeric IPv4 literal, or any name still holding a colon (an IPv6 literal), gets an
        // exact-host cookie. A host name gets a leading dot and covers its subdomains.
        const bool isAddress =
            name.find_first_not_of("0123456789.") == std::string::npos || name.find(':') != std::string::npos;
        cookie.domain = isAddress ? name : "." + name;
        cookie.includeSubdomains = !isAddress;
        cookie.name = "test_cookie";
        cookie.value = "1";
        plat::HTTPCookieStorage::shared().setCookie(cookie);
    }
    loadingURL_ = generateURL(url, getParams);
    plat::URLRequest request(loadingURL_);
    // The method is matched case-insensitively but sent as "POST". Any other method goes out as
    // given, with no body; without a method the request's default stays.
    if (method) {
        request.method = *method;
        std::string upper = *method;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper == "POST") {
            request.method = "POST";
            request.setValue(std::string("multipart/form-data; boundary=") + FBRequest::kStringBoundary,
                             "Content-Type");
            std::optional<std::string> body = generatePostBody(postParams);
            // loadURL usually runs inside show's load(), before show puts the dialog on a window.
            // Ending the dialog right away would run its removal before it was added.
            if (!body) {
                failLater(FBError{kFBClientErrorDomain,
                                  kFBErrorValueContainsBoundary,
                                  "The page cannot be opened: a value contains the form's boundary.",
                                  {}});
                return;
            }
            request.body = std::move(*body);
        }
    }
    webView_->loadRequest(request);
}

void FBDialog::failLater(FBError error) {
    // After show() has put the dialog on the window, so that ending it takes it off again.
    std::weak_ptr<View> weak = weak_from_this();
    // Held weakly, so the post does nothing if the dialog is gone by then. dismissWithError's
    // ended_ check drops it if the dialog has already ended.
    plat::RunLoop::main().post([weak, error = std::move(error)] {
        if (auto self = std::static_pointer_cast<FBDialog>(weak.lock())) self->dismissWithError(error, true);
    });
}

// ---- The web view's messages ----

bool FBDialog::shouldStartLoadWithRequest(plat::WebView& webView, const plat::URLRequest& request,
                                          plat::WebViewNavigationType type) {
    // An outcome URL is handled and refused, whatever the navigation type.
    const FBOutcome outcome = FBOutcomeOf(request.url);
    if (outcome != FBOutcome::None) {
        // Only the login host's pages may report an outcome; the web view's request is the
        // page (or the redirect) this navigation comes from.
        const std::optional<std::string> host = FBServiceHost(kFBSettingLoginHost);
        // Nothing happens if the dialog has already ended, no login host is set, or the current
        // page is not an HTTPS page on that host.
        if (ended_ || !host || !FBURLIsOnHost(webView.request().url, *host)) return false;
        if (outcome == FBOutcome::Cancel)
            dismissWithSuccess(false, true);
        else
            dialogDidSucceed(request.url);
        return false;
    }
    // The dialog's own page always loads, even as a clicked link.
    if (request.url == loadingURL_) return true;
    if (type == plat::WebViewNavigationType::LinkClicked) {
        if (!delegate_ || delegate_->dialogShouldOpenURLInExternalBrowser(*this, request.url))
            plat::openURL(request.url);
        return false;
    }
    // Form posts, redirects and other navigations load, so the pages can move from step to step.
    return true;
}

void FBDialog::webViewDidFinishLoad(plat::WebView& webView) {
    // Only show starts the spinner, so after the first page it stays hidden for later ones.
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    setTitle(webView.title());
}

void FBDialog::didFailLoadWithError(plat::WebView&, const plat::NetError& error) {
    // The web view reports a navigation refused in shouldStartLoadWithRequest as this interrupted
    // load. Ending on it would end the dialog for every refused link.
    if (error.domain == plat::kWebKitErrorDomain &&
        error.code == plat::kWebKitErrorFrameLoadInterruptedByPolicyChange)
        return;
    dismissWithError(FBError{error.domain, error.code, error.localizedDescription, {}}, true);
}

// ---- Rotation and keyboard ----

void FBDialog::deviceOrientationDidChange() {
    // Skipped while the keyboard is up. The two keyboard handlers move the web view by fixed
    // amounts that must cancel out, and a relayout between them would break that.
    const plat::InterfaceOrientation orientation = statusBarOrientation();
    if (showingKeyboard_) return;
    if (static_cast<int>(orientation) == orientation_) return;
    plat::ViewAnimation::animate(kTransitionDuration, [this] {
        sizeToFitOrientation(true);
        layoutParts();
    });
}

void FBDialog::keyboardWillShow() {
    // On a tablet even showingKeyboard_ stays false, so rotation relayouts are never held back
    // there.
    if (FBIsDeviceIPad()) return;
    if (isLandscape(statusBarOrientation())) {
        // On a phone in landscape the web view widens by 20 on each side and grows by 20 plus the
        // title bar's height above and below, covering the title bar. With t = 25 it gains 40 in
        // width and 90 in height.
        const double grow = 20.0 + titleLabel_->frame().height();
        const plat::Rect f = webView_->frame();
        webView_->setFrame(
            plat::Rect(f.origin.x - 20.0, f.origin.y - grow, f.width() + 40.0, f.height() + 2 * grow));
    }
    showingKeyboard_ = true;
}

void FBDialog::keyboardWillHide() {
    if (FBIsDeviceIPad()) return;
    if (isLandscape(statusBarOrientation())) {
        // The same amounts as keyboardWillShow, taken back.
        const double grow = 20.0 + titleLabel_->frame().height();
        const plat::Rect f = webView_->frame();
        webView_->setFrame(
            plat::Rect(f.origin.x + 20.0, f.origin.y + grow, f.width() - 40.0, f.height() - 2 * grow));
    }
    showingKeyboard_ = false;
}

// ---- Ending ----

void FBDialog::dialogDidSucceed(const std::string& /*url*/) {
    // The outcome URL is not used here; derived dialogs override this to read it.
    dismissWithSuccess(true, true);
}

void FBDialog::dismissWithSuccess(bool success, bool animated) {
    // With this check, the delegate hears at most one outcome.
    if (ended_) return;
    // Keeps the dialog alive while the delegate runs, even if the delegate drops its own
    // reference.
    auto keep = shared_from_this();
    if (delegate_) {
        if (success)
            delegate_->dialogDidSucceed(*this);
        else
            delegate_->dialogDidCancel(*this);
    }
    dismiss(animated);
}

void FBDialog::dismissWithError(const FBError& error, bool animated) {
    if (ended_) return;
    auto keep = shared_from_this();
    if (delegate_) delegate_->dialogDidFailWithError(*this, error);
    dismiss(animated);
}

void FBDialog::cancel() {
    dismissWithSuccess(false, true);
}

void FBDialog::dismiss(bool animated) {
    if (ended_) return;
    // Set before anything else, so calls that re-enter from the delegate or from web view
    // callbacks during stopLoading do nothing.
    ended_ = true;
    auto keep = shared_from_this();
    dialogWillDisappear();
    // With this cleared, no URL passes shouldStartLoadWithRequest as the dialog's own page any
    // more.
    loadingURL_.clear();
    webView_->stopLoading();
    if (animated) {
        // The completion holds `keep`, so the dialog lasts until postDismissCleanup even when
        // nothing else holds it.
        plat::ViewAnimation::animate(
            kTransitionDuration, [this] { setAlpha(0.0); },
            [keep](bool) { std::static_pointer_cast<FBDialog>(keep)->postDismissCleanup(); });
    } else {
        postDismissCleanup();
    }
}

void FBDialog::postDismissCleanup() {
    // The observer tokens go first; leaving the superview then releases the window's reference
    // taken in show().
    observers_.clear();
    removeFromSuperview();
}
