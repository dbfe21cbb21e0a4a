// The banner rotation on virtual time, against scripted ad networks.
#include "online/ads/AdViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/AdNetworks.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

using plat::AdNetwork;
using Step = plat::ScriptedAdNetworks::Step;
using Outcome = plat::ScriptedAdNetworks::Outcome;

namespace {

// Virtual clock start; runTo and at() measure times as offsets from it.
constexpr double kStart = 800000000.0;

// Records each delegate call with the run-loop time it arrived, so tests can check both order and
// timing.
struct RecordingDelegate : AdViewControllerDelegate {
    std::vector<std::pair<std::string, double>> calls;
    void pauseForFullScreenAdDisplay() override { calls.emplace_back("pause", plat::RunLoop::main().now()); }
    void resumeAnimations() override { calls.emplace_back("resume", plat::RunLoop::main().now()); }
};

class AdRotationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Phone layout unless a test switches it.
        plat::Device::setTablet(false);
        // The scripted networks answer each request as their script says; requested() lists the
        // networks asked, in order.
        plat::installAdNetworkBackend(&networks);
        // A 1x1 starting frame; the controller moves and resizes it, as the frames checked later
        // show.
        container = std::make_shared<plat::View>(plat::Rect(0, 0, 1, 1));
    }
    // Releases the controller while the run loop, networks and delegate it was given still exist.
    void TearDown() override { ads.reset(); }

    // Builds a new controller each time; std::nullopt means the default provider list.
    void start(std::optional<AdViewController::ProviderList> list) {
        ads = AdViewController::initWithDelegate(&delegate, std::move(list));
        ads->setAdParentView(container);
    }
    // Runs to `seconds` after the start.
    void runTo(double seconds) { state.loop().runUntil(kStart + seconds); }
    // Seconds since kStart.
    double at() const { return state.now() - kStart; }
    std::vector<AdNetwork> requested() const { return networks.requested(); }
    // The banner on show: null when the container is hidden or empty, otherwise its first subview.
    plat::View* shown() const {
        if (container->isHidden() || container->subviews().empty()) return nullptr;
        return container->subviews().front().get();
    }

    // Virtual time starts at kStart.
    testenv::ProgramState state{{.start = kStart}};
    // Phone account settings for each network; the Mobclix value is the one its service is
    // expected to start with.
    testenv::ScopedEnv inmobi{"JIBBERLOO_ADS_INMOBI_SITEID_PHONE", "0123456789abcdef0123456789abcdef"};
    testenv::ScopedEnv admob{"JIBBERLOO_ADS_ADMOB_PUBLISHERID_PHONE", "a0123456789abcd"};
    testenv::ScopedEnv mm{"JIBBERLOO_ADS_MILLENNIALMEDIA_SITEID_PHONE", "12345"};
    testenv::ScopedEnv mobclix{"JIBBERLOO_ADS_MOBCLIX_APPID_PHONE", "01234567-89AB-CDEF-0123-456789ABCDEF"};
    plat::ScriptedAdNetworks networks;
    RecordingDelegate delegate;
    std::shared_ptr<plat::View> container;
    std::shared_ptr<AdViewController> ads;
};

