// The main screen's side of the about pages: the about button opens the page (added over
// the screen on a phone, a form sheet flipping in on a tablet), and the page's close
// button takes it down. The about page does not pause the screen.
#include "app/MumbletViewController.h"
#include "online/AboutView/MakerWebSite.h"
#include "platform/foundation/RunLoop.h"

void MumbletViewController::showAbout() {
    cancelPendingGridAnimation();
    showQuorvelAbout();
}

void MumbletViewController::showQuorvelAbout() {
    quorvelAboutViewController_ = std::make_shared<QuorvelAboutViewController>();
    quorvelAboutViewController_->setDelegate(this);
    if (isTablet()) {
        quorvelAboutViewController_->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
        quorvelAboutViewController_->setModalTransitionStyle(plat::ModalTransitionStyle::FlipHorizontal);
        presentModalViewController(quorvelAboutViewController_, true);
    } else {
        view()->addSubview(quorvelAboutViewController_->view());
    }
}

void MumbletViewController::closeQuorvelAbout() {
    if (!quorvelAboutViewController_) return;
    if (isTablet()) {
        dismissModalViewController(true);
    } else if (plat::View* shown = quorvelAboutViewController_->viewIfLoaded()) {
        shown->removeFromSuperview();
    }
    quorvelAboutViewController_->setDelegate(nullptr);
    // The page's close button is still handling its touch: the page goes after this event.
    std::shared_ptr<QuorvelAboutViewController> closing = std::move(quorvelAboutViewController_);
    plat::RunLoop::main().post([closing] {});
}

void MumbletViewController::closeAbout() {
    if (isTablet()) {
        if (aboutViewControllerIpad_) dismissModalViewController(true);
    } else if (aboutView_) {
        aboutView_->removeFromSuperview();
    }
}

void MumbletViewController::openAboutUrl() {
    openMakerWebSite();
}
