#pragma once
// The banner mediator: asks an ordered list of ad providers, one after another, for a
// banner until one delivers, shows it in the banner container for 60 s and starts again
// from the top. A provider that fails or stays silent (10 s, 20 s for the house view)
// gives way to the next. Pauses with the application and while an ad covers the screen.
// Everything runs on the main run loop.
//
// The networks' account ids are the settings "ads.inmobi.siteId", "ads.mobclix.appId",
// "ads.millennialMedia.siteId" and "ads.admob.publisherId", each followed by ".phone" or
// ".tablet"; a network without its id is skipped.
#include "online/ads/AdProvider.h"
#include "online/ads/QuorvelAdView.h"
#include "platform/services/AdNetworks.h"
#include "platform/ui/ViewController.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Told when an ad covers the main screen and when it is gone; both default to nothing.
class AdViewControllerDelegate {
  public:
    virtual ~AdViewControllerDelegate() = default;
    virtual void pauseForFullScreenAdDisplay() {}
    virtual void resumeAnimations() {}
    // The controller a full-screen ad is presented from (AdMob).
    virtual plat::ViewController* getMainViewController() { return nullptr; }
};

class AdViewController : public plat::ViewController,
                         public plat::AdBannerDelegate,
                         public QuorvelAdViewDelegate {
  public:
    using ProviderList = std::vector<std::string>;

    // Called once at launch; nothing to prepare.
    static void initAds() {}
    // Made with its delegate (not owned) and provider list (nothing: the default list),
    // starting its first cycle at once.
    static std::shared_ptr<AdViewController> initWithDelegate(AdViewControllerDelegate* delegate,
                                                              std::optional<ProviderList> providers);
    explicit AdViewController(AdViewControllerDelegate* delegate);
    ~AdViewController() override;

    static ProviderList defaultProviders();

    void setAdParentView(std::shared_ptr<plat::View> container);
    // The list the next cycle uses; nothing gives the default list.
    void setNewAdProviders(std::optional<ProviderList> providers);
    const ProviderList& adProviders() const { return adProviders_; }
    void setAdProviders(ProviderList providers) { adProviders_ = std::move(providers); }

    bool adsPaused() const { return adsPaused_; }
    void setAdsPaused(bool paused);
    void appWillResignActive();
    void appWillBecameActive();
    void showAds(bool show);
    void pauseForFullScreenAdDisplay();
    void resumeAfterFullScreenAdDisplay();

    void adProviderDidLoadAd(plat::View* view);
    void adProviderDidFailToLoadAd(plat::View* view);

    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const override {
        return orientation == plat::InterfaceOrientation::Portrait ||
               orientation == plat::InterfaceOrientation::PortraitUpsideDown;
    }

    bool hasAdToDisplay() const;
    void scheduleNextAdProviderInQueue();
    void startNewAdLoadingSeqence();
    void rePositionAds();
    plat::Rect getParentViewFrameForAd(const plat::View* ad) const;

    // The banner container's frames, at the bottom of the portrait screen (its vertical
    // origin is the screen's height minus its own), by the banner it holds: on a tablet the
    // iAd view, the other views (the networks' and the house view) and none; on a phone the
    // InMobi view or none, and every other view.
    static constexpr plat::Rect kTabletIAdFrame{0, 958, 768, 66};
    static constexpr plat::Rect kTabletBannerFrame{20, 934, 728, 90};
    static constexpr plat::Rect kTabletNoBannerFrame{10, 914, 748, 110};
    static constexpr plat::Rect kPhoneInMobiFrame{0, 432, 320, 48};
    static constexpr plat::Rect kPhoneBannerFrame{0, 430, 320, 50};
    // Every frame the container takes on the device kind: the controls of the main screen
    // stay clear of them all, so that no banner covers one.
    static std::vector<plat::Rect> parentViewFrames(bool tablet);

    // Account identifiers of the running device kind, from the settings.
    static std::optional<std::string> getAdMobSiteId();
    static std::optional<std::string> getMMediaSiteId();
    std::optional<std::string> siteId() const;

    plat::View* currentAd() const { return currentAd_; }
    bool isAdLoaded() const { return isAdLoaded_; }
    QuorvelAdView* houseView() const { return adQuorvel_.get(); }
    plat::AdBannerView* bannerView(plat::AdNetwork network) const;

    // The banner views' notices and questions.
    void adBannerDidLoad(plat::AdBannerView& view) override { adProviderDidLoadAd(&view); }
    void adBannerDidFail(plat::AdBannerView& view) override { adProviderDidFailToLoadAd(&view); }
    bool adBannerWillBeginFullScreen(plat::AdBannerView& view, bool leavesApplication) override;
    void adBannerDidEndFullScreen(plat::AdBannerView&) override { resumeAfterFullScreenAdDisplay(); }
    std::string adBannerSiteId(plat::AdBannerView&) override { return siteId().value_or(""); }
    bool adBannerTestMode(plat::AdBannerView&) override { return false; }
    bool adBannerMayUseLocation(plat::AdBannerView&) override { return false; }
    bool adBannerMayAutoplay(plat::AdBannerView&) override { return false; }
    bool adBannerAccelerometerEnabled(plat::AdBannerView&) override { return true; }
    void QuorvelAdRequestSucceeded(QuorvelAdView& view) override { adProviderDidLoadAd(&view); }
    void QuorvelAdRequestFailed(QuorvelAdView& view) override { adProviderDidFailToLoadAd(&view); }

  private:
    void loadNextAdProviderInQueue();
    plat::View* requestNewAdOfType(const std::shared_ptr<AdProvider>& provider);
    plat::View* requestHouseAd(const std::shared_ptr<AdProvider>& provider);
    plat::View* requestNetworkAd(int32_t providerId);
    void scheduleAdLoadTimeOut();
    void adProviderLoadAdTimeout();
    void scheduleNewAdRefresh();
    void addAdToParentView();
    // The banner of `network`, made the first time (none without its account id or banner
    // class) with the mediator as delegate, then kept.
    plat::AdBannerView* keepBanner(std::shared_ptr<plat::AdBannerView>& slot, plat::AdNetwork network,
                                   const std::optional<std::string>& accountId,
                                   plat::AdBannerOptions options);
    void initMobclix();
    void tearDown();

    bool isAdLoaded_ = false;
    bool adsPaused_ = false;
    bool didAppResignActive_ = false;
    bool adsPausedBeforeResignActive_ = false;
    bool didInitMobclix_ = false;
    plat::View* currentAd_ = nullptr;
    std::shared_ptr<plat::AdBannerView> iAd_, adInMobi_, adMM_, adMobclix_, adGoogleAdMob_;
    std::shared_ptr<QuorvelAdView> adQuorvel_;
    AdViewControllerDelegate* delegate_;
    ProviderList adProviders_;
    std::deque<std::shared_ptr<AdProvider>> adProvidersQueue_;
    std::shared_ptr<plat::View> container_;
};