// A house entry names a provider only while the house-ad server is set: an address a feed
// stored by an earlier run names is never asked without it.
TEST(AdProviderTest, ListEntriesNameProvidersWithoutRegardToCaseAndHouseAdsOnlyWithTheirServerSet) {
    const std::optional<std::string> house = "http://house.example.test/ad", none;
    // Names match regardless of case, so AdMob and admob both give 7; a house entry takes the
    // lower-cased URL after its colon, or the server setting when nothing follows, and a house
    // name without a colon names nothing.
    struct Case {
        std::string entry;
        std::optional<std::string> houseServer; // the setting
        int32_t id;                             // 0: no provider
        std::optional<std::string> url;
    } cases[] = {
        {"AdMob", none, 7, std::nullopt},
        {"admob", none, 7, std::nullopt},
        {"IAD", none, 1, std::nullopt},
        {"MillenialMedia", none, 4, std::nullopt},
        {"quorvel:HTTP://Ads.Example.TEST/Get?k=V", house, 5, "http://ads.example.test/get?k=v"},
        {"quorvelp:http://ads.example.test/p", house, 6, "http://ads.example.test/p"},
        {"quorvel:", house, 5, house},
        {"quorvelp:", house, 6, house},
        {"banana", house, 0, std::nullopt},
        {"quorvel", house, 0, std::nullopt},
        {"quorvel:http://ads.example.test/a", none, 0, std::nullopt},
        {"quorvelp:http://ads.example.test/p", none, 0, std::nullopt},
        {"quorvel:http://ads.example.test/a", "", 0, std::nullopt},
        {"quorvel:", none, 0, std::nullopt},
    };
    testenv::ProgramState state;
    // Each case sets the house server only for its own scope; when it is unset or empty, no house
    // entry names a provider.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + " with the house server " + c.houseServer.value_or("unset"));
        testenv::ScopedEnv setting{"JIBBERLOO_ADS_HOUSE_URL", c.houseServer};
        auto provider = AdProvider::providerFromString(c.entry);
        // A provider exists exactly when the case expects a nonzero id.
        ASSERT_EQ(provider != nullptr, c.id != 0);
        if (!provider) continue;
        EXPECT_EQ(provider->providerId(), c.id);
        EXPECT_EQ(provider->providerUrl(), c.url);
    }
}

TEST_F(AdRotationTest, ProvidersAreAskedInOrderAndSilentOnesGiveWayAfterTenSeconds) {
    // The default list; iAd has no banner class here and no house server is set.
    networks.setHasBannerClass(AdNetwork::IAd, false);
    networks.script(AdNetwork::InMobi, {{Outcome::Silent}});
    networks.script(AdNetwork::AdMob, {{Outcome::Failed, 2.0}});
    networks.script(AdNetwork::MillennialMedia, {{Outcome::Loaded, 3.0}});
    start(std::nullopt);
    EXPECT_EQ(requested(), (std::vector{AdNetwork::InMobi}));
    // A silent provider has until 10 s; at 9.9 s nothing else has been asked.
    runTo(9.9);
    EXPECT_EQ(requested().size(), 1u);
    // At 10 s InMobi times out and AdMob is asked.
    runTo(10.0);
    EXPECT_EQ(requested(), (std::vector{AdNetwork::InMobi, AdNetwork::AdMob}));
    // AdMob fails at 10 + 2 = 12 s and MillennialMedia is asked at once; nothing is shown yet.
    runTo(12.0);
    EXPECT_EQ(requested().back(), AdNetwork::MillennialMedia);
    EXPECT_EQ(shown(), nullptr);
    // MillennialMedia loads 3 s later, at 15 s, and is put in the container.
    runTo(15.0);
    ASSERT_EQ(shown(), ads->bannerView(AdNetwork::MillennialMedia));
    // The phone container is 320x50 at y=430, while the banner's own frame is 53 high.
    EXPECT_EQ(container->frame(), plat::Rect(0, 430, 320, 50));
    EXPECT_EQ(shown()->frame(), plat::Rect(0, 0, 320, 53)) << "slid down into place";
    // Shown for 60 s, then the list again from the top.
    runTo(74.9);
    EXPECT_EQ(requested().size(), 3u);
    runTo(75.0);
    EXPECT_EQ(requested().size(), 4u);
    // The new cycle starts again from InMobi.
    EXPECT_EQ(requested().back(), AdNetwork::InMobi);
    // The network's own refresh stays off.
    EXPECT_FALSE(ads->bannerView(AdNetwork::MillennialMedia)->refreshTimerEnabled());
}

