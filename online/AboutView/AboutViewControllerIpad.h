// The older tablet about screen: the plain about text over a picture. Any touch that ends
// on it closes it, and its web-site action opens the maker's site. Nothing presents it
// today; it is kept for interface files that hold it.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class AboutViewControllerIpadDelegate {
  public:
    virtual ~AboutViewControllerIpadDelegate() = default;
    virtual void closeAbout() = 0;
};

class AboutViewControllerIpad : public plat::ViewController {
  public:
    // `aboutText`: what the text view shows; `nibName`: its interface file, if any, whose
    // outlets are "aboutText" and "imgView" and whose actions are "closeAbout" and
    // "openAboutUrl".
    explicit AboutViewControllerIpad(std::string aboutText, std::string nibName = {});

    const std::shared_ptr<plat::TextView>& aboutText() const { return aboutText_; }
    void setAboutText(std::shared_ptr<plat::TextView> view) { aboutText_ = std::move(view); }
    const std::shared_ptr<plat::ImageView>& imgView() const { return imgView_; }
    void setImgView(std::shared_ptr<plat::ImageView> view) { imgView_ = std::move(view); }
    AboutViewControllerIpadDelegate* delegate() const { return delegate_; }
    void setDelegate(AboutViewControllerIpadDelegate* delegate) { delegate_ = delegate; }

    void bindInterface(plat::InterfaceBindings& bindings) override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation) const override { return true; }

    void closeAbout();
    void openAboutUrl();

    void touchesBegan(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesMoved(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event& event) override;

  private:
    std::string text_;
    std::shared_ptr<plat::TextView> aboutText_;
    std::shared_ptr<plat::ImageView> imgView_;
    AboutViewControllerIpadDelegate* delegate_ = nullptr;
};
