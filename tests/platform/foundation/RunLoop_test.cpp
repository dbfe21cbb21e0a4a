/*
 * Checks RunLoop scheduling on a virtual or hand-moved clock. Timers, delayed perform requests,
 * scheduled events and posts run in time order, and calls due at the same time run in the order
 * they were made. Posts made while the loop runs are handled before the clock advances. Repeating
 * timers stay on a start + k x interval grid. A table of timelines runs each case on a fresh
 * VirtualMainLoop, and a worker's postAndWait is shown running on the loop thread.
 */
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using plat::RunLoop;

namespace {

// Records each call as name@time with two decimals, so a timeline compares as plain strings.
struct Log {
    std::vector<std::string> entries;
    void add(const std::string& what, double t) {
        char buf[64];
        snprintf(buf, sizeof buf, "%s@%.2f", what.c_str(), t);
        entries.emplace_back(buf);
    }
};

// setup schedules work on a fresh loop, runUntil is the time the loop's clock is then moved to,
// and expected is the log in firing order.
struct TimelineCase {
    const char* name;
    std::function<void(RunLoop&, Log&)> setup;
    double runUntil;
    std::vector<std::string> expected;
};

// Only the addresses of these two matter: they are distinct perform targets, so cancelling by one
// leaves the other's calls.
const int kTarget = 0, kOtherTarget = 0;

std::vector<TimelineCase> timelineCases() {
    return {
        {"one-shot timer fires once",
         [](RunLoop& l, Log& log) {
             l.scheduleTimer(0.5, false, [&](plat::Timer&) { log.add("t", l.now()); });
         },
         3.0,
         {"t@0.50"}},
        {"repeating timer fires at start + k x interval",
         [](RunLoop& l, Log& log) {
             // Fires at 0.4, 0.8 and 1.2. The next fire time, 1.6, lies past runUntil 1.3.
             l.scheduleTimer(0.4, true, [&](plat::Timer&) { log.add("t", l.now()); });
         },
         1.3,
         {"t@0.40", "t@0.80", "t@1.20"}},
        {"a timer invalidated from its own callback stops",
         [](RunLoop& l, Log& log) {
             // The count lives in a shared_ptr so the copied callback still has it after setup
             // returns and its locals are gone.
             auto count = std::make_shared<int>(0);
             l.scheduleTimer(0.1, true, [&, count](plat::Timer& t) {
                 log.add("t", l.now());
                 if (++*count == 2) t.invalidate();
             });
         },
         1.0,
         {"t@0.10", "t@0.20"}},
        {"ties run in scheduling order",
         [](RunLoop& l, Log& log) {
             // All four fall due at 0.3 and must run in the order they were made, whatever their
             // kind.
             l.performAfterDelay(&kTarget, "a", {}, 0.3, [&] { log.add("a", l.now()); });
             l.scheduleTimer(0.3, false, [&](plat::Timer&) { log.add("timer", l.now()); });
             l.scheduleAt(0.3, [&] { log.add("event", l.now()); });
             l.performAfterDelay(&kTarget, "b", {}, 0.3, [&] { log.add("b", l.now()); });
         },
         1.0,
         {"a@0.30", "timer@0.30", "event@0.30", "b@0.30"}},
        {"cancel by target removes its delayed calls only, not posts or timers",
         [](RunLoop& l, Log& log) {
             l.performAfterDelay(&kTarget, "x", {}, 0.2, [&] { log.add("x", l.now()); });
             l.performAfterDelay(&kTarget, "y", int64_t{1}, 0.4, [&] { log.add("y", l.now()); });
             l.performAfterDelay(&kOtherTarget, "x", {}, 0.2, [&] { log.add("other", l.now()); });
             l.scheduleTimer(0.5, false, [&](plat::Timer&) { log.add("timer", l.now()); });
             l.post([&] { log.add("post", l.now()); });
             // Removes both requests of kTarget, the one with an argument included, but not the
             // post, the timer, or the same action on kOtherTarget.
             l.cancelPreviousPerformRequests(&kTarget);
         },
         1.0,
         {"post@0.00", "other@0.20", "timer@0.50"}},
        {"cancel by target, action and argument removes the exact match only",
         [](RunLoop& l, Log& log) {
             l.performAfterDelay(&kTarget, "listen", true, 0.3, [&] { log.add("listen-yes", l.now()); });
             l.performAfterDelay(&kTarget, "listen", false, 0.3, [&] { log.add("listen-no", l.now()); });
             l.performAfterDelay(&kTarget, "restart", true, 0.3, [&] { log.add("restart", l.now()); });
             // Only the listen request with argument true matches. The same action with another
             // argument, and another action with the same argument, both survive.
             l.cancelPreviousPerformRequests(&kTarget, "listen", true);
         },
         1.0,
         {"listen-no@0.30", "restart@0.30"}},
        {"a delayed call scheduled from a callback runs later in the same run",
         [](RunLoop& l, Log& log) {
             l.performAfterDelay(&kTarget, "first", {}, 0.1, [&] {
                 log.add("first", l.now());
                 // Made at 0.1 with a delay of 0.2, it falls due at 0.3, still before 1.0, so the
                 // same run fires it.
                 l.performAfterDelay(&kTarget, "second", {}, 0.2, [&] { log.add("second", l.now()); });
             });
         },
         1.0,
         {"first@0.10", "second@0.30"}},
        {"a post made by a posted call runs before the clock moves",
         [](RunLoop& l, Log& log) {
             l.scheduleAt(0.5, [&] { log.add("event", l.now()); });
             l.post([&] {
                 log.add("post", l.now());
                 // Posted at time 0, it runs at 0.00, ahead of the event at 0.5.
                 l.post([&] { log.add("inner", l.now()); });
             });
         },
         1.0,
         {"post@0.00", "inner@0.00", "event@0.50"}},
    };
}

} // namespace

