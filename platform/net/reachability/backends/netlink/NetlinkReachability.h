#pragma once
// Reachability backend on rtnetlink (the Linux kernel's routing socket).
//
// Gives: snapshots from one dump of the links (up means IFF_UP and IFF_RUNNING) and one
// of the IPv4 and IPv6 unicast routes of every table but the local one (next hops of
// multipath routes included; RTNH_F_LINKDOWN kept), each on a socket of its own that
// talks to the kernel only; and a watch: a thread blocked on a socket subscribed to the
// link, IPv4 route and IPv6 route groups, calling back after each batch of messages (and
// after an overrun, which loses messages), stopped through an eventfd.
// Leaves out: addresses, neighbours, rules, nexthop objects, other namespaces.
#include "platform/net/reachability/NetworkReachability.h"

#include <memory>

namespace plat::reachability_backends {

std::shared_ptr<ReachabilityBackend> makeNetlinkBackend();

} // namespace plat::reachability_backends
