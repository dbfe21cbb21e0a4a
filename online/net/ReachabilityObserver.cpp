/*
 * Registers for change notifications before the internet monitor starts watching, so a change
 * posted once watching begins already has a listener; it then takes a first reading.
 * hasInternetReachability reads the monitor's status afresh on each call.
 */
#include "online/net/ReachabilityObserver.h"

#include <any>

ReachabilityObserver::ReachabilityObserver() {
    observation_ = plat::NotificationCenter::defaultCenter().addObserver(
        kReachabilityChangedNotification,
        [this](const plat::Notification& note) { reachabilityChanged(note); });
    internetReach = Reachability::reachabilityForInternetConnection();
    internetReach->startNotifier();
    updateInterfaceWithReachability(internetReach.get());
}

void ReachabilityObserver::reachabilityChanged(const plat::Notification& note) {
    // A notification whose object is not a Reachability* is ignored.
    if (auto* const* monitor = std::any_cast<Reachability*>(&note.object))
        updateInterfaceWithReachability(*monitor);
}

void ReachabilityObserver::updateInterfaceWithReachability(Reachability* curReach) {
    // Nothing reacts to a change: the answer is read again when it is asked for.
    if (curReach == internetReach.get()) (void)hasInternetReachability();
}

bool ReachabilityObserver::hasInternetReachability() const {
    return internetReach->currentReachabilityStatus() != NotReachable;
}
