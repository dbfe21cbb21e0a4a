/*
 * Keeps a test-set NetworkState and a list of callbacks behind one mutex. setState replaces the
 * state and calls every registered callback on the calling thread, while snapshot returns a copy
 * of the current state. Each Watcher holds its callback by shared pointer and a weak pointer back
 * to the backend. On destruction it removes that exact callback from the list, which watchCount
 * reflects.
 */
#include "platform/net/reachability/backends/scripted/ScriptedReachability.h"

#include <algorithm>

namespace plat::reachability_backends {

struct ScriptedReachabilityBackend::Watcher final : ReachabilityBackend::Watch {
    std::weak_ptr<ScriptedReachabilityBackend> backend;
    std::shared_ptr<std::function<void()>> changed;
    // Does nothing once the backend is gone. Removal is by pointer identity, so equal callbacks
    // from separate watches stay apart.
    ~Watcher() override {
        auto owner = backend.lock();
        if (!owner) return;
        std::lock_guard lock(owner->mutex_);
        std::erase(owner->watchers_, changed);
    }
};

void ScriptedReachabilityBackend::setState(std::optional<NetworkState> state) {
    std::vector<std::shared_ptr<std::function<void()>>> toCall;
    {
        std::lock_guard lock(mutex_);
        state_ = std::move(state);
        // The list is copied and called outside the lock, so a callback may call snapshot without
        // deadlock.
        toCall = watchers_;
    }
    for (const auto& changed : toCall)
        (*changed)();
}

size_t ScriptedReachabilityBackend::watchCount() const {
    std::lock_guard lock(mutex_);
    return watchers_.size();
}

std::optional<NetworkState> ScriptedReachabilityBackend::snapshot() {
    std::lock_guard lock(mutex_);
    return state_;
}

std::unique_ptr<ReachabilityBackend::Watch>
ScriptedReachabilityBackend::watch(std::function<void()> changed) {
    auto watcher = std::make_unique<Watcher>();
    // weak_from_this is empty unless the backend is owned by a shared_ptr, and then the watcher
    // cannot remove itself.
    watcher->backend = weak_from_this();
    watcher->changed = std::make_shared<std::function<void()>>(std::move(changed));
    std::lock_guard lock(mutex_);
    watchers_.push_back(watcher->changed);
    return watcher;
}

NetworkState ScriptedReachabilityBackend::oneLink(bool linkUp, bool defaultRoute) {
    NetworkState state;
    // Link 1 is an up loopback link, which never makes a route usable.
    state.links.push_back({1, true, true});
    state.links.push_back({2, linkUp, false});
    if (defaultRoute) {
        NetworkState::Route route;
        route.interfaces = {2};
        route.gateway = true;
        state.routes.push_back(route);
    }
    return state;
}

} // namespace plat::reachability_backends