TEST(RunLoopTest, TimelineTable) {
    for (const auto& c : timelineCases()) {
        SCOPED_TRACE(c.name);
        testenv::VirtualMainLoop main;
        Log log;
        c.setup(main.loop(), log);
        main.loop().runUntil(c.runUntil);
        EXPECT_EQ(log.entries, c.expected);
        // Whatever fired last, the clock must end exactly at runUntil.
        EXPECT_DOUBLE_EQ(main.now(), c.runUntil);
    }
}

// A real-mode loop on a hand-moved clock: a late repeating timer fires once and skips
// the fire times it missed, staying on its start + k x interval grid.
TEST(RunLoopTest, LateRepeatingTimerSkipsMissedFireTimes) {
    // The loop takes its time from the installed clock, so clock.set moves the time it sees. The
    // clock must be uninstalled before it goes out of scope.
    plat::VirtualClock clock(100.0);
    plat::installClock(&clock);
    RunLoop loop(RunLoop::Mode::Real);
    std::vector<double> fired;
    auto timer = loop.scheduleTimer(0.1, true, [&](plat::Timer&) { fired.push_back(clock.now()); });

    clock.set(100.1);
    auto next = loop.runDueEvents();
    clock.set(100.45); // missed 100.2, 100.3 and 100.4
    // At 100.45 the timer fires once, not three times. The next fire time returned is 100.5, the
    // next grid point, not 100.45 + 0.1.
    next = loop.runDueEvents();
    ASSERT_EQ(fired.size(), 2u);
    ASSERT_TRUE(next.has_value());
    EXPECT_NEAR(*next, 100.5, 1e-9);
    clock.set(100.5);
    loop.runDueEvents();
    EXPECT_EQ(fired.size(), 3u);

    // use_count is 2 while the timer is scheduled, the test's copy plus the callback's, and must
    // drop to 1 as soon as invalidate is called.
    auto kept = std::make_shared<int>(1);
    auto other = loop.scheduleTimer(1.0, true, [kept](plat::Timer&) {});
    EXPECT_EQ(kept.use_count(), 2);
    other->invalidate();
    EXPECT_EQ(kept.use_count(), 1) << "invalidate releases what the callback holds";
    // Uninstalls the clock so later tests do not read a dead one.
    plat::installClock(nullptr);
}

TEST(RunLoopTest, VirtualHourOfTenthSecondTimersFiresOnTimeAndInOrder) {
    // Starting at 5000 makes rounding show. Each of the 36000 firing times must equal 5000 + k x
    // 0.1 to within ASSERT_DOUBLE_EQ's few ulps.
    testenv::VirtualMainLoop main(5000.0);
    std::vector<double> fired;
    fired.reserve(36000);
    main.loop().scheduleTimer(0.1, true, [&](plat::Timer&) { fired.push_back(main.now()); });
    main.runFor(3600.0);
    ASSERT_EQ(fired.size(), 36000u);
    for (size_t k = 0; k < fired.size(); ++k)
        ASSERT_DOUBLE_EQ(fired[k], 5000.0 + static_cast<double>(k + 1) * 0.1) << "firing " << k;
}

TEST(RunLoopTest, PostAndWaitFromWorkerRunsOnTheLoopThread) {
    RunLoop loop(RunLoop::Mode::Real);
    // The test thread is the one that calls loop.run, so its id is the loop thread's id.
    const auto loopThread = std::this_thread::get_id();
    std::atomic<bool> ranOnLoop{false};
    std::atomic<int> afterWait{0};
    std::thread worker([&] {
        int value = 0;
        loop.postAndWait([&] {
            ranOnLoop = std::this_thread::get_id() == loopThread;
            value = 42;
        });
        afterWait = value; // the call has completed before postAndWait returns
        // The stop is posted rather than called, so it runs on the loop thread, after the waited
        // call.
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    worker.join();
    EXPECT_TRUE(ranOnLoop);
    EXPECT_EQ(afterWait, 42);
}
