// The main screen's banner container: the mediator's ad shows in it, and a full-screen ad
// pauses the screen (ending a take without the sheet) until 0.05 s after it closes.
#include "platform/services/AdNetworks.h"
#include "recording/AnimRecording.h"
#include "tests/app/HeadlessToy.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace toytest;
using plat::AdNetwork;
using Outcome = plat::ScriptedAdNetworks::Outcome;

TEST(MainScreenAds, TheBannerShowsInItsContainerAndAFullScreenAdPausesTheScreenUntilItCloses) {
    testenv::ScopedEnv admob{"JIBBERLOO_ADS_ADMOB_PUBLISHERID_PHONE", "a0123456789abcd"};
    testenv::ScopedEnv noHouse{"JIBBERLOO_ADS_HOUSE_URL", std::nullopt};
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    toy.runUntil(1.5);
    ASSERT_TRUE(screen.adController());
    ASSERT_TRUE(screen.adParentView());
    EXPECT_EQ(screen.adParentView()->superview(), screen.view().get());
    EXPECT_TRUE(screen.adParentView()->subviews().empty()) << "no network has an ad in the product";

    // With networks that have ads, resign and become active start a new cycle.
    plat::ScriptedAdNetworks networks;
    plat::installAdNetworkBackend(&networks);
    networks.setHasBannerClass(AdNetwork::IAd, false);
    networks.script(AdNetwork::AdMob, {{Outcome::Loaded, 0.5}});
    HeadlessToy::app().resignActive();
    EXPECT_TRUE(screen.adController()->adsPaused());
    HeadlessToy::app().becomeActive();
    EXPECT_FALSE(screen.adController()->adsPaused());
    toy.runUntil(2.5);
    plat::AdBannerView* banner = screen.adController()->bannerView(AdNetwork::AdMob);
    ASSERT_EQ(screen.adParentView()->subviews().size(), 1u);
    EXPECT_EQ(screen.adParentView()->subviews()[0].get(), banner);
    EXPECT_EQ(screen.adParentView()->frame(), plat::Rect(0, 430, 320, 50));

    AnimRecording& take = AnimRecording::sharedRecording();
    take.startRecording();
    toy.runUntil(3.0);
    ASSERT_TRUE(take.isRecording());
    banner->deliverFullScreenBegins();
    EXPECT_FALSE(take.isRecording());
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_EQ(screen.modalViewController(), nullptr) << "no share sheet";
    toy.runUntil(4.0);
    banner->deliverFullScreenEnds();
    toy.runUntil(4.04);
    EXPECT_TRUE(screen.animationsPaused());
    toy.runUntil(4.06);
    EXPECT_FALSE(screen.animationsPaused());
    plat::installAdNetworkBackend(nullptr);
}
