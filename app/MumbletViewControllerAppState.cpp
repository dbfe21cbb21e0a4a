// The main screen and the application's state: inactive, active again, terminating.
#include "app/MumbletViewController.h"

#include "platform/foundation/Device.h"
#include "recording/AnimRecording.h"

void MumbletViewController::processNotificationResignActive() {
    if (adController_) adController_->appWillResignActive();
    // A replay ends with the sheet back, so the screen counts as paused before the sleep.
    if (isAnimationsReplayInProgress_) stopAnimationReplay();
    animationsPausedBeforeSleep_ = animationsPaused_;
    pauseForFullScreenAdDisplay();
    didAppResignActive_ = true;
    AppsGridNews::sharedAppsGridNews().updateUsageTime(true);
}

void MumbletViewController::processNotificationBecameActive() {
    didAppResignActive_ = false;
    // A screen paused for its own reasons (a sheet, a dialog) stays paused.
    if (!animationsPausedBeforeSleep_) resumeAnimations();
    if (adController_) adController_->appWillBecameActive();
    // Time spent inactive is not usage.
    AppsGridNews::sharedAppsGridNews().resetUsageTimeStartTime();
}

void MumbletViewController::processNotificationWillTerminate() {
    pauseAnimations();
    AppsGridNews::sharedAppsGridNews().updateUsageTime(true);
}

void MumbletViewController::pauseForFullScreenAdDisplay() {
    if (AnimRecording::sharedRecording().isRecording())
        stopAnimationRecording(false);
    else
        pauseAnimations();
}

void MumbletViewController::initAds() {
    // The grid feed's list reaches the mediator later, through refreshAdProvidersFromGrid.
    initAdsWithProviders(std::nullopt);
}

void MumbletViewController::initAdsWithProviders(std::optional<AdViewController::ProviderList> providers) {
    removeAds();
    adController_ = AdViewController::initWithDelegate(this, std::move(providers));
    adParentView_ = std::make_shared<plat::View>(plat::Device::isTablet() ? plat::Rect(10, 0, 748, 110)
                                                                          : plat::Rect(0, 0, 320, 50));
    adParentView_->setOpaque(false);
    adParentView_->setBackgroundColor(plat::Color::clear());
    view()->addSubview(adParentView_);
    adController_->setAdParentView(adParentView_);
}

void MumbletViewController::removeAds() {
    if (adParentView_) adParentView_->removeFromSuperview();
    adParentView_.reset();
    if (adController_) adController_->setAdsPaused(true);
    adController_.reset();
}

void MumbletViewController::refreshAdProvidersFromGrid(
    std::optional<AdViewController::ProviderList> providers) {
    if (adController_) adController_->setNewAdProviders(std::move(providers));
}

void MumbletViewController::showAds(bool show) {
    if (adController_) adController_->showAds(show);
}
