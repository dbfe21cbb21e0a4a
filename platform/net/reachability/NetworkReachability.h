#pragma once
// Network reachability, the phone's SystemConfiguration reachability service.
//
// Gives: a handle per target (an IPv4 address, 0.0.0.0 standing for the default route,
// or a host name), its flags read from the kernel's links and routes, and a callback on a
// run loop whenever the flags change. A target is reachable when a route to it runs
// through an interface that is up and has its carrier (not the loopback interface):
// - 0.0.0.0 and host names: a default route, IPv4 or IPv6;
// - any other address: the longest IPv4 route prefix holding it; "direct" when that route
//   has no gateway.
// Backends (./backends): rtnetlink, the default (dumps of links and routes, watched
// through the kernel's link and route groups on a thread of its own), and a scripted one
// for tests. Callbacks run on the run loop the handle is scheduled on.
// Leaves out: host name resolution (names are never looked up, so nothing is sent),
// the flags for connections on demand or on traffic, intervention, transient and
// cellular connections (never set), addresses of this host (never reachable), policy
// routing rules (routes of every table but the local one count), routes through nexthop
// objects, and run-loop modes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace plat {

class RunLoop;

// The reachability flags, by the phone's bit numbers.
enum ReachabilityFlag : uint32_t {
    kReachabilityFlagTransientConnection = 1u << 0,
    kReachabilityFlagReachable = 1u << 1,
    kReachabilityFlagConnectionRequired = 1u << 2,
    kReachabilityFlagConnectionOnTraffic = 1u << 3,
    kReachabilityFlagInterventionRequired = 1u << 4,
    kReachabilityFlagConnectionOnDemand = 1u << 5,
    kReachabilityFlagIsLocalAddress = 1u << 16,
    kReachabilityFlagIsDirect = 1u << 17,
    kReachabilityFlagIsWWAN = 1u << 18,
};

// The links and routes that decide reachability.
struct NetworkState {
    struct Link {
        int index = 0;
        bool up = false; // administratively up and with carrier
        bool loopback = false;
    };
    struct Route {
        int family = AF_INET; // AF_INET or AF_INET6
        std::array<uint8_t, 16> destination{};
        int prefixLength = 0;
        std::vector<int> interfaces; // one, or each next hop's
        bool gateway = false;
        bool linkDown = false; // the kernel marked it dead: its interface lost carrier
    };
    std::vector<Link> links;
    std::vector<Route> routes; // unicast routes only
};

// What a handle asks about.
struct ReachabilityTarget {
    bool defaultRoute = true; // 0.0.0.0 or a host name
    in_addr_t address = 0;    // otherwise, in network byte order
};

uint32_t reachabilityFlags(const NetworkState& state, const ReachabilityTarget& target);

// Where the links and routes come from.
class ReachabilityBackend {
  public:
    class Watch {
      public:
        virtual ~Watch() = default; // stops calling back; waits for a call under way
    };
    virtual ~ReachabilityBackend() = default;
    // Nothing when the kernel's tables cannot be read.
    virtual std::optional<NetworkState> snapshot() = 0;
    // Calls `changed` (on any thread) each time the links or routes may have changed, until
    // the watch is destroyed; nullptr when changes cannot be watched.
    virtual std::unique_ptr<Watch> watch(std::function<void()> changed) = 0;
};

// The backend new handles use: the installed one, else rtnetlink.
std::shared_ptr<ReachabilityBackend> reachabilityBackend();
// nullptr goes back to rtnetlink.
void installReachabilityBackend(std::shared_ptr<ReachabilityBackend> backend);

class NetworkReachability {
  public:
    using Callback = void (*)(NetworkReachability& target, uint32_t flags, void* info);

    // Nothing for an address that is not IPv4.
    static std::unique_ptr<NetworkReachability> createWithAddress(const sockaddr_in& address);
    static std::unique_ptr<NetworkReachability> createWithName(const std::string& name);
    ~NetworkReachability();
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    // False when the flags cannot be read.
    bool getFlags(uint32_t& flags) const;
    // Replaces the callback; a null one removes it.
    bool setCallback(Callback callback, void* info);
    // The callback runs on `loop` after each change of the flags (tables that cannot be
    // read count as no flags), until unscheduled.
    // False when changes cannot be watched. Unschedule before `loop` goes.
    bool scheduleWithRunLoop(RunLoop& loop);
    bool unscheduleFromRunLoop();

  private:
    struct Shared;
    NetworkReachability(ReachabilityTarget target, std::shared_ptr<ReachabilityBackend> backend);
    void recheck();

    ReachabilityTarget target_;
    std::shared_ptr<ReachabilityBackend> backend_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<ReachabilityBackend::Watch> watch_;
};

} // namespace plat
