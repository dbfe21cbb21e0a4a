#pragma once
// The main run loop: repeating timers, delayed calls, posts from other threads.
//
// Gives:
// - timers that fire at start + k x interval; a late timer fires once and skips the
//   fire times it missed; `Timer::invalidate` stops it and releases its callback;
// - delayed calls tagged with target, action and argument, cancellable by target alone
//   or by all three (posts and timers are never touched by those cancels);
// - `post` from any thread, `postAndWait` from worker threads;
// - two modes. Real: waits on the installed clock for the next due event or a post.
//   Virtual: a discrete-event simulation on its own VirtualClock; `runUntil(t)` jumps
//   from event to event, ties run in scheduling order. Virtual audio devices put their
//   buffer events on the same queue with `scheduleAt`. Work outside the loop that
//   reports through `post` (network exchanges) is announced with `beginExternalWork`;
//   before a virtual loop advances its clock it waits, in real time, until all such work
//   has ended, so the posted events land at the same virtual time on every run. The wait
//   is bounded: work that has run longer than the loop's patience (real seconds,
//   kExternalWorkPatience unless set) no longer holds the clock, whose events then land
//   at whatever virtual time the loop has reached. Work bounded by a time limit of its own
//   (a worker process killed at its limit) holds the clock for up to that limit instead.
// Leaves out: run-loop modes, input sources, ports.
#include "platform/foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace plat {

class RunLoop;

// Real seconds a virtual loop waits for outside work before its clock goes on without it.
inline constexpr double kExternalWorkPatience = 5.0;

// The argument of a delayed call; compared by value when cancelling.
using CallArgument = std::variant<std::monostate, bool, int64_t, double, std::string, const void*>;

class Timer {
  public:
    using Callback = std::function<void(Timer&)>;
    void invalidate();
    bool isValid() const { return valid_; }
    double interval() const { return interval_; }

  private:
    friend class RunLoop;
    Timer(double start, double interval, bool repeats, Callback cb)
        : start_(start), interval_(interval), repeats_(repeats), callback_(std::move(cb)) {}
    double start_;
    double interval_;
    bool repeats_;
    uint64_t fireIndex_ = 1;
    bool valid_ = true;
    Callback callback_;
};

class RunLoop {
  public:
    enum class Mode { Real, Virtual };

    explicit RunLoop(Mode mode, double virtualStart = 0.0);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The program's main loop: the installed one, else a real loop made on first use.
    static RunLoop& main();
    // Installs `loop` (not owned) as the main loop; a virtual loop also installs its
    // clock as the program's clock. nullptr restores the real loop and system clock.
    static void installMain(RunLoop* loop);

    Mode mode() const { return mode_; }
    double now() const;
    VirtualClock* virtualClock() { return mode_ == Mode::Virtual ? &virtualClock_ : nullptr; }

    // Loop thread only.
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, Timer::Callback callback);
    void performAfterDelay(const void* target, std::string action, CallArgument argument, double delay,
                           std::function<void()> call);
    void cancelPreviousPerformRequests(const void* target);
    void cancelPreviousPerformRequests(const void* target, const std::string& action,
                                       const CallArgument& argument);
    size_t pendingDelayedCalls() const { return delayed_.size(); }
    // An event at an absolute time that no cancel touches (device buffer events).
    void scheduleAt(double time, std::function<void()> event);

    // Any thread. After close() the call is dropped.
    void post(std::function<void()> call);
    // Worker threads: runs `call` on the loop and returns once it has run. On the loop
    // thread it runs at once. After close() it returns without running `call`, and a wait
    // under way at close() ends so.
    void postAndWait(std::function<void()> call);
    // Loop thread, when the loop will run no more: pending and later posts are dropped and
    // workers waiting on the loop go on, so they can be joined before the loop goes away.
    // Running the loop again, or open(), opens it again.
    void close();
    void open();
    // Called from the posting thread after each post, so that a front end waiting on
    // something else (window events) wakes up.
    void setWakeHandler(std::function<void()> wake);
    // Any thread: outside work whose events will come by `post` starts or ends. A virtual
    // loop runs what is due now but does not advance its clock while any is under way.
    void beginExternalWork();
    void endExternalWork();
    // Any thread: outside work bounded by a time limit of its own (a process killed at
    // its limit) holds a virtual loop's clock until it ends or `realSeconds` have passed,
    // whatever the loop's patience, so that its end lands at the same virtual time
    // however slow the machine. The number returned ends it.
    uint64_t beginBoundedExternalWork(double realSeconds);
    void endBoundedExternalWork(uint64_t work);
    int externalWork() const;
    // Real seconds that outside work may hold a virtual loop's clock (see above).
    void setExternalWorkPatience(double realSeconds);

    // Runs every due event and pending post, then returns the time of the next event.
    std::optional<double> runDueEvents();
    // Processes events up to time `t`: a virtual loop jumps there, a real one waits.
    void runUntil(double t);
    // Real mode: runs until stop().
    void run();
    void stop();

    // Any thread.
    bool isLoopThread() const { return std::this_thread::get_id() == loopThread_.load(); }

  private:
    struct Event {
        double time;
        uint64_t sequence;
        std::function<void()> fire;
    };
    struct Later {
        bool operator()(const Event& a, const Event& b) const {
            return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
        }
    };
    struct DelayedCall {
        const void* target;
        std::string action;
        CallArgument argument;
        std::function<void()> call;
        bool cancelled = false;
    };

    void push(double time, std::function<void()> fire);
    void armTimer(const std::shared_ptr<Timer>& timer);
    void fireTimer(const std::shared_ptr<Timer>& timer);
    void fireDelayed(const std::shared_ptr<DelayedCall>& call);
    bool drainPosts();
    bool hasPosts() const;
    bool runOneDueEvent(double limit);
    void waitForWork(double until);
    // Virtual mode: waits in real time for a post, a stop, the end of external work or the
    // end of the loop's patience with it.
    void waitForExternalWork();
    // Whether external work under way still holds the virtual clock; postMutex_ held.
    bool externalWorkHoldsClock() const;
    // The real time until which external work under way may hold the clock; postMutex_ held.
    std::optional<std::chrono::steady_clock::time_point> externalWorkHoldsUntil() const;

    const Mode mode_;
    VirtualClock virtualClock_;
    // Written by the loop's thread each time it runs, read by workers asking whether they
    // are it.
    std::atomic<std::thread::id> loopThread_;
    std::priority_queue<Event, std::vector<Event>, Later> events_;
    uint64_t nextSequence_ = 0;
    std::vector<std::shared_ptr<DelayedCall>> delayed_;

    mutable std::mutex postMutex_;
    std::condition_variable postArrived_;
    std::condition_variable postRan_; // a postAndWait's call has run, or the loop closed
    std::deque<std::function<void()>> posts_;
    bool closed_ = false;
    std::function<void()> wake_;
    bool stopRequested_ = false;
    // The real times at which the external work under way began, oldest first.
    std::deque<std::chrono::steady_clock::time_point> externalWorkStarts_;
    // The real times by which bounded external work under way ends, by its number.
    std::map<uint64_t, std::chrono::steady_clock::time_point> boundedWorkEnds_;
    uint64_t nextBoundedWork_ = 0;
    std::chrono::steady_clock::duration externalWorkPatience_ =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kExternalWorkPatience));
};

} // namespace plat