TEST_F(AdRotationTest, LateAndRepeatedNoticesChangeNothing) {
    networks.script(AdNetwork::InMobi, {{Outcome::Loaded, 12.0}}); // after its time-out
    networks.script(AdNetwork::AdMob, {{Outcome::Silent}});
    start(AdViewController::ProviderList{"inmobi", "admob"});
    // InMobi timed out at 10 s, so AdMob is current and InMobi's load at 12 s is ignored.
    runTo(12.5);
    EXPECT_EQ(ads->currentAd(), ads->bannerView(AdNetwork::AdMob));
    EXPECT_EQ(shown(), nullptr) << "the late InMobi banner is not shown";
    EXPECT_TRUE(container->isHidden());
    // AdMob times out too; the queue is empty and the next cycle comes 60 s later.
    runTo(20.0);
    // AdMob, asked at 10 s, times out at 20 with the queue empty, so the next cycle comes at 20 +
    // 60 = 80 s.
    runTo(79.9);
    EXPECT_EQ(requested().size(), 2u);
    runTo(80.0);
    EXPECT_EQ(requested().size(), 3u);
    // A second loaded notice of the same request does not slide the banner in again.
    networks.script(AdNetwork::InMobi, {{Outcome::Loaded, 1.0}});
    // A new list is used from the next cycle; by 200 s a later cycle has asked InMobi under its
    // new script and shown the banner.
    ads->setNewAdProviders(AdViewController::ProviderList{"inmobi"});
    runTo(200.0);
    ASSERT_EQ(shown(), ads->bannerView(AdNetwork::InMobi));
    // InMobi's container is 48 high at y=432, unlike the 50 at y=430 used for the other phone
    // banners.
    EXPECT_EQ(container->frame(), plat::Rect(0, 432, 320, 48));
    const auto frame = shown()->frame();
    // A second loaded notice for the same request leaves the frame where it was.
    ads->bannerView(AdNetwork::InMobi)->deliverLoaded();
    EXPECT_EQ(shown()->frame(), frame);
}

TEST_F(AdRotationTest, WhenEveryProviderFailsTheBannerShownBeforeStays) {
    // AdMob loads on its first request and fails on its second.
    networks.script(AdNetwork::AdMob, {{Outcome::Loaded, 1.0}, {Outcome::Failed, 1.0}});
    networks.script(AdNetwork::InMobi, {{Outcome::Failed, 1.0}});
    start(AdViewController::ProviderList{"admob", "inmobi"});
    // AdMob's banner is loaded and shown at 1 s.
    runTo(1.0);
    plat::View* admobBanner = ads->bannerView(AdNetwork::AdMob);
    ASSERT_EQ(shown(), admobBanner);
    runTo(62.0); // second cycle: AdMob asked at 61 fails, InMobi asked
    EXPECT_EQ(requested(), (std::vector{AdNetwork::AdMob, AdNetwork::AdMob, AdNetwork::InMobi}));
    runTo(63.0); // InMobi fails: nothing changes on screen
    EXPECT_EQ(shown(), admobBanner);
    EXPECT_FALSE(container->isHidden());
    // The cycle's last answer came at 63 s, so nothing is asked again before 63 + 60 = 123 s.
    runTo(122.9);
    EXPECT_EQ(requested().size(), 3u);
    runTo(123.0);
    EXPECT_EQ(requested().size(), 4u);
}

TEST_F(AdRotationTest, ANewListIsUsedFromTheNextCycle) {
    networks.script(AdNetwork::AdMob, {{Outcome::Failed, 1.0}});
    networks.script(AdNetwork::InMobi, {{Outcome::Loaded, 1.0}});
    networks.script(AdNetwork::MillennialMedia, {{Outcome::Loaded, 1.0}});
    start(AdViewController::ProviderList{"admob", "inmobi"});
    // Set while the first cycle is still running.
    ads->setNewAdProviders(AdViewController::ProviderList{"millenialmedia"});
    runTo(2.0);
    // AdMob fails at 1 s and InMobi is asked from the old queue; it loads at 2 s.
    EXPECT_EQ(requested(), (std::vector{AdNetwork::AdMob, AdNetwork::InMobi}))
        << "the running cycle keeps its queue";
    // InMobi was shown at 2 s, so the cycle at 62 s uses the new list.
    runTo(62.0);
    EXPECT_EQ(requested().back(), AdNetwork::MillennialMedia);
    // MillennialMedia loads at 63 s and takes the place of the shown banner.
    runTo(63.0);
    EXPECT_EQ(shown(), ads->bannerView(AdNetwork::MillennialMedia));
}

TEST_F(AdRotationTest, ResignActiveStopsTheCycleAndBecomeActiveStartsOne) {
    networks.script(AdNetwork::AdMob, {{Outcome::Loaded, 1.0}, {Outcome::Loaded, 1.0}});
    start(AdViewController::ProviderList{"admob"});
    runTo(5.0);
    // Resigning stops the rotation: through 500 s nothing more is asked, although the 60 s display
    // time from the 1 s load ran out long before.
    ads->appWillResignActive();
    runTo(500.0);
    EXPECT_EQ(requested().size(), 1u) << "no cycle while inactive";
    // Becoming active starts a cycle at once, before any time runs.
    ads->appWillBecameActive();
    EXPECT_EQ(requested().size(), 2u) << "a new cycle at once";
    EXPECT_FALSE(ads->adsPaused());
}

