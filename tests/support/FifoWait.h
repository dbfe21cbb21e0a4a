#pragma once
// For tests that put a FIFO where the program expects a file: a reader that waits on it
// would hang the test for ever, so the reading runs on a thread of its own and, when it
// has not returned in time, the FIFO's other end is opened and closed to release it and
// the wait is reported as a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace testenv {

inline ::testing::AssertionResult
returnsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& read, double seconds = 10.0) {
    std::packaged_task<void()> task(read);
    std::future<void> done = task.get_future();
    std::thread reader(std::move(task));
    const bool returned = done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    if (!returned) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    reader.join();
    if (returned) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the reading waited on the FIFO " << fifo;
}

// For readers that must run on the test's own thread: while it lives, a reader still
// waiting on the FIFO after `seconds` is released (it then reads nothing, which the test
// sees as the failure it is) and waited() says so.
class FifoWatchdog {
  public:
    explicit FifoWatchdog(std::string fifo, double seconds = 10.0)
        : fifo_(std::move(fifo)), thread_([this, seconds] {
              std::unique_lock lock(mutex_);
              if (!stop_.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [this] { return stopped_; })) {
                  waited_ = true;
                  const int writer = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
                  if (writer >= 0) ::close(writer);
              }
          }) {}
    ~FifoWatchdog() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stop_.notify_all();
        thread_.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool waited() {
        std::lock_guard lock(mutex_);
        return waited_;
    }

  private:
    std::string fifo_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopped_ = false;
    bool waited_ = false;
    std::thread thread_;
};

} // namespace testenv
