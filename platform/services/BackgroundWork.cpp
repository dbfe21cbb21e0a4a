/*
 * Runs each job on its own thread and posts its completion callback to the main run loop.
 * beginExternalWork and endExternalWork bracket the job so the loop knows work is outstanding.
 * Finished threads are joined the next time a job starts, and waitForBackgroundWork joins all of
 * them.
 */
#include "platform/services/BackgroundWork.h"

#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <memory>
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
        // A thread that has ended still holds its stack until it is joined.
        std::erase_if(workers_, [](Worker& w) {
            if (!w.finished->load(std::memory_order_acquire)) return false;
            w.thread.join();
            return true;
        });
        auto finished = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([job = std::move(job), finished] {
                                job();
                                // The release store pairs with the acquire load in the reaping
                                // step; the thread may still be exiting, so the join there can
                                // wait briefly.
                                finished->store(true, std::memory_order_release);
                            }),
                            finished});
    }
    void joinAll() {
        std::vector<Worker> workers;
        {
            std::lock_guard lock(mutex_);
            // Joined outside the lock, so a job that starts more work does not deadlock.
            workers.swap(workers_);
        }
        for (Worker& w : workers)
            w.thread.join();
    }

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex mutex_;
    std::vector<Worker> workers_;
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
        // Posted before endExternalWork, so the loop sees `done` queued before the outstanding
        // count drops.
        loop.post(std::move(done));
        loop.endExternalWork();
    });
}

void waitForBackgroundWork() {
    // Waits for the jobs themselves, not for their `done` callbacks to run on the main loop.
    workers().joinAll();
}

} // namespace plat
