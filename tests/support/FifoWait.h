#pragma once
// For tests that put a FIFO where the program expects a file: a reader that waits on it
// would hang the test for ever, so the reading runs on a thread of its own and, when it
// has not returned in time, the FIFO's other end is opened and closed to release it and
// the wait is reported as a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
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

} // namespace testenv
