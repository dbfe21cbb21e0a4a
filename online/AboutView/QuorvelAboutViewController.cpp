/*
 * Builds the about screen in code: a root view styled by device kind, a web view inset inside it
 * that shows the bundle's about page, and a close button on top. The controller is the web view's
 * delegate, so it sees each navigation and opens tapped links with the platform opener. Closing,
 * by button or Escape, only reaches the delegate. viewCleanUp detaches and drops the web view, and
 * it runs on unload and on destruction.
 */
#include "online/AboutView/QuorvelAboutViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/ImageNamed.h"

#include <cctype>

namespace {

// The about page is a short text; its pictures are files of their own.
constexpr size_t kLargestAboutPage = size_t(1) << 20;

} // namespace

QuorvelAboutViewController::QuorvelAboutViewController() = default;

QuorvelAboutViewController::~QuorvelAboutViewController() {
    // Detaches the web view so that it cannot call back into a controller that is being destroyed.
    viewCleanUp();
}

std::string QuorvelAboutViewController::bundleBaseURL() {
    std::string url = "file://" + plat::percentEncoded(plat::Paths::bundleDirectory(), plat::kURLPathMarks);
    if (url.back() != '/') url += '/';
    return url;
}

void QuorvelAboutViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const bool tablet = plat::Device::isTablet();
    const std::shared_ptr<plat::View> root = view();
    if (tablet) {
        root->setBackgroundColor(plat::Color::black());
        root->setOpaque(false);
        // On the tablet the root gets a fixed 540 by 620 frame, which the web view and the close
        // button are laid out from.
        root->setFrame(plat::Rect(0, 0, 540, 620));
    } else {
        root->setBackgroundColor(plat::Color::clear());
        root->setOpaque(false);
        auto backdrop = std::make_shared<plat::ImageView>(plat::imageNamed("aboutBack.png"));
        backdrop->setAlpha(0.75);
        root->addSubview(backdrop);
        // The half-transparent backdrop goes behind everything added later.
        root->sendSubviewToBack(backdrop.get());
    }
    const plat::Rect bounds = root->bounds();

    webView_ = std::make_shared<plat::WebView>(root->frame());
    webView_->setBackgroundColor(plat::Color::clear());
    webView_->setOpaque(false);
    webView_->setDelegate(this);
    const double margin = tablet ? 10.0 : 20.0;
    // For example, the tablet's 540 by 620 bounds give a 520 by 600 page at (10, 10).
    webView_->setFrame(bounds.insetBy(margin, margin));
    root->addSubview(webView_);

    closeButton_ = std::make_shared<plat::Button>(plat::ButtonType::Custom);
    const plat::ImageRef cross = plat::imageNamed(tablet ? "XIpad.png" : "X.png");
    closeButton_->setImage(cross, plat::ControlState::Normal);
    // Without the image, the button has zero size at the right edge.
    const double w = cross ? cross->width() : 0.0, h = cross ? cross->height() : 0.0;
    // On a phone a 30-point image on a 320-point-wide view gives x = 320 - 30 - 15 = 275, 15
    // points down; on the tablet it sits flush in the top-right corner.
    closeButton_->setFrame(tablet ? plat::Rect(bounds.width() - w, 0, w, h)
                                  : plat::Rect(bounds.width() - w - 15, 15, w, h));
    // The screen closes on touch-down, not on release.
    closeButton_->addAction(plat::ControlEvent::TouchDown, [this] { closeView(); });
    root->addSubview(closeButton_);
    root->bringSubviewToFront(closeButton_.get());

    // The page finds its pictures beside it in the bundle. Without the page the web view
    // stays empty and the close button still works.
    if (std::optional<std::string> path = plat::Bundle::pathForResource("about", "html", "")) {
        // The read is limited to kLargestAboutPage and follows symbolic links. The bundle base URL
        // lets the page's relative picture names load from the bundle folder.
        if (const std::optional<std::string> bytes =
                plat::readRegularFile(*path, kLargestAboutPage, nullptr, plat::Links::Followed))
            webView_->loadData(*bytes, "text/html", "utf-8", bundleBaseURL());
    }
}

void QuorvelAboutViewController::viewDidUnload() {
    ViewController::viewDidUnload();
    viewCleanUp();
}

void QuorvelAboutViewController::viewCleanUp() {
    if (webView_) {
        // The delegate is cleared before stopping, so the stopped load reports nothing back to
        // this controller.
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
    // Later calls find no web view and only reset the empty pointer.
    webView_.reset();
}

bool QuorvelAboutViewController::shouldAutorotateToInterfaceOrientation(
    plat::InterfaceOrientation orientation) const {
    // The tablet accepts portrait either way up; the phone accepts upright portrait only.
    if (plat::Device::isTablet())
        return orientation == plat::InterfaceOrientation::Portrait ||
               orientation == plat::InterfaceOrientation::PortraitUpsideDown;
    return orientation == plat::InterfaceOrientation::Portrait;
}

void QuorvelAboutViewController::closeView() {
    // Without a delegate, closing does nothing.
    if (delegate_) delegate_->closeQuorvelAbout();
}

bool QuorvelAboutViewController::keyPressed(plat::Key key) {
    // Other keys return false, so they stay unhandled.
    if (key != plat::Key::Escape) return false;
    closeView();
    return true;
}

void QuorvelAboutViewController::setHTML(const std::string& html, const std::string& baseURL) {
    // HTML passed before viewDidLoad or after viewCleanUp is dropped.
    if (webView_) webView_->loadHTMLString(html, baseURL);
}

bool QuorvelAboutViewController::shouldStartLoadWithRequest(plat::WebView&, const plat::URLRequest& request,
                                                            plat::WebViewNavigationType navigationType) {
    // The page's own loads, including the first one from viewDidLoad, go ahead inside the web
    // view.
    if (navigationType != plat::WebViewNavigationType::LinkClicked) return true;
    // Tapped links open outside whatever the opener answers, and the web view is told not to
    // follow them.
    plat::openURL(request.url);
    return false;
}
