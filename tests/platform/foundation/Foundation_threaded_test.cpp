#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

// Posts from several threads all run, on the loop thread, in each thread's order.
TEST(FoundationThreadedTest, PostsFromManyThreadsRunInOrderOnTheLoop) {
    plat::RunLoop loop(plat::RunLoop::Mode::Real);
    constexpr int kThreads = 4, kPosts = 500;
    std::vector<std::vector<int>> received(kThreads);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                loop.post([&, t, i] { received[t].push_back(i); });
            if (++finished == kThreads) loop.post([&] { loop.stop(); });
        });
    }
    loop.run();
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(received[t].size(), static_cast<size_t>(kPosts));
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(received[t][i], i);
    }
}

// An observer dropped on one thread is never called afterwards, while another thread
// keeps posting (the audio threads post while the main thread tears screens down).
TEST(FoundationThreadedTest, DroppedObserverIsNeverCalledAfterRemoval) {
    plat::NotificationCenter center;
    std::atomic<bool> running{true};
    std::atomic<bool> removed{false};
    std::atomic<int> lateCalls{0};
    std::thread poster([&] {
        while (running)
            center.post("tick");
    });
    for (int round = 0; round < 200; ++round) {
        removed = false;
        auto token = center.addObserver("tick", [&](const plat::Notification&) {
            if (removed) ++lateCalls;
        });
        std::this_thread::yield();
        token.reset();
        removed = true;
    }
    running = false;
    poster.join();
    EXPECT_EQ(lateCalls, 0);
}

// Outside work (a network exchange) keeps a virtual loop from moving its clock until the
// work has posted its last event, however long that takes in real time.
TEST(RunLoopExternalWork, AVirtualLoopWaitsForItBeforeMovingOn) {
    plat::RunLoop loop(plat::RunLoop::Mode::Virtual, 10.0);
    std::vector<std::pair<std::string, double>> seen;
    loop.scheduleAt(11.0, [&] { seen.emplace_back("timer", loop.now()); });
    loop.beginExternalWork();
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.post([&] { seen.emplace_back("first", loop.now()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.post([&] {
            seen.emplace_back("last", loop.now());
            loop.endExternalWork();
        });
    });
    loop.runUntil(10.0); // nothing to advance to: returns at once
    EXPECT_TRUE(seen.empty());
    loop.runUntil(20.0);
    worker.join();
    using Seen = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(seen, (Seen{{"first", 10.0}, {"last", 10.0}, {"timer", 11.0}}));
    EXPECT_EQ(loop.externalWork(), 0);
    EXPECT_EQ(loop.now(), 20.0);
}

// A slow server must not freeze a headless run: work older than the loop's patience no
// longer holds the clock, while work begun since still does.
TEST(RunLoopExternalWork, WorkThatOutlastsThePatienceNoLongerHoldsTheClock) {
    plat::RunLoop loop(plat::RunLoop::Mode::Virtual, 10.0);
    loop.setExternalWorkPatience(0.2);
    std::vector<std::pair<std::string, double>> seen;
    loop.scheduleAt(11.0, [&] { seen.emplace_back("timer", loop.now()); });
    std::promise<void> release;
    loop.beginExternalWork();
    std::thread slow([&, released = release.get_future()] {
        // Gives up waiting after a while, so that a loop that waits for ever fails the
        // test instead of hanging it.
        released.wait_for(std::chrono::seconds(10));
        loop.post([&] { seen.emplace_back("slow", loop.now()); });
        loop.endExternalWork();
    });
    loop.runUntil(20.0);
    using Seen = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(seen, (Seen{{"timer", 11.0}}));
    EXPECT_EQ(loop.now(), 20.0);
    EXPECT_EQ(loop.externalWork(), 1);

    loop.scheduleAt(21.0, [&] { seen.emplace_back("second timer", loop.now()); });
    loop.beginExternalWork();
    std::thread prompt([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.post([&] { seen.emplace_back("prompt", loop.now()); });
        loop.endExternalWork();
    });
    loop.runUntil(30.0);
    prompt.join();
    release.set_value();
    slow.join();
    loop.runUntil(31.0);
    EXPECT_EQ(seen, (Seen{{"timer", 11.0}, {"prompt", 20.0}, {"second timer", 21.0}, {"slow", 30.0}}));
    EXPECT_EQ(loop.externalWork(), 0);
}

// Work that posts its result and ends just as the loop looks for posts: the result still
// runs at the time the work was under way, never after the clock moved on to a timer.
TEST(RunLoopExternalWork, AResultPostedJustBeforeTheWorkEndsRunsBeforeTheClockMoves) {
    plat::RunLoop loop(plat::RunLoop::Mode::Virtual, 0.0);
    int late = 0;
    for (int round = 0; round < 200; ++round) {
        const double start = loop.now();
        loop.scheduleAt(start + 0.1, [] {});
        loop.beginExternalWork();
        double ranAt = -1;
        // Something else keeps the loop turning meanwhile (a screen watching the work).
        std::function<void()> spin = [&] {
            if (loop.externalWork() > 0) loop.post(spin);
        };
        loop.post(spin);
        std::thread worker([&] {
            loop.post([&] { ranAt = loop.now(); });
            loop.endExternalWork();
        });
        loop.runUntil(start + 1.0);
        worker.join();
        if (ranAt != start) ++late;
    }
    EXPECT_EQ(late, 0) << "results run after the clock had moved on";
}

// A run that ends while a worker still talks to its loop: closing the loop lets the worker
// end (a wait on the loop returns, its posts are dropped), so it can be joined before the
// loop goes; running the loop again opens it again.
TEST(RunLoopClose, WorkersWaitingOnAClosedLoopGoOnAndTheirPostsAreDropped) {
    auto loop = std::make_unique<plat::RunLoop>(plat::RunLoop::Mode::Virtual, 0.0);
    std::atomic<bool> started{false}, returned{false};
    std::atomic<int> ran{0};
    std::thread worker([&] {
        started = true;
        loop->postAndWait([&] { ++ran; });
        returned = true;
        loop->post([&] { ++ran; });
    });
    while (!started)
        std::this_thread::yield();
    loop->close();
    worker.join(); // a wait that nothing answers would hold this for ever
    EXPECT_TRUE(returned);
    loop->runUntil(1.0);
    EXPECT_EQ(ran, 0) << "what came before and after the close was dropped";
    loop->post([&] { ++ran; });
    loop->runUntil(2.0);
    EXPECT_EQ(ran, 1) << "open again once run";
    loop.reset();
}
