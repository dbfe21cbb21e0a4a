// The main screen's banner container: the mediator's ad shows in it, the grid feed orders
// the providers, and a full-screen ad pauses the screen (ending a take without the sheet)
// until 0.05 s after it closes.
#include "online/ads/QuorvelAdView.h"
#include "online/grid/AppsGridNews.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/services/AdNetworks.h"
#include "platform/services/URLOpener.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "recording/AnimRecording.h"
#include "tests/app/HeadlessToy.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

using namespace toytest;
using plat::AdNetwork;
using Outcome = plat::ScriptedAdNetworks::Outcome;

TEST(MainScreenAds, TheBannerShowsInItsContainerAndAFullScreenAdPausesTheScreenUntilItCloses) {
    // Setting the publisher variable gives the network an identifier, and clearing the house
    // address keeps any house server out of the default provider list for the test's scope.
    testenv::ScopedEnv admob{"JIBBERLOO_ADS_ADMOB_PUBLISHERID_PHONE", "a0123456789abcd"};
    testenv::ScopedEnv noHouse{"JIBBERLOO_ADS_HOUSE_URL", std::nullopt};
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    toy.runUntil(1.5);
    // By 1.5 s the screen has built both the mediator and its container, and the container hangs
    // directly in the screen's view.
    ASSERT_TRUE(screen.adController());
    ASSERT_TRUE(screen.adParentView());
    EXPECT_EQ(screen.adParentView()->superview(), screen.view().get());
    EXPECT_TRUE(screen.adParentView()->subviews().empty()) << "no network has an ad in the product";

    // With networks that have ads, resign and become active start a new cycle.
    plat::ScriptedAdNetworks networks;
    // The scripted backend replaces the one with no ads; with `IAd` reporting no banner class, the
    // cycle moves on to `AdMob`, whose single scripted load arrives 0.5 s after it is requested.
    plat::installAdNetworkBackend(&networks);
    networks.setHasBannerClass(AdNetwork::IAd, false);
    networks.script(AdNetwork::AdMob, {{Outcome::Loaded, 0.5}});
    // Resigning pauses the mediator and becoming active resumes it and starts a new cycle, so at
    // 1.5 + 0.5 s the banner has loaded and by 2.5 s it is in the container.
    HeadlessToy::app().resignActive();
    EXPECT_TRUE(screen.adController()->adsPaused());
    HeadlessToy::app().becomeActive();
    EXPECT_FALSE(screen.adController()->adsPaused());
    toy.runUntil(2.5);
    plat::AdBannerView* banner = screen.adController()->bannerView(AdNetwork::AdMob);
    ASSERT_EQ(screen.adParentView()->subviews().size(), 1u);
    EXPECT_EQ(screen.adParentView()->subviews()[0].get(), banner);
    // The container is the bottom strip of the 320 by 480 screen: 430 + 50 = 480.
    EXPECT_EQ(screen.adParentView()->frame(), plat::Rect(0, 430, 320, 50));

    AnimRecording& take = AnimRecording::sharedRecording();
    take.startRecording();
    toy.runUntil(3.0);
    ASSERT_TRUE(take.isRecording());
    // A full-screen ad ends a running take without offering its share sheet and pauses the
    // screen's animations.
    banner->deliverFullScreenBegins();
    EXPECT_FALSE(take.isRecording());
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_EQ(screen.modalViewController(), nullptr) << "no share sheet";
    toy.runUntil(4.0);
    banner->deliverFullScreenEnds();
    // The pause outlasts the close by 0.05 s: still paused at 4.04, resumed by 4.06 after the end
    // at 4.0.
    toy.runUntil(4.04);
    EXPECT_TRUE(screen.animationsPaused());
    toy.runUntil(4.06);
    EXPECT_FALSE(screen.animationsPaused());
    // Uninstalling the backend keeps its scripts out of any later test.
    plat::installAdNetworkBackend(nullptr);
}

