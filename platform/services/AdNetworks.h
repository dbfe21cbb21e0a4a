#pragma once
// Banner views of the platform's ad service and of the outside ad networks (iAd, InMobi,
// Mobclix, Millennial Media, AdMob), as the ad mediator sees them.
//
// Gives: one banner view class for all five, made through a factory that answers nothing
// where the source has no banner class; the calls the mediator makes (ask for an ad,
// refresh, cancel, the refresh-timer and refresh-interval switches, the Mobclix service
// start) and the four notices it hears (loaded, failed, full screen begins, full screen
// ends) through one delegate interface that also carries the networks' questions.
// No network's code exists for this platform: the product's backend reports at once
// (on the next turn of the main run loop) that it has no ad, and has no iAd banner class.
// Tests install ScriptedAdNetworks, which delivers chosen notices at chosen times.
// Leaves out: the networks' own protocols, targeting, location, interstitials, video.
#include "platform/ui/View.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

enum class AdNetwork { IAd, InMobi, Mobclix, MillennialMedia, AdMob };

class AdBannerView;
class ViewController;

// Notices and questions of a banner view; every method has a neutral default.
class AdBannerDelegate {
  public:
    virtual ~AdBannerDelegate() = default;
    virtual void adBannerDidLoad(AdBannerView&) {}
    virtual void adBannerDidFail(AdBannerView&) {}
    // An ad covers the screen; for iAd `leavesApplication` tells that the action opens
    // another application. The answer lets the action run.
    virtual bool adBannerWillBeginFullScreen(AdBannerView&, bool /*leavesApplication*/) { return true; }
    virtual void adBannerDidEndFullScreen(AdBannerView&) {}

    // The networks' questions.
    virtual std::string adBannerSiteId(AdBannerView&) { return {}; }
    virtual bool adBannerTestMode(AdBannerView&) { return false; }
    virtual bool adBannerMayUseLocation(AdBannerView&) { return false; }
    virtual bool adBannerMayAutoplay(AdBannerView&) { return false; }
    virtual bool adBannerAccelerometerEnabled(AdBannerView&) { return false; }
};

// What the mediator gives when it makes a banner.
struct AdBannerOptions {
    Rect frame;
    std::string accountId; // site, application or publisher id of the device kind
    int adUnit = 0;        // InMobi's ad-unit code, Millennial Media's ad type
    bool loadAtOnce = false;
    ViewController* rootViewController = nullptr; // not owned
};

class AdBannerView : public View {
  public:
    AdBannerView(AdNetwork network, AdBannerOptions options);

    AdNetwork network() const { return network_; }
    const AdBannerOptions& options() const { return options_; }

    AdBannerDelegate* delegate() const { return delegate_; }
    void setDelegate(AdBannerDelegate* delegate) { delegate_ = delegate; }

    // Ask for a new ad (load, refresh and request are the same call here).
    void requestAd();
    // Drops a pending request: its notice never comes.
    void cancelAd();
    int requests() const { return requests_; }

    // The banner holds an ad it has reported.
    bool isBannerLoaded() const { return loaded_; }

    // The network's own refreshing; the mediator switches it off.
    double refreshInterval() const { return refreshInterval_; }
    void setRefreshInterval(double seconds) { refreshInterval_ = seconds; }
    bool refreshTimerEnabled() const { return refreshTimer_; }
    void setRefreshTimerEnabled(bool enabled) { refreshTimer_ = enabled; }

    // Backends deliver notices through these (the delegate may be gone by then).
    void deliverLoaded();
    void deliverFailed();
    bool deliverFullScreenBegins(bool leavesApplication = false);
    void deliverFullScreenEnds();
    // Each request's serial; a backend's notice for an older one is dropped after cancelAd.
    uint64_t requestSerial() const { return serial_; }
    uint64_t cancelledSerial() const { return cancelled_; }

  private:
    AdNetwork network_;
    AdBannerOptions options_;
    AdBannerDelegate* delegate_ = nullptr;
    int requests_ = 0;
    bool loaded_ = false;
    double refreshInterval_ = 30.0;
    bool refreshTimer_ = true;
    uint64_t serial_ = 0;
    uint64_t cancelled_ = 0;
};

// Where requests go.
class AdNetworkBackend {
  public:
    virtual ~AdNetworkBackend() = default;
    virtual bool hasBannerClass(AdNetwork network) = 0;
    virtual void requestAd(AdBannerView& view) = 0;
    virtual void startService(AdNetwork network, const std::string& accountId) = 0;
};

// The installed backend (not owned); nullptr puts back the product's one.
void installAdNetworkBackend(AdNetworkBackend* backend);
AdNetworkBackend& adNetworkBackend();

// A banner view of `network`, or nothing where the backend has no banner class.
std::shared_ptr<AdBannerView> makeAdBannerView(AdNetwork network, AdBannerOptions options);
// Starts a network's service (Mobclix) with its account id.
void startAdNetworkService(AdNetwork network, const std::string& accountId);

// The product's backend: no ads, no iAd banner class.
class NoAdNetworks final : public AdNetworkBackend {
  public:
    bool hasBannerClass(AdNetwork network) override { return network != AdNetwork::IAd; }
    void requestAd(AdBannerView& view) override;
    void startService(AdNetwork, const std::string&) override {}
};

// A test backend: each network answers its requests from a script of outcomes, one per
// request, each after a chosen delay on the main run loop; a network without script
// entries stays silent. Full-screen notices are sent by the test through the view.
class ScriptedAdNetworks final : public AdNetworkBackend {
  public:
    enum class Outcome { Loaded, Failed, Silent };
    struct Step {
        Outcome outcome;
        double delay = 0.0;
    };

    void script(AdNetwork network, std::vector<Step> steps);
    void setHasBannerClass(AdNetwork network, bool has) { classes_[network] = has; }

    bool hasBannerClass(AdNetwork network) override;
    void requestAd(AdBannerView& view) override;
    void startService(AdNetwork network, const std::string& accountId) override;

    // Every request in order, and every service start.
    const std::vector<AdNetwork>& requested() const { return requested_; }
    const std::vector<std::pair<AdNetwork, std::string>>& serviceStarts() const { return starts_; }

  private:
    std::map<AdNetwork, std::deque<Step>> steps_;
    std::map<AdNetwork, bool> classes_;
    std::vector<AdNetwork> requested_;
    std::vector<std::pair<AdNetwork, std::string>> starts_;
};

} // namespace plat
