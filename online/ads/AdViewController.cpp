/*
 * Runs each banner cycle. startNewAdLoadingSeqence rebuilds the queue from the provider strings,
 * and loadNextAdProviderInQueue pops providers until one yields a view. That view's load or
 * failure callback, or a timeout on the main run loop, then either shows the banner and schedules
 * the next cycle or moves on to the next provider. Scheduled calls are keyed by name on this
 * object, so rescheduling replaces the earlier request, and pausing cancels them all. currentAd_
 * and isAdLoaded_ tie the steps together, and banner views are made once per network and kept
 * across cycles.
 */
#include "online/ads/AdViewController.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/ViewAnimation.h"

namespace {

// Seconds a shown banner stays before the next cycle. It is also the wait after a cycle in which
// no provider produced a view.
constexpr double kCycle = 60.0;
// Seconds a network view may stay silent before it counts as failed. The house view gets
// kHouseLoadTimeout, chosen in scheduleAdLoadTimeOut.
constexpr double kLoadTimeout = 10.0;
constexpr double kHouseLoadTimeout = 20.0;

// The account identifier `name` of the running device kind ("ads.<name>.tablet" or
// ".phone"); nothing when it is not set.
std::optional<std::string> accountSetting(const std::string& name) {
    // For example, the name "inmobi.siteId" on a phone reads "ads.inmobi.siteId.phone"; an empty
    // value counts as unset.
    auto value =
        plat::Settings::shared().string("ads." + name + (plat::Device::isTablet() ? ".tablet" : ".phone"));
    if (!value || value->empty()) return std::nullopt;
    return value;
}

plat::RunLoop& loop() {
    return plat::RunLoop::main();
}

// By default there is no ad unit, no immediate load and no presenting controller; keepBanner fills
// in the account id.
plat::AdBannerOptions bannerOptions(plat::Rect frame, int adUnit = 0, bool loadAtOnce = false,
                                    plat::ViewController* root = nullptr) {
    plat::AdBannerOptions options;
    options.frame = frame;
    options.adUnit = adUnit;
    options.loadAtOnce = loadAtOnce;
    options.rootViewController = root;
    return options;
}

} // namespace

std::shared_ptr<AdViewController> AdViewController::initWithDelegate(AdViewControllerDelegate* delegate,
                                                                     std::optional<ProviderList> providers) {
    // The cycle starts before any container is set, so a banner that loads early is only shown
    // once setAdParentView calls addAdToParentView.
    auto controller = std::make_shared<AdViewController>(delegate);
    controller->setNewAdProviders(std::move(providers));
    controller->startNewAdLoadingSeqence();
    return controller;
}

AdViewController::AdViewController(AdViewControllerDelegate* delegate) : delegate_(delegate) {}

AdViewController::~AdViewController() {
    // tearDown detaches every view's delegate so that no banner or house view calls back into the
    // destroyed controller.
    tearDown();
}

void AdViewController::tearDown() {
    // Pausing first cancels every pending timeout, refresh and next-provider call for this object.
    setAdsPaused(true);
    if (adGoogleAdMob_) adGoogleAdMob_->setDelegate(nullptr);
    if (iAd_) iAd_->setDelegate(nullptr);
    if (adInMobi_) adInMobi_->setDelegate(nullptr);
    if (adMM_) {
        adMM_->setDelegate(nullptr);
        adMM_->setRefreshTimerEnabled(false);
    }
    if (adMobclix_) {
        adMobclix_->cancelAd();
        adMobclix_->setDelegate(nullptr);
    }
    if (adQuorvel_) adQuorvel_->setDelegate(nullptr);
    // currentAd_ is a raw pointer into the slots below, so it is cleared before they are released.
    currentAd_ = nullptr;
    adGoogleAdMob_.reset();
    iAd_.reset();
    adInMobi_.reset();
    adMM_.reset();
    adMobclix_.reset();
    adQuorvel_.reset();
    adProvidersQueue_.clear();
}

AdViewController::ProviderList AdViewController::defaultProviders() {
    // The house entry takes its server from the settings and is skipped without one.
    return {"iad", "inmobi", "admob", "millenialmedia", "quorvel:"};
}

void AdViewController::setAdParentView(std::shared_ptr<plat::View> container) {
    // Clipping hides the banner while it waits above the container's top before sliding in.
    if (container) container->setClipsToBounds(true);
    container_ = container;
    setView(std::move(container));
    // Also hides a container that has no banner yet, so that it covers no control.
    addAdToParentView();
}

void AdViewController::setNewAdProviders(std::optional<ProviderList> providers) {
    adProviders_ = providers ? std::move(*providers) : defaultProviders();
}