TEST(MainScreenAds, TheGridFeedsProviderListOrdersTheBannersAndANewOneCountsFromTheNextCycle) {
    testenv::ScopedEnv admob{"JIBBERLOO_ADS_ADMOB_PUBLISHERID_PHONE", "a0123456789abcd"};
    testenv::ScopedEnv inmobi{"JIBBERLOO_ADS_INMOBI_SITEID_PHONE", "0123456789abcdef0123456789abcdef"};
    testenv::ScopedEnv noHouse{"JIBBERLOO_ADS_HOUSE_URL", std::nullopt};
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    AppsGridNews& grid = AppsGridNews::sharedAppsGridNews();
    toy.runUntil(1.0); // the launch's cycle has found no ad and waits
    plat::ScriptedAdNetworks networks;
    plat::installAdNetworkBackend(&networks);
    // `AdMob` is given two scripted loads and `InMobi` one.
    networks.script(AdNetwork::AdMob, {{Outcome::Loaded, 0.5}, {Outcome::Loaded, 0.5}});
    networks.script(AdNetwork::InMobi, {{Outcome::Loaded, 0.5}});

    // A screen build after the feed was read takes the feed's order; entries that are no
    // text are skipped.
    grid.processJSON(R"({"adProviderPriority": ["AdMob", 7, "inmobi"]})");
    // The old container is held so the test can see that `initAds` takes it out of the view.
    const std::shared_ptr<plat::View> oldContainer = screen.adParentView();
    screen.initAds();
    EXPECT_EQ(oldContainer->superview(), nullptr) << "the container is replaced";
    // The entry 7 is dropped, and the names keep their spelling from the feed.
    EXPECT_EQ(screen.adController()->adProviders(), (AdViewController::ProviderList{"AdMob", "inmobi"}));
    // Only the first provider is asked, because its load succeeds.
    EXPECT_EQ(networks.requested(), (std::vector{AdNetwork::AdMob}));
    toy.runUntil(2.0);
    plat::AdBannerView* admobBanner = screen.adController()->bannerView(AdNetwork::AdMob);
    ASSERT_EQ(screen.adParentView()->subviews().size(), 1u);
    EXPECT_EQ(screen.adParentView()->subviews()[0].get(), admobBanner);

    // A newer feed reaches the running mediator; its cycle keeps going and the next one
    // (60 s after the banner loaded) starts from the new list.
    grid.processJSON(R"({"adProviderPriority": ["inmobi"]})");
    // The new list reaches the running mediator, but the cycle under way keeps its old order.
    screen.refreshAdProvidersFromGrid();
    // The banner loaded at about 1.0 + 0.5 = 1.5 s, so the next cycle falls at 61.5 s: nothing new
    // at 61.4, an `InMobi` request by 61.6.
    toy.runUntil(61.4);
    EXPECT_EQ(networks.requested(), (std::vector{AdNetwork::AdMob}));
    toy.runUntil(61.6);
    EXPECT_EQ(networks.requested(), (std::vector{AdNetwork::AdMob, AdNetwork::InMobi}));
    // The `InMobi` load takes 0.5 s, so by 62.5 s its banner has replaced the first one in the
    // container.
    toy.runUntil(62.5);
    EXPECT_EQ(screen.adParentView()->subviews()[0].get(),
              screen.adController()->bannerView(AdNetwork::InMobi));
    plat::installAdNetworkBackend(nullptr);
}

