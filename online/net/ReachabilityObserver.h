// Holds the internet monitor for the whole run and answers whether the internet can be
// reached (asked before an upload).
#pragma once

#include "online/net/Reachability.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>

class ReachabilityObserver {
  public:
    ReachabilityObserver();
    ReachabilityObserver(const ReachabilityObserver&) = delete;
    ReachabilityObserver& operator=(const ReachabilityObserver&) = delete;

    void reachabilityChanged(const plat::Notification& note);
    void updateInterfaceWithReachability(Reachability* curReach);
    bool hasInternetReachability() const;

    Reachability* internetReachability() const { return internetReach.get(); }

  private:
    std::unique_ptr<Reachability> internetReach;
    // Last, so that it goes first: no notification reaches a half-destroyed observer.
    plat::NotificationCenter::Token observation_;
};