TEST_F(AdRotationTest, AFullScreenAdPausesUntilItEndsEvenAcrossResignAndBecomeActive) {
    networks.script(AdNetwork::InMobi, {{Outcome::Loaded, 1.0}});
    networks.script(AdNetwork::AdMob, {{Outcome::Silent}, {Outcome::Silent}});
    start(AdViewController::ProviderList{"admob", "inmobi"});
    // AdMob timed out at 10 s, so InMobi was asked and is current, and AdMob's banner is not.
    runTo(10.0);
    auto* notCurrent = ads->bannerView(AdNetwork::AdMob);
    ASSERT_NE(ads->currentAd(), notCurrent);
    // A banner that is not current still covers the screen.
    EXPECT_TRUE(notCurrent->deliverFullScreenBegins());
    EXPECT_TRUE(ads->adsPaused());
    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls[0].first, "pause");
    // Resigning and becoming active while paused neither end the pause nor start a cycle.
    ads->appWillResignActive();
    ads->appWillBecameActive();
    runTo(300.0);
    EXPECT_TRUE(ads->adsPaused());
    EXPECT_EQ(requested().size(), 2u);
    // The end of the full-screen ad lifts the pause and starts a cycle at once.
    notCurrent->deliverFullScreenEnds();
    EXPECT_FALSE(ads->adsPaused());
    EXPECT_EQ(requested().size(), 3u) << "a new cycle at once";
    // resume reaches the delegate 0.05 s after the end: not yet at 300.04, but by 300.06.
    runTo(300.04);
    EXPECT_EQ(delegate.calls.size(), 1u);
    runTo(300.06);
    ASSERT_EQ(delegate.calls.size(), 2u);
    EXPECT_EQ(delegate.calls[1].first, "resume");
    EXPECT_NEAR(delegate.calls[1].second - kStart, 300.05, 1e-6);
}

TEST_F(AdRotationTest, AFullScreenAdEndingWhileInactiveOnlyResumesTheScreen) {
    networks.script(AdNetwork::AdMob, {{Outcome::Loaded, 1.0}, {Outcome::Silent}});
    start(AdViewController::ProviderList{"admob"});
    runTo(2.0);
    auto* banner = ads->bannerView(AdNetwork::AdMob);
    banner->deliverFullScreenBegins();
    ads->appWillResignActive();
    // The full-screen ad ends while the app is inactive: the delegate still hears resume, but no
    // cycle runs until the app becomes active.
    banner->deliverFullScreenEnds();
    runTo(200.0);
    EXPECT_EQ(requested().size(), 1u);
    ASSERT_EQ(delegate.calls.size(), 2u);
    EXPECT_EQ(delegate.calls[1].first, "resume");
    ads->appWillBecameActive();
    EXPECT_EQ(requested().size(), 2u);
}

TEST_F(AdRotationTest, IAdLeavingTheApplicationPausesNothingAndALoadedIAdShowsAtOnce) {
    networks.script(AdNetwork::IAd, {{Outcome::Loaded, 1.0}});
    start(AdViewController::ProviderList{"iad"});
    runTo(1.0);
    auto* iad = ads->bannerView(AdNetwork::IAd);
    ASSERT_EQ(shown(), iad);
    EXPECT_EQ(container->frame(), plat::Rect(0, 430, 320, 50));
    // With true, the case of iAd leaving the application, ads are not paused and the delegate
    // hears nothing.
    EXPECT_TRUE(iad->deliverFullScreenBegins(true));
    EXPECT_FALSE(ads->adsPaused());
    EXPECT_TRUE(delegate.calls.empty());
    // Next cycle: the banner already holds an ad and is taken without being asked.
    runTo(61.0);
    EXPECT_EQ(requested().size(), 1u);
    EXPECT_TRUE(ads->isAdLoaded());
}