void AdViewController::setAdsPaused(bool paused) {
    adsPaused_ = paused;
    // Unpausing schedules nothing; callers restart the cycle with startNewAdLoadingSeqence.
    if (paused) loop().cancelPreviousPerformRequests(this);
}

void AdViewController::appWillResignActive() {
    // Remembers an earlier pause, such as one for a full-screen ad, so that becoming active does
    // not resume it.
    adsPausedBeforeResignActive_ = adsPaused_;
    setAdsPaused(true);
    didAppResignActive_ = true;
}

void AdViewController::appWillBecameActive() {
    didAppResignActive_ = false;
    if (adsPausedBeforeResignActive_) return;
    setAdsPaused(false);
    startNewAdLoadingSeqence();
}

void AdViewController::showAds(bool show) {
    if (show) {
        // Clearing the remembered pause makes showAds(true) resume even when ads were paused
        // before; showAds(false) pauses exactly like resigning active.
        adsPausedBeforeResignActive_ = false;
        appWillBecameActive();
    } else {
        appWillResignActive();
    }
}

void AdViewController::pauseForFullScreenAdDisplay() {
    setAdsPaused(true);
    if (delegate_) delegate_->pauseForFullScreenAdDisplay();
}

void AdViewController::resumeAfterFullScreenAdDisplay() {
    // While the application is inactive, ads stay paused. Clearing the remembered pause lets
    // becoming active resume them later.
    if (!didAppResignActive_) setAdsPaused(false);
    adsPausedBeforeResignActive_ = false;
    rePositionAds();
    // The delegate's animations resume 0.05 s later. The call is keyed to this object, so a pause
    // before then cancels it.
    loop().performAfterDelay(this, "resumeAnimations", {}, 0.05, [this] {
        if (delegate_) delegate_->resumeAnimations();
    });
    // This returns at once if ads are still paused or the application is inactive.
    startNewAdLoadingSeqence();
}

bool AdViewController::adBannerWillBeginFullScreen(plat::AdBannerView& view, bool leavesApplication) {
    // An iAd action that opens another application leaves this one to resign active.
    if (!(view.network() == plat::AdNetwork::IAd && leavesApplication)) pauseForFullScreenAdDisplay();
    // Returning true lets the ad's action go ahead.
    return true;
}

void AdViewController::startNewAdLoadingSeqence() {
    // The queue is rebuilt each cycle from the entries, dropping unknown ones and house entries
    // whose server setting is unset.
    if (adsPaused_ || didAppResignActive_) return;
    adProvidersQueue_.clear();
    for (const std::string& entry : adProviders_)
        if (auto provider = AdProvider::providerFromString(entry))
            adProvidersQueue_.push_back(std::move(provider));
    loadNextAdProviderInQueue();
}

void AdViewController::loadNextAdProviderInQueue() {
    // A popped provider that yields no view (no account id, no banner class, unknown id) is
    // skipped at once. The first one that yields a view ends the loop and waits for its callback
    // or timeout. An empty queue ends the cycle with the 60 s wait.
    while (!adsPaused_) {
        if (adProvidersQueue_.empty()) return scheduleNewAdRefresh();
        auto provider = adProvidersQueue_.front();
        adProvidersQueue_.pop_front();
        if (requestNewAdOfType(provider)) return;
    }
}

void AdViewController::scheduleNextAdProviderInQueue() {
    loop().cancelPreviousPerformRequests(this, "loadNextAdProviderInQueue", {});
    loop().performAfterDelay(this, "loadNextAdProviderInQueue", {}, kLoadTimeout,
                             [this] { loadNextAdProviderInQueue(); });
}

plat::View* AdViewController::requestNewAdOfType(const std::shared_ptr<AdProvider>& provider) {
    // This is cleared before every request, so the iAd path can report an already loaded banner
    // through adProviderDidLoadAd.
    isAdLoaded_ = false;
    if (provider->isHouse()) return requestHouseAd(provider);
    return requestNetworkAd(provider->providerId());
}

plat::View* AdViewController::requestHouseAd(const std::shared_ptr<AdProvider>& provider) {
    // One house view is reused: later cycles give it the new provider and refresh it.
    if (adQuorvel_) {
        adQuorvel_->setAdProvider(provider);
        adQuorvel_->refreshAd();
    } else {
        adQuorvel_ = QuorvelAdView::initWithAdProvider(
            provider, plat::Device::isTablet() ? QuorvelAdView::FormatTablet : QuorvelAdView::FormatPhone,
            this);
    }
    currentAd_ = adQuorvel_.get();
    // Because currentAd_ is now adQuorvel_, this timeout is 20 s.
    scheduleAdLoadTimeOut();
    return currentAd_;
}

