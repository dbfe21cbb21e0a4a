#pragma once
// Reachability backend whose links and routes the test sets: every change calls each
// watch back at once on the setting thread, as the kernel's messages would wake the
// rtnetlink watch. Gives helpers for the common shapes. Leaves out: anything read from
// the machine.
#include "platform/net/reachability/NetworkReachability.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace plat::reachability_backends {

class ScriptedReachabilityBackend final : public ReachabilityBackend,
                                          public std::enable_shared_from_this<ScriptedReachabilityBackend> {
  public:
    // Nothing makes the tables unreadable.
    void setState(std::optional<NetworkState> state);
    size_t watchCount() const;

    std::optional<NetworkState> snapshot() override;
    std::unique_ptr<ReachabilityBackend::Watch> watch(std::function<void()> changed) override;

    // One link (index 2) that is up or not, with an IPv4 default route through it when
    // `defaultRoute`.
    static NetworkState oneLink(bool linkUp, bool defaultRoute);

  private:
    struct Watcher;
    mutable std::mutex mutex_;
    std::optional<NetworkState> state_ = NetworkState{};
    std::vector<std::shared_ptr<std::function<void()>>> watchers_;
};

} // namespace plat::reachability_backends
