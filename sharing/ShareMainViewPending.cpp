// Stand-ins for steps of the sharing screen that other flows build; each goes when its
// flow lands.
#include "sharing/ShareMainView.h"

#include "platform/foundation/Device.h"

void ShareMainView::registerVideoLink(const std::string&) {}

bool ShareMainView::hasUserRatedApplication() {
    return true;
}

void ShareMainView::showUserApplicationRateDialog() {}

void ShareMainView::closeShareMainViewWithActionSheetBackOn() {
    if (!delegate_) return;
    if (plat::Device::isTablet())
        delegate_->showActionSheetIpadOnMainThread();
    else
        delegate_->showActionSheet();
}

void ShareMainView::closeModalDialog() {
    if (delegate_) delegate_->shareMainViewDidClose();
}

void ShareMainView::shareToFacebook() {
    hidePanel(*uploadYouTubeFinished_);
    closeShareMainViewWithActionSheetBackOn();
}