plat::View* AdViewController::requestNetworkAd(int32_t providerId) {
    using plat::AdNetwork;
    const bool tablet = plat::Device::isTablet();
    // Tablet banners are 728 by 90 and phone banners 320 by 50; MillennialMedia uses 53 on a
    // phone.
    const plat::Rect banner = tablet ? plat::Rect(0, 0, 728, 90) : plat::Rect(0, 0, 320, 50);
    plat::AdBannerView* asked = nullptr;
    switch (providerId) {
    case AdProvider::IAd: {
        if (!plat::adNetworkBackend().hasBannerClass(AdNetwork::IAd)) return nullptr;
        if (!iAd_) {
            // The iAd view is made with an empty frame and loadAtOnce, and from then on it loads
            // by itself.
            iAd_ = plat::makeAdBannerView(AdNetwork::IAd, bannerOptions(plat::Rect(), 0, true));
            if (!iAd_) return nullptr;
            iAd_->setDelegate(this);
            iAd_->requestAd(); // it loads by itself
        } else if (iAd_->isBannerLoaded()) {
            currentAd_ = iAd_.get();
            adProviderDidLoadAd(currentAd_);
            return currentAd_;
        }
        asked = iAd_.get();
        break;
    }
    case AdProvider::InMobi:
        if (auto* view = keepBanner(adInMobi_, AdNetwork::InMobi, siteId(),
                                    bannerOptions(banner, tablet ? 11 : 9, false, this)))
            view->requestAd();
        asked = adInMobi_.get();
        break;
    case AdProvider::Mobclix: {
        // Without the Mobclix app id the service isn't started and no view is made; asked stays
        // null, so the provider is skipped.
        auto appId = accountSetting("mobclix.appId");
        if (!appId) break;
        initMobclix();
        if (auto* view = keepBanner(adMobclix_, AdNetwork::Mobclix, appId, bannerOptions(banner))) {
            view->setDelegate(this);
            view->setRefreshInterval(-1.0);
            view->requestAd();
        }
        asked = adMobclix_.get();
        break;
    }
    case AdProvider::MillennialMedia:
        if (auto* view = keepBanner(adMM_, AdNetwork::MillennialMedia, getMMediaSiteId(),
                                    bannerOptions(tablet ? banner : plat::Rect(0, 0, 320, 53), 2, true))) {
            view->setRefreshTimerEnabled(false); // only the cycle asks it for a new ad
            view->requestAd();
        }
        asked = adMM_.get();
        break;
    case AdProvider::AdMob:
        if (auto* view = keepBanner(
                adGoogleAdMob_, AdNetwork::AdMob, getAdMobSiteId(),
                bannerOptions(banner, 0, false, delegate_ ? delegate_->getMainViewController() : nullptr)))
            view->requestAd();
        asked = adGoogleAdMob_.get();
        break;
    default:
        return nullptr;
    }
    // A null view means the network was skipped: currentAd_ becomes null too and no timeout is
    // set.
    currentAd_ = asked;
    if (currentAd_) scheduleAdLoadTimeOut();
    return currentAd_;
}

plat::AdBannerView* AdViewController::keepBanner(std::shared_ptr<plat::AdBannerView>& slot,
                                                 plat::AdNetwork network,
                                                 const std::optional<std::string>& accountId,
                                                 plat::AdBannerOptions options) {
    // A view is created only once per slot and only with an account id. Later calls return the
    // kept view whatever id is passed.
    if (!slot && accountId) {
        options.accountId = *accountId;
        slot = plat::makeAdBannerView(network, std::move(options));
        if (slot) slot->setDelegate(this);
    }
    return slot.get();
}

void AdViewController::initMobclix() {
    // The Mobclix service is started at most once per controller, and only once its app id is set.
    if (didInitMobclix_) return;
    auto appId = accountSetting("mobclix.appId");
    if (!appId) return;
    plat::startAdNetworkService(plat::AdNetwork::Mobclix, *appId);
    didInitMobclix_ = true;
}

void AdViewController::scheduleAdLoadTimeOut() {
    loop().cancelPreviousPerformRequests(this, "adProviderLoadAdTimeout", {});
    const double timeout = currentAd_ && currentAd_ == adQuorvel_.get() ? kHouseLoadTimeout : kLoadTimeout;
    loop().performAfterDelay(this, "adProviderLoadAdTimeout", {}, timeout,
                             [this] { adProviderLoadAdTimeout(); });
}

