/*
 * Wraps a platform reachability handle behind factories for the default route, an address, a host
 * name or the link-local network, and maps the handle's flags to a three-way status. Watching
 * schedules the handle on the main run loop with this monitor as context. Each change then reaches
 * ReachabilityCallback, which posts the change notification. The link-local monitor judges flags
 * by the stricter direct-route rule.
 */
#include "online/net/Reachability.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <arpa/inet.h>

std::unique_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    sockaddr_in zeroAddress{};
    zeroAddress.sin_family = AF_INET;
    return reachabilityWithAddress(zeroAddress);
}

std::unique_ptr<Reachability> Reachability::reachabilityWithAddress(const sockaddr_in& hostAddress) {
    auto ref = plat::NetworkReachability::createWithAddress(hostAddress);
    if (!ref) return nullptr;
    return std::unique_ptr<Reachability>(new Reachability(std::move(ref)));
}

std::unique_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    auto ref = plat::NetworkReachability::createWithName(hostName);
    if (!ref) return nullptr;
    return std::unique_ptr<Reachability>(new Reachability(std::move(ref)));
}

std::unique_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    sockaddr_in linkLocal{};
    linkLocal.sin_family = AF_INET;
    linkLocal.sin_addr.s_addr = htonl(0xA9FE0000); // 169.254.0.0
    auto monitor = reachabilityWithAddress(linkLocal);
    // Set after creation, so only this monitor's currentReachabilityStatus goes through
    // localWiFiStatusForFlags.
    if (monitor) monitor->localWiFiRef = true;
    return monitor;
}

Reachability::~Reachability() {
    // Unschedules before the handle is destroyed along with this monitor.
    stopNotifier();
}

bool Reachability::startNotifier() {
    // The callback is set before scheduling, and the && skips scheduling when setting it fails;
    // `this` is the callback's context.
    return reachabilityRef->setCallback(ReachabilityCallback, this) &&
           reachabilityRef->scheduleWithRunLoop(plat::RunLoop::main());
}

void Reachability::stopNotifier() {
    if (reachabilityRef) reachabilityRef->unscheduleFromRunLoop();
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    std::uint32_t flags = 0;
    if (!reachabilityRef->getFlags(flags)) return NotReachable;
    return localWiFiRef ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

NetworkStatus Reachability::networkStatusForFlags(std::uint32_t flags) {
    if (!(flags & plat::kReachabilityFlagReachable)) return NotReachable;
    // Later checks override earlier ones. Reachable|IsWWAN gives ReachableViaWWAN.
    // Reachable|ConnectionRequired alone stays NotReachable, while adding ConnectionOnTraffic
    // without InterventionRequired makes it ReachableViaWiFi.
    NetworkStatus status = NotReachable;
    if (!(flags & plat::kReachabilityFlagConnectionRequired)) status = ReachableViaWiFi;
    // A connection the system brings up by itself counts; one that needs the user does not.
    if ((flags & (plat::kReachabilityFlagConnectionOnDemand | plat::kReachabilityFlagConnectionOnTraffic)) &&
        !(flags & plat::kReachabilityFlagInterventionRequired))
        status = ReachableViaWiFi;
    if (flags & plat::kReachabilityFlagIsWWAN) status = ReachableViaWWAN;
    return status;
}

NetworkStatus Reachability::localWiFiStatusForFlags(std::uint32_t flags) {
    const std::uint32_t both = plat::kReachabilityFlagReachable | plat::kReachabilityFlagIsDirect;
    // Reachable without IsDirect gives NotReachable.
    return (flags & both) == both ? ReachableViaWiFi : NotReachable;
}

bool Reachability::connectionRequired() const {
    std::uint32_t flags = 0;
    return reachabilityRef->getFlags(flags) && (flags & plat::kReachabilityFlagConnectionRequired);
}

void ReachabilityCallback(plat::NetworkReachability&, std::uint32_t, void* info) {
    // `info` is the `this` that startNotifier registered. The monitor goes into both arguments
    // after the name, so observers find it in the notification's object.
    auto* monitor = static_cast<Reachability*>(info);
    plat::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, monitor, monitor);
}
