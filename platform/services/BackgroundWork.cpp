#include "platform/services/BackgroundWork.h"

#include "platform/foundation/RunLoop.h"

#include <mutex>
#include <thread>
#include <vector>

namespace plat {

namespace {

class Workers {
  public:
    ~Workers() { joinAll(); }

    void start(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(job));
    }
    void joinAll() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& thread : threads)
            thread.join();
    }

  private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

Workers& workers() {
    static Workers made;
    return made;
}

} // namespace

void runInBackground(std::function<void()> work, std::function<void()> done) {
    RunLoop& loop = RunLoop::main();
    loop.beginExternalWork();
    workers().start([&loop, work = std::move(work), done = std::move(done)]() mutable {
        work();
        loop.post(std::move(done));
        loop.endExternalWork();
    });
}

void waitForBackgroundWork() {
    workers().joinAll();
}

} // namespace plat
