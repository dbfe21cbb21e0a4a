#include "platform/net/reachability/NetworkReachability.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

using plat::NetworkState;
using plat::ReachabilityTarget;

constexpr int kLo = 1, kEth = 2, kWifi = 3, kDown = 4;

NetworkState::Route route(int family, const char* destination, int prefix, std::vector<int> interfaces,
                          bool gateway) {
    NetworkState::Route r;
    r.family = family;
    inet_pton(family, destination, r.destination.data());
    r.prefixLength = prefix;
    r.interfaces = std::move(interfaces);
    r.gateway = gateway;
    return r;
}

NetworkState links(std::vector<NetworkState::Route> routes) {
    NetworkState state;
    state.links = {{kLo, true, true}, {kEth, true, false}, {kWifi, true, false}, {kDown, false, false}};
    state.routes = std::move(routes);
    return state;
}

ReachabilityTarget address(const char* text) {
    ReachabilityTarget target;
    target.defaultRoute = false;
    inet_pton(AF_INET, text, &target.address);
    return target;
}

TEST(ReachabilityFlags, DefaultRouteThroughAnInterfaceThatIsUp) {
    const uint32_t R = plat::kReachabilityFlagReachable;
    NetworkState::Route dead = route(AF_INET, "0.0.0.0", 0, {kEth}, true);
    dead.linkDown = true;
    const std::pair<NetworkState, uint32_t> cases[] = {
        {links({}), 0},
        {links({route(AF_INET, "0.0.0.0", 0, {kEth}, true)}), R},
        {links({route(AF_INET6, "::", 0, {kWifi}, true)}), R},
        {links({route(AF_INET, "0.0.0.0", 0, {kDown}, true)}), 0},
        {links({route(AF_INET, "0.0.0.0", 0, {kLo}, false)}), 0},
        {links({route(AF_INET, "0.0.0.0", 0, {99}, true)}), 0}, // no such link
        {links({dead}), 0},
        {links({route(AF_INET, "0.0.0.0", 0, {kDown, kWifi}, true)}), R}, // one next hop of two is up
        {links({route(AF_INET, "10.0.0.0", 8, {kEth}, false)}), 0},       // a network, not a default route
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(plat::reachabilityFlags(cases[i].first, ReachabilityTarget{}), cases[i].second)
            << "case " << i;
}

TEST(ReachabilityFlags, AnAddressTakesItsLongestRoute) {
    const uint32_t R = plat::kReachabilityFlagReachable, direct = plat::kReachabilityFlagIsDirect;
    const NetworkState state =
        links({route(AF_INET, "0.0.0.0", 0, {kEth}, true), route(AF_INET, "10.0.0.0", 8, {kWifi}, false),
               route(AF_INET, "10.1.0.0", 16, {kEth}, true), route(AF_INET, "10.1.2.0", 24, {kDown}, false),
               route(AF_INET, "169.254.0.0", 16, {kWifi}, false)});
    const std::pair<const char*, uint32_t> cases[] = {
        {"10.9.9.9", R | direct},    {"10.1.9.9", R},  {"10.1.2.3", R}, // the /24 is down: the /16 serves
        {"169.254.0.0", R | direct}, {"192.0.2.1", R},
    };
    for (const auto& [text, flags] : cases)
        EXPECT_EQ(plat::reachabilityFlags(state, address(text)), flags) << text;
    EXPECT_EQ(plat::reachabilityFlags(links({}), address("169.254.0.0")), 0u);
}

} // namespace