void AdViewController::adProviderLoadAdTimeout() {
    // A silent view counts as failed and hands over to the next provider; a banner that already
    // loaded had this timer cancelled.
    if (currentAd_ && !isAdLoaded_) adProviderDidFailToLoadAd(currentAd_);
}

void AdViewController::scheduleNewAdRefresh() {
    // Keyed by name, so scheduling again replaces the pending cycle instead of adding a second
    // one.
    loop().cancelPreviousPerformRequests(this, "startNewAdLoadingSeqence", {});
    loop().performAfterDelay(this, "startNewAdLoadingSeqence", {}, kCycle,
                             [this] { startNewAdLoadingSeqence(); });
}

void AdViewController::adProviderDidLoadAd(plat::View* view) {
    // Ignores reports while paused, repeats after a load, and late reports from views asked
    // earlier in the cycle.
    if (adsPaused_ || isAdLoaded_ || !view || view != currentAd_) return;
    loop().cancelPreviousPerformRequests(this, "adProviderLoadAdTimeout", {});
    isAdLoaded_ = true;
    addAdToParentView();
    scheduleNewAdRefresh();
}

void AdViewController::adProviderDidFailToLoadAd(plat::View* view) {
    // Failures from views other than the current one are ignored, so a late failure cannot skip
    // the provider being waited on.
    if (adsPaused_ || !view || view != currentAd_) return;
    loop().cancelPreviousPerformRequests(this, "adProviderLoadAdTimeout", {});
    loadNextAdProviderInQueue();
}

void AdViewController::addAdToParentView() {
    if (!container_) return;
    const bool show = currentAd_ && isAdLoaded_;
    std::vector<std::shared_ptr<plat::View>> others;
    for (const auto& subview : container_->subviews())
        if (!show || subview.get() != currentAd_) others.push_back(subview);
    for (const auto& subview : others)
        subview->removeFromSuperview();
    container_->setHidden(!show);
    // A banner already in the container is neither added nor animated again.
    if (!show || currentAd_->superview()) return;
    plat::Rect frame = currentAd_->frame();
    // A 320 by 50 banner at y = 0 starts at y = -50, above the clipped container, and slides down
    // to 0. A top already more than 10 points above is not raised again.
    if (frame.origin.y >= -10) {
        frame.origin.y -= frame.size.height;
        currentAd_->setFrame(frame);
    }
    // The container takes its frame from the kind of banner, before the banner is added.
    container_->setFrame(getParentViewFrameForAd(currentAd_));
    container_->addSubview(currentAd_->shared_from_this());
    plat::ViewAnimation::beginAnimations("animateAdBannerOn");
    frame.origin.y += frame.size.height;
    currentAd_->setFrame(frame);
    plat::ViewAnimation::commitAnimations();
}

plat::Rect AdViewController::getParentViewFrameForAd(const plat::View* ad) const {
    if (plat::Device::isTablet()) {
        // The tablet uses its own frame for iAd and one shared frame for every other view.
        if (!ad) return kTabletNoBannerFrame;
        if (ad == iAd_.get()) return kTabletIAdFrame;
        return kTabletBannerFrame;
    }
    // A phone with no banner keeps the InMobi frame.
    if (!ad || ad == adInMobi_.get()) return kPhoneInMobiFrame;
    return kPhoneBannerFrame;
}

std::vector<plat::Rect> AdViewController::parentViewFrames(bool tablet) {
    if (tablet) return {kTabletIAdFrame, kTabletBannerFrame, kTabletNoBannerFrame};
    return {kPhoneInMobiFrame, kPhoneBannerFrame};
}

void AdViewController::rePositionAds() {
    if (container_) container_->setFrame(getParentViewFrameForAd(currentAd_));
}

bool AdViewController::hasAdToDisplay() const {
    // This counts any subview, and addAdToParentView leaves at most the shown banner in the
    // container.
    return container_ && !container_->subviews().empty();
}

plat::AdBannerView* AdViewController::bannerView(plat::AdNetwork network) const {
    switch (network) {
    case plat::AdNetwork::IAd:
        return iAd_.get();
    case plat::AdNetwork::InMobi:
        return adInMobi_.get();
    case plat::AdNetwork::Mobclix:
        return adMobclix_.get();
    case plat::AdNetwork::MillennialMedia:
        return adMM_.get();
    case plat::AdNetwork::AdMob:
        return adGoogleAdMob_.get();
    }
    return nullptr;
}

std::optional<std::string> AdViewController::getAdMobSiteId() {
    return accountSetting("admob.publisherId");
}
std::optional<std::string> AdViewController::getMMediaSiteId() {
    return accountSetting("millennialMedia.siteId");
}
std::optional<std::string> AdViewController::siteId() const {
    return accountSetting("inmobi.siteId");
}
