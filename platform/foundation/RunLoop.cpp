#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

namespace plat {

void Timer::invalidate() {
    valid_ = false;
    callback_ = nullptr; // releases whatever the callback kept alive
}

namespace {
std::atomic<RunLoop*> gInstalledMain{nullptr};
} // namespace

RunLoop::RunLoop(Mode mode, double virtualStart)
    : mode_(mode), virtualClock_(virtualStart), loopThread_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    if (gInstalledMain.load() == this) installMain(nullptr);
}

RunLoop& RunLoop::main() {
    if (RunLoop* installed = gInstalledMain.load(std::memory_order_acquire)) return *installed;
    static RunLoop realMain(Mode::Real);
    return realMain;
}

void RunLoop::installMain(RunLoop* loop) {
    gInstalledMain.store(loop, std::memory_order_release);
    installClock(loop && loop->mode_ == Mode::Virtual ? &loop->virtualClock_ : nullptr);
}

double RunLoop::now() const {
    return mode_ == Mode::Virtual ? virtualClock_.now() : currentClock().now();
}

void RunLoop::push(double time, std::function<void()> fire) {
    events_.push(Event{time, nextSequence_++, std::move(fire)});
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, Timer::Callback callback) {
    auto timer = std::shared_ptr<Timer>(new Timer(now(), interval, repeats, std::move(callback)));
    armTimer(timer);
    return timer;
}

void RunLoop::armTimer(const std::shared_ptr<Timer>& timer) {
    const double due = timer->start_ + static_cast<double>(timer->fireIndex_) * timer->interval_;
    push(due, [this, timer] { fireTimer(timer); });
}

void RunLoop::fireTimer(const std::shared_ptr<Timer>& timer) {
    if (!timer->valid_) return;
    if (timer->repeats_ && timer->interval_ > 0) {
        // The next fire time is the first start + k x interval after now: a late
        // timer fires once and skips what it missed.
        const double elapsed = now() - timer->start_;
        const auto passed = static_cast<uint64_t>(std::floor(elapsed / timer->interval_));
        timer->fireIndex_ = std::max(timer->fireIndex_ + 1, passed + 1);
        armTimer(timer);
    }
    Timer::Callback callback = timer->callback_; // survives an invalidate from inside
    if (!timer->repeats_) timer->invalidate();
    if (callback) callback(*timer);
}

void RunLoop::performAfterDelay(const void* target, std::string action, CallArgument argument, double delay,
                                std::function<void()> call) {
    auto entry = std::make_shared<DelayedCall>(
        DelayedCall{target, std::move(action), std::move(argument), std::move(call)});
    delayed_.push_back(entry);
    push(now() + std::max(0.0, delay), [this, entry] { fireDelayed(entry); });
}

void RunLoop::fireDelayed(const std::shared_ptr<DelayedCall>& entry) {
    if (entry->cancelled) return;
    std::erase(delayed_, entry);
    entry->call();
}

void RunLoop::cancelPreviousPerformRequests(const void* target) {
    std::erase_if(delayed_, [&](const std::shared_ptr<DelayedCall>& c) {
        if (c->target != target) return false;
        c->cancelled = true;
        c->call = nullptr;
        return true;
    });
}

void RunLoop::cancelPreviousPerformRequests(const void* target, const std::string& action,
                                            const CallArgument& argument) {
    std::erase_if(delayed_, [&](const std::shared_ptr<DelayedCall>& c) {
        if (c->target != target || c->action != action || c->argument != argument) return false;
        c->cancelled = true;
        c->call = nullptr;
        return true;
    });
}

void RunLoop::scheduleAt(double time, std::function<void()> event) {
    push(time, std::move(event));
}

void RunLoop::post(std::function<void()> call) {
    std::function<void()> wake;
    {
        std::lock_guard lock(postMutex_);
        if (closed_) return; // `call` goes with this frame, outside the lock
        posts_.push_back(std::move(call));
        wake = wake_;
        // Under the lock: once it is released the loop may run the post, stop and be
        // destroyed, condition variable and all.
        postArrived_.notify_all();
    }
    if (wake) wake();
}

void RunLoop::postAndWait(std::function<void()> call) {
    if (isLoopThread()) {
        call();
        return;
    }
    struct Waiting {
        bool ran = false;
        std::exception_ptr failure;
    };
    auto waiting = std::make_shared<Waiting>();
    post([this, waiting, call = std::move(call)] {
        std::exception_ptr failure;
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(postMutex_);
        waiting->ran = true;
        waiting->failure = failure;
        postRan_.notify_all();
    });
    std::unique_lock lock(postMutex_);
    postRan_.wait(lock, [&] { return waiting->ran || closed_; });
    if (waiting->failure) std::rethrow_exception(waiting->failure);
}

void RunLoop::open() {
    std::lock_guard lock(postMutex_);
    closed_ = false;
}

void RunLoop::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(postMutex_);
        closed_ = true;
        dropped.swap(posts_);
        postRan_.notify_all();
        postArrived_.notify_all();
    }
    // The dropped calls' captures are released here, outside the lock: their destructors
    // may post.
}

void RunLoop::setWakeHandler(std::function<void()> wake) {
    std::lock_guard lock(postMutex_);
    wake_ = std::move(wake);
}

void RunLoop::beginExternalWork() {
    std::lock_guard lock(postMutex_);
    externalWorkStarts_.push_back(std::chrono::steady_clock::now());
}

