#pragma once
// The main screen's side of the banner ads: the mediator and its container, made at every
// screen build with the grid feed's provider list, and the pause while an ad covers the
// screen.
//
// Threads: main thread only.
#include "online/ads/AdViewController.h"

#include <memory>
#include <optional>

class MumbletViewController;

class BannerAdsHost final : public AdViewControllerDelegate {
  public:
    explicit BannerAdsHost(MumbletViewController& screen);
    BannerAdsHost(const BannerAdsHost&) = delete;
    BannerAdsHost& operator=(const BannerAdsHost&) = delete;

    // A new mediator and container (with `providers`, or nothing for the mediator's own list).
    void initAdsWithProviders(std::optional<AdViewController::ProviderList> providers);
    void removeAds();
    // The container leaves with the screen's views; the mediator stays.
    void releaseContainer() { adParentView_.reset(); }
    // The mediator uses `providers` from its next cycle.
    void refreshAdProvidersFromGrid(std::optional<AdViewController::ProviderList> providers);
    // The grid feed's "adProviderPriority" entries that are text; nothing before a feed was
    // read or when the entry is no list.
    static std::optional<AdViewController::ProviderList> adProvidersFromGrid();
    void showAds(bool show);

    // A running take ends without the share sheet; otherwise the screen pauses.
    void pauseForFullScreenAdDisplay() override;
    void resumeAnimations() override;
    plat::ViewController* getMainViewController() override;

    AdViewController* adController() const { return adController_.get(); }
    const std::shared_ptr<plat::View>& adParentView() const { return adParentView_; }

  private:
    MumbletViewController& screen_;
    std::shared_ptr<AdViewController> adController_;
    std::shared_ptr<plat::View> adParentView_;
};
