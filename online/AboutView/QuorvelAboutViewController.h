// The about page: the bundle's "about.html" in a web view with a close button. Links the
// user taps open outside the application; the page's own load stays inside. The close
// button only tells the delegate, which takes the page down.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <memory>
#include <string>

class QuorvelAboutViewControllerDelegate {
  public:
    virtual ~QuorvelAboutViewControllerDelegate() = default;
    // The close button was pressed.
    virtual void closeQuorvelAbout() {}
};

class QuorvelAboutViewController : public plat::ViewController, public plat::WebViewDelegate {
  public:
    QuorvelAboutViewController();
    ~QuorvelAboutViewController() override;

    QuorvelAboutViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(QuorvelAboutViewControllerDelegate* delegate) { delegate_ = delegate; }

    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const override;

    // The close button's action (on touch-down); a desktop's Escape key does the same.
    void closeView();
    bool keyPressed(plat::Key key) override;
    // Loads other HTML into the page.
    void setHTML(const std::string& html, const std::string& baseURL);
    // Drops the web view.
    void viewCleanUp();

    bool shouldStartLoadWithRequest(plat::WebView& webView, const plat::URLRequest& request,
                                    plat::WebViewNavigationType navigationType) override;

    plat::WebView* webView() const { return webView_.get(); }
    plat::Button* closeButton() const { return closeButton_.get(); }

    // "file://" URL of the bundle folder, ending in '/': the base of bundle pages.
    static std::string bundleBaseURL();

  private:
    std::shared_ptr<plat::WebView> webView_;
    std::shared_ptr<plat::Button> closeButton_;
    QuorvelAboutViewControllerDelegate* delegate_ = nullptr;
};
