#pragma once
// The main screen's side of the about pages: the about button opens the page (added over
// the screen on a phone, a form sheet flipping in on a tablet), the page's close button
// takes it down, and the older about screens close. The about page does not pause the screen.
//
// Threads: main thread only.
#include "online/AboutView/AboutViewControllerIpad.h"
#include "online/AboutView/QuorvelAboutViewController.h"

#include <memory>

class MumbletViewController;

class AboutPagesHost final : public QuorvelAboutViewControllerDelegate,
                             public AboutViewControllerIpadDelegate {
  public:
    explicit AboutPagesHost(MumbletViewController& screen);
    AboutPagesHost(const AboutPagesHost&) = delete;
    AboutPagesHost& operator=(const AboutPagesHost&) = delete;

    void showQuorvelAbout();
    void closeQuorvelAbout() override;
    void closeAbout() override;
    // Opens the maker's web site (the setting "maker.web_site") in the desktop's browser.
    void openAboutUrl();

    const std::shared_ptr<QuorvelAboutViewController>& quorvelAboutViewController() const {
        return quorvelAboutViewController_;
    }

  private:
    MumbletViewController& screen_;
    // The page shown, and the older tablet screen and phone view when shown.
    std::shared_ptr<QuorvelAboutViewController> quorvelAboutViewController_;
    std::shared_ptr<AboutViewControllerIpad> aboutViewControllerIpad_;
    std::shared_ptr<plat::View> aboutView_;
};
