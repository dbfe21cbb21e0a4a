// The main screen's side of the banner ads: the mediator and its container, made at every
// screen build with the grid feed's provider list, and the pause while an ad covers the screen.
#include "app/MumbletViewController.h"

#include "online/grid/AppsGridNews.h"
#include "platform/foundation/Device.h"
#include "recording/AnimRecording.h"

std::optional<AdViewController::ProviderList> MumbletViewController::adProvidersFromGrid() {
    const std::optional<plat::PropertyValue>& list = AppsGridNews::sharedAppsGridNews().adProvidersList();
    // A feed whose entry is no list has given no order: the mediator keeps to its own.
    if (!list || !list->isArray()) return std::nullopt;
    AdViewController::ProviderList providers;
    for (const plat::PropertyValue& entry : list->asArray())
        if (entry.isString()) providers.push_back(entry.asString());
    return providers;
}

void MumbletViewController::initAds() {
    initAdsWithProviders(adProvidersFromGrid());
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

void MumbletViewController::pauseForFullScreenAdDisplay() {
    if (AnimRecording::sharedRecording().isRecording())
        stopAnimationRecording(false);
    else
        pauseAnimations();
}