// Which work ended is not known; forgetting the oldest start keeps the newest, so the
// loop never stops waiting early for work that is still young.
void RunLoop::endExternalWork() {
    std::lock_guard lock(postMutex_);
    if (!externalWorkStarts_.empty()) externalWorkStarts_.pop_front();
    postArrived_.notify_all(); // under the lock, as in post()
}

uint64_t RunLoop::beginBoundedExternalWork(double realSeconds) {
    std::lock_guard lock(postMutex_);
    const uint64_t work = nextBoundedWork_++;
    boundedWorkEnds_[work] =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, realSeconds)));
    return work;
}

void RunLoop::endBoundedExternalWork(uint64_t work) {
    std::lock_guard lock(postMutex_);
    boundedWorkEnds_.erase(work);
    postArrived_.notify_all(); // under the lock, as in post()
}

int RunLoop::externalWork() const {
    std::lock_guard lock(postMutex_);
    return int(externalWorkStarts_.size() + boundedWorkEnds_.size());
}

void RunLoop::setExternalWorkPatience(double realSeconds) {
    std::lock_guard lock(postMutex_);
    externalWorkPatience_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, realSeconds)));
}

std::optional<std::chrono::steady_clock::time_point> RunLoop::externalWorkHoldsUntil() const {
    std::optional<std::chrono::steady_clock::time_point> until;
    if (!externalWorkStarts_.empty()) until = externalWorkStarts_.back() + externalWorkPatience_;
    for (const auto& [work, end] : boundedWorkEnds_)
        if (!until || end > *until) until = end;
    return until;
}

bool RunLoop::externalWorkHoldsClock() const {
    const auto until = externalWorkHoldsUntil();
    return until && std::chrono::steady_clock::now() < *until;
}

bool RunLoop::hasPosts() const {
    std::lock_guard lock(postMutex_);
    return !posts_.empty();
}

void RunLoop::waitForExternalWork() {
    std::unique_lock lock(postMutex_);
    const auto until = externalWorkHoldsUntil();
    if (!until) return;
    postArrived_.wait_until(lock, *until, [&] {
        return !posts_.empty() || stopRequested_ || (externalWorkStarts_.empty() && boundedWorkEnds_.empty());
    });
}

bool RunLoop::drainPosts() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(postMutex_);
        batch.swap(posts_);
    }
    for (auto& call : batch)
        call();
    return !batch.empty();
}

// Runs the earliest event if it is due by `limit`; a virtual clock jumps to it.
bool RunLoop::runOneDueEvent(double limit) {
    if (events_.empty() || events_.top().time > limit) return false;
    Event event = events_.top();
    events_.pop();
    if (mode_ == Mode::Virtual && event.time > virtualClock_.now()) virtualClock_.set(event.time);
    event.fire();
    return true;
}

std::optional<double> RunLoop::runDueEvents() {
    loopThread_ = std::this_thread::get_id();
    {
        std::lock_guard lock(postMutex_);
        closed_ = false;
    }
    do {
        drainPosts();
    } while (runOneDueEvent(now()));
    drainPosts();
    if (events_.empty()) return std::nullopt;
    return events_.top().time;
}

void RunLoop::waitForWork(double until) {
    constexpr double kLongestWait = 3600.0;
    const double next = std::min(until, events_.empty() ? until : events_.top().time);
    const double wait = std::min(next - now(), kLongestWait);
    std::unique_lock lock(postMutex_);
    if (!posts_.empty() || stopRequested_ || wait <= 0) return;
    postArrived_.wait_for(lock, std::chrono::duration<double>(wait),
                          [&] { return !posts_.empty() || stopRequested_; });
}

void RunLoop::runUntil(double t) {
    loopThread_ = std::this_thread::get_id();
    {
        std::lock_guard lock(postMutex_);
        stopRequested_ = false;
        closed_ = false;
    }
    if (mode_ == Mode::Virtual) {
        for (;;) {
            drainPosts();
            {
                std::lock_guard lock(postMutex_);
                if (stopRequested_) return;
            }
            if (runOneDueEvent(virtualClock_.now())) continue;
            // The clock moves on only once outside work has delivered all it will. Work
            // posts its last event before it ends, so a post found together with the end
            // under the lock has come since the drain above and runs before the clock moves.
            if (t > virtualClock_.now()) {
                bool delivered = false, working = false;
                {
                    std::lock_guard lock(postMutex_);
                    delivered = !posts_.empty();
                    working = externalWorkHoldsClock();
                }
                if (delivered) continue;
                if (working) {
                    waitForExternalWork();
                    continue;
                }
            }
            // Posts made since the drain (by a posted call, or by work that has just
            // ended) run at this time, not after the clock has moved.
            if (hasPosts()) continue;
            if (!runOneDueEvent(t)) break;
        }
        if (std::isfinite(t) && virtualClock_.now() < t) virtualClock_.set(t);
        drainPosts();
        return;
    }
    for (;;) {
        drainPosts();
        if (runOneDueEvent(now())) continue;
        {
            std::lock_guard lock(postMutex_);
            if (stopRequested_) return;
        }
        if (now() >= t) return;
        waitForWork(t);
    }
}

void RunLoop::run() {
    runUntil(std::numeric_limits<double>::infinity());
}

void RunLoop::stop() {
    std::lock_guard lock(postMutex_);
    stopRequested_ = true;
    postArrived_.notify_all(); // under the lock, as in post()
}

} // namespace plat
