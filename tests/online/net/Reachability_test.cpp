/*
 * Tests how reachability flags map to a network status, and how the observer follows a scripted
 * network backend. A status change reaches NotificationCenter only when the virtual main loop
 * runs, never from within setState, and only when the status actually changes. Destroying the
 * observer or stopping the notifier drops changes that have not been posted yet.
 */
#include "online/net/Reachability.h"
#include "online/net/ReachabilityObserver.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/reachability/backends/scripted/ScriptedReachability.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using plat::reachability_backends::ScriptedReachabilityBackend;

// Reachable alone means Wi-Fi, and WWAN wins whenever the target is reachable. A required
// connection counts as unreachable unless it can start on demand or on traffic without user
// intervention. Intervention alone changes nothing. Local Wi-Fi needs both the reachable and the
// direct flag.
TEST(Reachability, StatusForFlags) {
    const uint32_t R = kReachabilityFlagReachable, required = kReachabilityFlagConnectionRequired,
                   demand = kReachabilityFlagConnectionOnDemand,
                   traffic = kReachabilityFlagConnectionOnTraffic,
                   intervention = kReachabilityFlagInterventionRequired, wwan = kReachabilityFlagIsWWAN;
    const std::pair<uint32_t, NetworkStatus> cases[] = {
        {0, NotReachable},
        {wwan, NotReachable},
        {R, ReachableViaWiFi},
        {R | required, NotReachable},
        {R | wwan, ReachableViaWWAN},
        {R | required | wwan, ReachableViaWWAN},
        {R | required | demand, ReachableViaWiFi},
        {R | required | traffic, ReachableViaWiFi},
        {R | required | demand | intervention, NotReachable},
        {R | required | traffic | intervention, NotReachable},
        {R | intervention, ReachableViaWiFi},
    };
    for (const auto& [flags, status] : cases)
        EXPECT_EQ(Reachability::networkStatusForFlags(flags), status) << std::hex << flags;
    EXPECT_EQ(Reachability::localWiFiStatusForFlags(R | kReachabilityFlagIsDirect), ReachableViaWiFi);
    EXPECT_EQ(Reachability::localWiFiStatusForFlags(R), NotReachable);
    EXPECT_EQ(Reachability::localWiFiStatusForFlags(kReachabilityFlagIsDirect), NotReachable);
}

// Installs the scripted backend for each test and uninstalls it afterwards, so later tests do not
// see it.
class ReachabilityOnScript : public ::testing::Test {
  protected:
    ReachabilityOnScript() { installReachabilityBackend(network); }
    ~ReachabilityOnScript() override { installReachabilityBackend(nullptr); }

    testenv::VirtualMainLoop loop;
    std::shared_ptr<ScriptedReachabilityBackend> network = std::make_shared<ScriptedReachabilityBackend>();
};

TEST_F(ReachabilityOnScript, ObserverFollowsTheNetworkAndEachChangeIsPostedOnTheMainLoop) {
    network->setState(ScriptedReachabilityBackend::oneLink(true, true));
    int posted = 0;
    auto observer = std::make_unique<ReachabilityObserver>();
    // The handler stays registered through token for the rest of the test. It checks that it runs
    // on the loop thread and that the sender is the observer's internet monitor.
    auto token = NotificationCenter::defaultCenter().addObserver(
        kReachabilityChangedNotification, [&](const Notification& note) {
            EXPECT_TRUE(loop.loop().isLoopThread());
            EXPECT_EQ(note.sender, observer->internetReachability());
            ++posted;
        });
    EXPECT_TRUE(observer->hasInternetReachability());

    struct Step {
        std::optional<NetworkState> state;
        int posts;
        bool internet;
    };
    // Only a change of status posts. A repeated state posts nothing, and so do a route over a link
    // that is down while already unreachable and an empty state after unreadable tables. That
    // gives 1+0+0+1+1+0+1 = 4 posts.
    const Step steps[] = {
        {ScriptedReachabilityBackend::oneLink(true, false), 1, false}, // airplane mode: the route goes
        {ScriptedReachabilityBackend::oneLink(true, false), 0, false}, // no change, no notice
        {ScriptedReachabilityBackend::oneLink(false, true), 0, false}, // a route through a link that is down
        {ScriptedReachabilityBackend::oneLink(true, true), 1, true},
        {std::nullopt, 1, false}, // the tables cannot be read
        {NetworkState{}, 0, false},
        {ScriptedReachabilityBackend::oneLink(true, true), 1, true},
    };
    for (const Step& step : steps) {
        const int before = posted;
        network->setState(step.state);
        EXPECT_EQ(posted, before) << "posted before the main loop ran";
        loop.runFor(0.1);
        EXPECT_EQ(posted - before, step.posts);
        EXPECT_EQ(observer->hasInternetReachability(), step.internet);
    }

    // Destroying the observer removes every watch on the backend, so the later loss of the route
    // posts nothing and the count stays at four.
    observer.reset();
    EXPECT_EQ(network->watchCount(), 0u);
    network->setState(ScriptedReachabilityBackend::oneLink(true, false));
    loop.runFor(0.1);
    EXPECT_EQ(posted, 4);
}

// A change made before stopNotifier is on its way to the loop but is not delivered once the
// notifier is stopped. currentReachabilityStatus still reports the new state.
TEST_F(ReachabilityOnScript, ChangesWhileStoppedAreNotPosted) {
    network->setState(ScriptedReachabilityBackend::oneLink(true, true));
    auto monitor = Reachability::reachabilityForInternetConnection();
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kReachabilityChangedNotification,
                                                                 [&](const Notification&) { ++posted; });
    ASSERT_TRUE(monitor->startNotifier());
    network->setState(ScriptedReachabilityBackend::oneLink(true, false));
    monitor->stopNotifier(); // the change is already on its way to the loop
    loop.runFor(0.1);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(monitor->currentReachabilityStatus(), NotReachable);
}

} // namespace
