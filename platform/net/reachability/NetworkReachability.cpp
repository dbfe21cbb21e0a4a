/*
 * Works out a target's reachability flags from a snapshot of links and routes, and turns a
 * backend's change notices into callbacks on a run loop. reachabilityFlags depends only on one
 * NetworkState and the target, and each getFlags reads a fresh snapshot through the handle's
 * backend. Scheduling starts a backend watch whose notices, arriving on any thread, are folded
 * into at most one queued post. That post runs recheck on the loop, which calls back only when the
 * flags differ from the last ones seen. The handle and its posts meet through a Shared block that
 * the posts reach by weak pointer.
 */
#include "platform/net/reachability/NetworkReachability.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/reachability/backends/netlink/NetlinkReachability.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

// Serialises the lazy creation in reachabilityBackend against installReachabilityBackend.
std::mutex backendMutex;
std::shared_ptr<ReachabilityBackend> installedBackend;

// A route counts only when it is not marked link-down and at least one of its interfaces is a
// known link that is up and not loopback. A route with no interfaces never counts, such as a
// multipath route whose hops are all down.
bool usable(const NetworkState& state, const NetworkState::Route& route) {
    if (route.linkDown) return false;
    for (int index : route.interfaces)
        for (const NetworkState::Link& link : state.links)
            if (link.index == index && link.up && !link.loopback) return true;
    return false;
}

bool holds(const NetworkState::Route& route, in_addr_t address) {
    uint8_t bytes[4];
    std::memcpy(bytes, &address, 4);
    for (int bit = 0; bit < route.prefixLength && bit < 32; ++bit) {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
        if ((bytes[bit / 8] & mask) != (route.destination[bit / 8] & mask)) return false;
    }
    return true;
}

} // namespace

uint32_t reachabilityFlags(const NetworkState& state, const ReachabilityTarget& target) {
    if (target.defaultRoute) {
        for (const NetworkState::Route& route : state.routes)
            if (route.prefixLength == 0 && usable(state, route)) return kReachabilityFlagReachable;
        return 0;
    }
    const NetworkState::Route* best = nullptr;
    for (const NetworkState::Route& route : state.routes)
        if (route.family == AF_INET && holds(route, target.address) && usable(state, route) &&
            (!best || route.prefixLength > best->prefixLength))
            best = &route;
    if (!best) return 0;
    return kReachabilityFlagReachable | (best->gateway ? 0u : kReachabilityFlagIsDirect);
}

std::shared_ptr<ReachabilityBackend> reachabilityBackend() {
    std::lock_guard lock(backendMutex);
    // Created lazily on first use, and after installReachabilityBackend(nullptr) the next call
    // makes a new rtnetlink backend. Handles already made keep the backend they were given.
    if (!installedBackend) installedBackend = reachability_backends::makeNetlinkBackend();
    return installedBackend;
}

void installReachabilityBackend(std::shared_ptr<ReachabilityBackend> backend) {
    std::lock_guard lock(backendMutex);
    installedBackend = std::move(backend);
}

// What the posts to the run loop share with the handle; the handle's loop thread alone
// touches everything but `pending`.
struct NetworkReachability::Shared {
    NetworkReachability* owner = nullptr;
    bool scheduled = false;
    // Set by the watch thread when it queues a post and cleared by that post, so notices arriving
    // while a post waits are folded into it.
    std::atomic<bool> pending{false};
    Callback callback = nullptr;
    void* info = nullptr;
    uint32_t lastFlags = 0; // tables that cannot be read count as no flags
};

NetworkReachability::NetworkReachability(ReachabilityTarget target,
                                         std::shared_ptr<ReachabilityBackend> backend)
    : target_(target), backend_(std::move(backend)), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

NetworkReachability::~NetworkReachability() {
    unscheduleFromRunLoop();
    shared_->owner = nullptr;
}

std::unique_ptr<NetworkReachability> NetworkReachability::createWithAddress(const sockaddr_in& address) {
    if (address.sin_family != AF_INET) return nullptr;
    ReachabilityTarget target;
    target.defaultRoute = address.sin_addr.s_addr == htonl(INADDR_ANY);
    target.address = address.sin_addr.s_addr;
    return std::unique_ptr<NetworkReachability>(new NetworkReachability(target, reachabilityBackend()));
}

std::unique_ptr<NetworkReachability> NetworkReachability::createWithName(const std::string&) {
    return std::unique_ptr<NetworkReachability>(
        new NetworkReachability(ReachabilityTarget{}, reachabilityBackend()));
}

bool NetworkReachability::getFlags(uint32_t& flags) const {
    // Each call takes a fresh snapshot. On failure `flags` is left untouched, which is why callers
    // preset it to 0.
    const std::optional<NetworkState> state = backend_->snapshot();
    if (!state) return false;
    flags = reachabilityFlags(*state, target_);
    return true;
}

bool NetworkReachability::setCallback(Callback callback, void* info) {
    shared_->callback = callback;
    shared_->info = info;
    return true;
}

bool NetworkReachability::scheduleWithRunLoop(RunLoop& loop) {
    if (watch_) return true;
    std::weak_ptr<Shared> weak = shared_;
    RunLoop* target = &loop;
    // Many kernel messages in a row make one recheck: a post is made only while none waits.
    watch_ = backend_->watch([weak, target] {
        auto shared = weak.lock();
        // exchange returns the old value, so if a post is already pending, this notice rides on
        // it.
        if (!shared || shared->pending.exchange(true)) return;
        target->post([weak] {
            auto alive = weak.lock();
            if (!alive) return;
            // Cleared before rechecking, so a change that arrives during recheck queues a new post
            // instead of being lost.
            alive->pending = false;
            if (alive->scheduled && alive->owner) alive->owner->recheck();
        });
    });
    // The baseline is read only after the watch has started, so a change landing between the two
    // still causes a post, which compares against this baseline.
    if (!watch_) return false;
    shared_->lastFlags = 0;
    getFlags(shared_->lastFlags);
    shared_->scheduled = true;
    return true;
}

bool NetworkReachability::unscheduleFromRunLoop() {
    // scheduled goes false before the watch is reset, so posts already queued on the loop do
    // nothing. Calling this when not scheduled still returns true.
    shared_->scheduled = false;
    watch_.reset();
    return true;
}

void NetworkReachability::recheck() {
    uint32_t flags = 0;
    getFlags(flags);
    if (flags == shared_->lastFlags) return;
    shared_->lastFlags = flags;
    if (shared_->callback) shared_->callback(*this, flags, shared_->info);
}

} // namespace plat