TEST_F(AdRotationTest, TheMobclixServiceStartsOnceWithTheAccountOfTheDeviceKind) {
    networks.script(AdNetwork::Mobclix, {{Outcome::Failed, 1.0}, {Outcome::Failed, 1.0}});
    start(AdViewController::ProviderList{"mobclix"});
    // Asked at 0, it fails at 1, and the next cycle asks it again at 61, so there are two requests
    // by 70 s.
    runTo(70.0);
    EXPECT_EQ(requested(), (std::vector{AdNetwork::Mobclix, AdNetwork::Mobclix}));
    // The service starts once across both requests, with the phone application id set in the
    // fixture.
    ASSERT_EQ(networks.serviceStarts().size(), 1u);
    EXPECT_EQ(networks.serviceStarts()[0].second, "01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(ads->bannerView(AdNetwork::Mobclix)->refreshInterval(), -1.0);
}

TEST_F(AdRotationTest, EachDeviceKindGetsItsBannerSizesAndTheContainerSitsAtTheScreensBottom) {
    // Tablet accounts for InMobi and AdMob; iAd gets no account for either device kind.
    testenv::ScopedEnv inmobiTablet{"JIBBERLOO_ADS_INMOBI_SITEID_TABLET", "fedcba9876543210fedcba9876543210"};
    testenv::ScopedEnv admobTablet{"JIBBERLOO_ADS_ADMOB_PUBLISHERID_TABLET", "afedcba98765432"};
    // iAd's banner frame is empty and its container spans the full width; the 728-wide tablet
    // container is centred at (768 - 728) / 2 = 20 from the left, and InMobi's ad unit is 9 on a
    // phone and 11 on a tablet.
    struct Case {
        bool tablet;
        AdNetwork network;
        plat::Rect banner, container;
        int adUnit;
    } cases[] = {
        {false, AdNetwork::IAd, plat::Rect(), plat::Rect(0, 430, 320, 50), 0},
        {false, AdNetwork::InMobi, plat::Rect(0, 0, 320, 50), plat::Rect(0, 432, 320, 48), 9},
        {false, AdNetwork::AdMob, plat::Rect(0, 0, 320, 50), plat::Rect(0, 430, 320, 50), 0},
        {true, AdNetwork::IAd, plat::Rect(), plat::Rect(0, 958, 768, 66), 0},
        {true, AdNetwork::InMobi, plat::Rect(0, 0, 728, 90), plat::Rect(20, 934, 728, 90), 11},
        {true, AdNetwork::AdMob, plat::Rect(0, 0, 728, 90), plat::Rect(20, 934, 728, 90), 0},
    };
    // Each case starts a new controller and runs 2 s further, so its 1 s load has arrived.
    double t = 0;
    for (const Case& c : cases) {
        plat::Device::setTablet(c.tablet);
        const std::string label = (c.tablet ? "tablet " : "phone ") + std::to_string(int(c.network));
        networks.script(c.network, {{Outcome::Loaded, 1.0}});
        // Picks the list entry that names the case's network.
        start(AdViewController::ProviderList{c.network == AdNetwork::IAd      ? "iad"
                                             : c.network == AdNetwork::InMobi ? "inmobi"
                                                                              : "admob"});
        runTo(t += 2.0);
        plat::AdBannerView* banner = ads->bannerView(c.network);
        ASSERT_EQ(shown(), banner) << label;
        EXPECT_EQ(banner->options().frame, c.banner) << label;
        EXPECT_EQ(banner->options().adUnit, c.adUnit) << label;
        EXPECT_EQ(container->frame(), c.container) << label;
    }
}

TEST_F(AdRotationTest, InTheProductNoNetworkHasAnAdAndWithoutAHouseServerTheContainerStaysEmpty) {
    // With no backend installed there is no iAd banner at all.
    plat::installAdNetworkBackend(nullptr);
    // With the house setting unset the default list holds no house provider either, so after 200 s
    // the container still has no subview.
    testenv::ScopedEnv noHouse{"JIBBERLOO_ADS_HOUSE_URL", std::nullopt};
    start(std::nullopt);
    runTo(200.0);
    EXPECT_EQ(ads->bannerView(AdNetwork::IAd), nullptr);
    EXPECT_TRUE(container->subviews().empty());
    EXPECT_FALSE(ads->isAdLoaded());
}

} // namespace
