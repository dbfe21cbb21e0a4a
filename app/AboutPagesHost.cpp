#include "app/AboutPagesHost.h"

#include "app/MumbletViewController.h"
#include "online/AboutView/MakerWebSite.h"
#include "platform/foundation/RunLoop.h"

AboutPagesHost::AboutPagesHost(MumbletViewController& screen) : screen_(screen) {}

void AboutPagesHost::showQuorvelAbout() {
    quorvelAboutViewController_ = std::make_shared<QuorvelAboutViewController>();
    quorvelAboutViewController_->setDelegate(this);
    if (MumbletViewController::isTablet()) {
        quorvelAboutViewController_->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
        quorvelAboutViewController_->setModalTransitionStyle(plat::ModalTransitionStyle::FlipHorizontal);
        screen_.presentModalViewController(quorvelAboutViewController_, true);
    } else {
        screen_.view()->addSubview(quorvelAboutViewController_->view());
    }
}

void AboutPagesHost::closeQuorvelAbout() {
    if (!quorvelAboutViewController_) return;
    if (MumbletViewController::isTablet()) {
        screen_.dismissModalViewController(true);
    } else if (plat::View* shown = quorvelAboutViewController_->viewIfLoaded()) {
        shown->removeFromSuperview();
    }
    quorvelAboutViewController_->setDelegate(nullptr);
    // The page's close button is still handling its touch: the page goes after this event.
    std::shared_ptr<QuorvelAboutViewController> closing = std::move(quorvelAboutViewController_);
    plat::RunLoop::main().post([closing] {});
}

void AboutPagesHost::closeAbout() {
    if (MumbletViewController::isTablet()) {
        if (aboutViewControllerIpad_) screen_.dismissModalViewController(true);
    } else if (aboutView_) {
        aboutView_->removeFromSuperview();
    }
}

void AboutPagesHost::openAboutUrl() {
    openMakerWebSite();
}
