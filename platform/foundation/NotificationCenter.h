#pragma once
// Named notifications, delivered synchronously on the posting thread.
//
// Gives: observers by name, optionally filtered by the sender; registration and
// removal from any thread; removal by dropping the returned token, after which the
// observer is never called again (a removal waits for a delivery to that observer
// running on another thread). Leaves out: queues, coalescing, distributed
// notifications.
#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

struct Notification {
    std::string name;
    const void* sender = nullptr; // the posting object, or nullptr
    std::any object;              // the payload ("object" on the phone platform)
};

class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    class Observation;
    // Removes the observer when destroyed.
    using Token = std::unique_ptr<Observation>;

    static NotificationCenter& defaultCenter();

    // `sender` nullptr observes every poster of `name`.
    [[nodiscard]] Token addObserver(std::string name, Handler handler, const void* sender = nullptr);
    void post(const Notification& notification);
    void post(std::string name, const void* sender = nullptr, std::any object = {});

    size_t observerCount() const;

  private:
    struct Entry;
    void remove(const std::shared_ptr<Entry>& entry);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;

  public:
    class Observation {
      public:
        ~Observation();
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;

      private:
        friend class NotificationCenter;
        Observation(NotificationCenter& center, std::shared_ptr<Entry> entry)
            : center_(center), entry_(std::move(entry)) {}
        NotificationCenter& center_;
        std::shared_ptr<Entry> entry_;
    };
};

} // namespace plat
