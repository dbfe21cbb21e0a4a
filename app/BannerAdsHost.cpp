#include "app/BannerAdsHost.h"

#include "app/MumbletViewController.h"
#include "online/grid/AppsGridNews.h"
#include "platform/foundation/Device.h"
#include "recording/AnimRecording.h"

BannerAdsHost::BannerAdsHost(MumbletViewController& screen) : screen_(screen) {}

std::optional<AdViewController::ProviderList> BannerAdsHost::adProvidersFromGrid() {
    const std::optional<plat::PropertyValue>& list = AppsGridNews::sharedAppsGridNews().adProvidersList();
    // A feed whose entry is no list has given no order: the mediator keeps to its own.
    if (!list || !list->isArray()) return std::nullopt;
    AdViewController::ProviderList providers;
    for (const plat::PropertyValue& entry : list->asArray())
        if (entry.isString()) providers.push_back(entry.asString());
    return providers;
}

void BannerAdsHost::initAdsWithProviders(std::optional<AdViewController::ProviderList> providers) {
    removeAds();
    adController_ = AdViewController::initWithDelegate(this, std::move(providers));
    adParentView_ = std::make_shared<plat::View>(plat::Device::isTablet() ? plat::Rect(10, 0, 748, 110)
                                                                          : plat::Rect(0, 0, 320, 50));
    adParentView_->setOpaque(false);
    adParentView_->setBackgroundColor(plat::Color::clear());
    screen_.view()->addSubview(adParentView_);
    adController_->setAdParentView(adParentView_);
}

void BannerAdsHost::removeAds() {
    if (adParentView_) adParentView_->removeFromSuperview();
    adParentView_.reset();
    if (adController_) adController_->setAdsPaused(true);
    adController_.reset();
}

void BannerAdsHost::refreshAdProvidersFromGrid(std::optional<AdViewController::ProviderList> providers) {
    if (adController_) adController_->setNewAdProviders(std::move(providers));
}

void BannerAdsHost::showAds(bool show) {
    if (adController_) adController_->showAds(show);
}

void BannerAdsHost::pauseForFullScreenAdDisplay() {
    if (AnimRecording::sharedRecording().isRecording())
        screen_.stopAnimationRecording(false);
    else
        screen_.pauseAnimations();
}

void BannerAdsHost::resumeAnimations() {
    screen_.resumeAnimations();
}

plat::ViewController* BannerAdsHost::getMainViewController() {
    return &screen_;
}
