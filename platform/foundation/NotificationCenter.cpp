#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <thread>

namespace plat {

struct NotificationCenter::Entry {
    std::string name;
    const void* sender;
    Handler handler;
    // Held while delivering; recursive so a handler may post again or remove itself.
    std::recursive_mutex delivering;
    bool removed = false;
};

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers that outlive main (a view held by an animation the run
    // loop still keeps at exit) remove themselves from it while the program ends.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Handler handler,
                                                          const void* sender) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->sender = sender;
    entry->handler = std::move(handler);
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    return Token(new Observation(*this, std::move(entry)));
}

void NotificationCenter::post(std::string name, const void* sender, std::any object) {
    post(Notification{std::move(name), sender, std::move(object)});
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e->name == notification.name && (!e->sender || e->sender == notification.sender))
                targets.push_back(e);
        }
    }
    for (const auto& e : targets) {
        std::lock_guard deliver(e->delivering);
        if (!e->removed) e->handler(notification);
    }
}

void NotificationCenter::remove(const std::shared_ptr<Entry>& entry) {
    {
        std::lock_guard lock(mutex_);
        std::erase(entries_, entry);
    }
    // Wait for a delivery in progress on another thread; then no call can follow.
    std::lock_guard deliver(entry->delivering);
    entry->removed = true;
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

NotificationCenter::Observation::~Observation() {
    center_.remove(entry_);
}

} // namespace plat
