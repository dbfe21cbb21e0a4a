// Whether the device can reach the internet at all, and notice of changes.
#pragma once

#include "platform/net/reachability/NetworkReachability.h"

#include <cstdint>
#include <memory>
#include <string>

#include <netinet/in.h>

inline constexpr char kReachabilityChangedNotification[] = "kQVNetworkReachabilityChangedNotification";

enum NetworkStatus : std::int32_t { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

class Reachability {
  public:
    // The default route (0.0.0.0).
    static std::unique_ptr<Reachability> reachabilityForInternetConnection();
    // Nothing when the platform refuses the address.
    static std::unique_ptr<Reachability> reachabilityWithAddress(const sockaddr_in& hostAddress);
    static std::unique_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    // The link-local network 169.254.0.0.
    static std::unique_ptr<Reachability> reachabilityForLocalWiFi();
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Posts kReachabilityChangedNotification (object: this monitor) on the main run loop
    // after each change, until stopped; true when watching started.
    bool startNotifier();
    void stopNotifier();

    NetworkStatus currentReachabilityStatus() const;
    static NetworkStatus networkStatusForFlags(std::uint32_t flags);
    static NetworkStatus localWiFiStatusForFlags(std::uint32_t flags);
    bool connectionRequired() const;

  private:
    explicit Reachability(std::unique_ptr<plat::NetworkReachability> ref) : reachabilityRef(std::move(ref)) {}

    bool localWiFiRef = false;
    std::unique_ptr<plat::NetworkReachability> reachabilityRef;
};

// The platform's callback: posts the change with the monitor (`info`) as its object.
void ReachabilityCallback(plat::NetworkReachability& target, std::uint32_t flags, void* info);
