#pragma once
// Writes the headless run's frames as PNG files on worker threads, so that encoding (the
// bulk of a run with frames) runs beside the simulation and on every core it may use.
//
// Gives: the same files, byte for byte, as writing each frame in turn on the calling
// thread; a bounded queue (a caller that gets ahead waits), so memory does not grow with the
// run's length; failures reported in frame order, each naming its file, by the next call
// after the failed frame and everything before it are done.
// Leaves out: a choice of format (PNG only) and writing on after a failure.
#include "platform/graphics/Image.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace frontend {

class FrameWriter {
  public:
    // workers 0: one per processor this process may run on.
    explicit FrameWriter(unsigned workers = 0);
    // Waits for the frames under way and drops the rest, without reporting failures.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues `frame` for `path`. Throws the earliest failure of the frames before it.
    void write(plat::Image frame, std::string path);
    // Queues a copy, at `path`, of the frame last given to write() (there must be one).
    void repeat(std::string path);
    // Waits for every queued frame; throws the earliest failure.
    void finish();

    static unsigned usableProcessors();

  private:
    struct Job {
        uint64_t sequence = 0;
        std::string path;
        plat::Image frame{0, 0};
        bool isRepeat = false;
        std::string sourcePath;          // a repeat: the file it copies
        std::shared_future<void> source; // a repeat: ready once that file is written
        std::promise<void> written;      // a drawn frame: kept for its repeats
    };

    void enqueue(Job job);
    void work();
    void throwEarliestFailure(std::unique_lock<std::mutex>& lock);

    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    size_t pending_ = 0; // queued or being written
    uint64_t nextSequence_ = 0;
    uint64_t reportedThrough_ = 0;  // every frame before this one is done and fine
    std::map<uint64_t, bool> done_; // finished frames past reportedThrough_: failed?
    std::map<uint64_t, std::exception_ptr> failures_;
    bool stopping_ = false;
    std::string lastDrawnPath_;
    std::shared_future<void> lastDrawn_;
    std::vector<std::thread> workers_;
};

} // namespace frontend