TEST(MainScreenAds, AFeedWithoutAProviderListLeavesTheMediatorItsOwn) {
    testenv::ProgramState state;
    AppsGridNews& grid = AppsGridNews::sharedAppsGridNews();
    // Before any feed is processed there is no list, so the mediator keeps its own.
    EXPECT_EQ(MumbletViewController::adProvidersFromGrid(), std::nullopt) << "no feed read yet";
    // Each case pairs a feed with the list expected from it. A missing key, a string, an object or
    // null gives no list. An empty array gives an empty list, which is not the same as no list.
    // Entries of an array that are not strings are dropped.
    struct Case {
        std::string feed;
        std::optional<AdViewController::ProviderList> providers;
    } cases[] = {
        {R"({"friendsList": []})", std::nullopt},
        {R"({"adProviderPriority": "admob"})", std::nullopt},
        {R"({"adProviderPriority": {"admob": 1}})", std::nullopt},
        {R"({"adProviderPriority": null})", std::nullopt},
        {R"({"adProviderPriority": []})", AdViewController::ProviderList{}},
        {R"({"adProviderPriority": [null, "quorvel:http://ads.example.test/a", ["iad"]]})",
         AdViewController::ProviderList{"quorvel:http://ads.example.test/a"}},
    };
    // Each processed feed replaces the reading of the one before, so every case stands alone; the
    // feed is printed when a case fails.
    for (const Case& c : cases) {
        grid.processJSON(c.feed);
        EXPECT_EQ(MumbletViewController::adProvidersFromGrid(), c.providers) << c.feed;
    }
}

TEST(MainScreenAds, WithAHouseServerSetItsBannerShowsAtTheBottomOfTheScreenAndATapOpensItsLink) {
    testnet::TestServer server;
    // The house banner's picture is a solid red 320 by 50 image, so any sampled pixel of it can be
    // checked for that one colour.
    plat::Image picture(320, 50);
    plat::fillRect(picture, picture.bounds(), plat::packPixel(plat::Rgba{255, 0, 0, 255}));
    const std::vector<uint8_t> png = plat::encodePng(picture);
    testnet::Answer image;
    image.body.assign(png.begin(), png.end());
    image.contentType = "image/png";
    server.answer("/banner.png", image);
    // The ad answer points its image at the picture on the same server and its action at the link
    // the tap must open.
    server.answer(
        "/ad", testnet::Answer::json(R"({"ad": {"actionURL": "http://shop.example.test/go", "imageURL": ")" +
                                     server.url("/banner.png") + R"("}})"));
    testenv::ScopedEnv house{"JIBBERLOO_ADS_HOUSE_URL", server.url("/ad")};
    HeadlessToy toy({phrases().one});
    testnet::NetTestScope scope;
    plat::url_opener_backends::RecordingURLOpener opener;
    // The recording opener keeps the links the program asks to open, so the tap can be checked
    // without leaving the test.
    plat::installURLOpenerBackend(&opener);
    MumbletViewController& screen = toy.screen();
    toy.runUntil(2.0);

    // No network has an ad here; the default list ends with the house server of the settings.
    ASSERT_TRUE(screen.adController()->isAdLoaded());
    QuorvelAdView* banner = screen.adController()->houseView();
    ASSERT_EQ(screen.adParentView()->subviews().size(), 1u);
    EXPECT_EQ(screen.adParentView()->subviews()[0].get(), banner);
    EXPECT_EQ(screen.adParentView()->frame(), plat::Rect(0, 430, 320, 50));

    plat::SoftwareRenderer renderer(nullptr);
    const plat::Image frame = renderer.renderImage(toy.window());
    plat::writePngFile(frame, toy.dir() + "/house_ad.png");
    // Three points span the container (430 to 480 high, 0 to 320 wide): near the top-left corner,
    // the middle and near the bottom-right corner.
    for (const plat::Point p : {plat::Point{1, 431}, plat::Point{160, 455}, plat::Point{318, 478}})
        EXPECT_EQ(frame.rgba(int(p.x), int(p.y)), (plat::Rgba{255, 0, 0, 255})) << p.x << "," << p.y;

    HeadlessToy::press(*banner);
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"http://shop.example.test/go"}));
    EXPECT_FALSE(screen.animationsPaused()) << "following a house ad does not cover the screen";

    // The server is asked again at the next cycle, 60 s after the banner loaded (the
    // answers arrive at the launch's virtual time).
    const size_t asked = server.count("/ad");
    toy.runUntil(59.9);
    EXPECT_EQ(server.count("/ad"), asked);
    toy.runUntil(60.1);
    EXPECT_EQ(server.count("/ad"), asked + 1);
}
