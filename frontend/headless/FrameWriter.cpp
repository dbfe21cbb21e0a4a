#include "frontend/headless/FrameWriter.h"

#include "platform/foundation/FileContents.h"
#include "platform/graphics/ImageCodec.h"

#include <algorithm>
#include <optional>
#include <sched.h>
#include <stdexcept>

namespace frontend {
namespace {

// A frame of the largest window, with room to spare.
constexpr size_t kLargestFrameFile = size_t(64) << 20;

// Copied as drawn frames are written (writeFileAtomically), so that a reader of the frames
// folder sees the old file or the new one, never part of one.
void copyAtomically(const std::string& from, const std::string& to) {
    int code = 0;
    const std::optional<std::string> bytes = plat::readRegularFile(from, kLargestFrameFile, &code);
    if (!bytes) throw std::runtime_error(plat::describeReadError(from, code, kLargestFrameFile));
    std::string error;
    if (!plat::writeFileAtomically(to, *bytes, &error, plat::FileAccess::EveryoneReads, nullptr,
                                   plat::Durability::Scratch))
        throw std::runtime_error(error);
}

} // namespace

unsigned FrameWriter::usableProcessors() {
    // The affinity mask, not the machine: under taskset or a container's CPU set, more
    // threads than processors would only take turns.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

FrameWriter::FrameWriter(unsigned workers) : limit_(2 * size_t(workers ? workers : usableProcessors())) {
    const unsigned count = workers ? workers : usableProcessors();
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        workers_.emplace_back([this] { work(); });
}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void FrameWriter::write(plat::Image frame, std::string path) {
    Job job;
    job.frame = std::move(frame);
    job.path = std::move(path);
    lastDrawnPath_ = job.path;
    lastDrawn_ = job.written.get_future().share();
    enqueue(std::move(job));
}

void FrameWriter::repeat(std::string path) {
    if (!lastDrawn_.valid()) throw std::logic_error("no frame to repeat");
    Job job;
    job.path = std::move(path);
    job.isRepeat = true;
    job.sourcePath = lastDrawnPath_;
    job.source = lastDrawn_;
    enqueue(std::move(job));
}

void FrameWriter::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_ == 0; });
    throwEarliestFailure(lock);
}

void FrameWriter::enqueue(Job job) {
    std::unique_lock lock(mutex_);
    throwEarliestFailure(lock);
    changed_.wait(lock, [&] { return pending_ < limit_; });
    throwEarliestFailure(lock);
    job.sequence = nextSequence_++;
    queue_.push_back(std::move(job));
    ++pending_;
    lock.unlock();
    changed_.notify_all();
}

void FrameWriter::throwEarliestFailure(std::unique_lock<std::mutex>&) {
    // Frames finish out of order; a failure counts once every frame before it is done, so
    // the one reported is the one a writer working frame by frame would have met.
    for (auto it = done_.begin(); it != done_.end() && it->first == reportedThrough_;) {
        if (it->second) std::rethrow_exception(failures_.at(it->first));
        it = done_.erase(it);
        ++reportedThrough_;
    }
}

void FrameWriter::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        std::exception_ptr failure;
        try {
            if (job.isRepeat) {
                // The frame it copies was queued earlier, so a worker already has it.
                job.source.get();
                copyAtomically(job.sourcePath, job.path);
            } else {
                // The next run draws them again: no flush to the disk for each.
                plat::writePngFile(job.frame, job.path, plat::Durability::Scratch);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!job.isRepeat) {
            if (failure)
                job.written.set_exception(failure);
            else
                job.written.set_value();
        }
        {
            std::lock_guard lock(mutex_);
            done_[job.sequence] = failure != nullptr;
            if (failure) failures_[job.sequence] = failure;
            --pending_;
        }
        changed_.notify_all();
    }
}

} // namespace frontend
