// The audio queues on real threads: the virtual device on a thread of its own, and SDL's
// disk driver, with the queues' own threads calling back while the main thread starts,
// pauses, stops and disposes them. Run under ThreadSanitizer in CI.
#include "platform/audio/AudioQueue.h"
#include "platform/audio/backends/sdl/SdlAudioBackend.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::CAStreamBasicDescription;
using plat::VirtualAudioBackend;

namespace {

using audiotest::kDeviceFormat;

// What a queue's threads report, read by the main thread under the lock.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> notices;
    int outputBuffers = 0;
    int inputBuffers = 0;
    int wrongSamples = 0;
    std::atomic<bool> disposed{false};
    std::atomic<int> lateCalls{0};

    void add(const std::function<void()>& f) {
        if (disposed) ++lateCalls;
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
    // A guard against hangs, not a measurement.
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), done);
    }
    int count(const int& counter) {
        std::lock_guard lock(mutex);
        return counter;
    }
    std::string lastNotice() {
        std::lock_guard lock(mutex);
        return notices.empty() ? "" : notices.back();
    }
};

// Waits until the device has run three more period boundaries: a call it still had for a
// disposed queue would have come by then, however slowly its thread runs. (The limit is a
// guard against hangs, not a measurement.)
void waitForTheDeviceToMoveOn(const VirtualAudioBackend& device) {
    const int64_t from = device.currentFrame();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (device.currentFrame() < from + 3 * 256 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(device.currentFrame(), from + 3 * 256) << "the device stood still";
}

VirtualAudioBackend::Config onItsOwnThread(const std::string& microphone) {
    VirtualAudioBackend::Config config;
    config.microphoneFile = microphone;
    config.clock = VirtualAudioBackend::Clock::RealThread;
    config.speed = 8.0;
    config.periodFrames = 256;
    config.loopback = true;
    return config;
}

std::unique_ptr<AudioQueue> makeLooper(Journal& journal, std::vector<AudioQueueBuffer*>& buffers) {
    std::unique_ptr<AudioQueue> queue;
    EXPECT_EQ(AudioQueue::newOutput(
                  kDeviceFormat,
                  [&journal](AudioQueue& q, AudioQueueBuffer* b) {
                      journal.add([&] { ++journal.outputBuffers; });
                      b->byteSize = 2048;
                      q.enqueueBuffer(b);
                  },
                  queue),
              0);
    queue->setRunningListener([&journal](AudioQueue&, bool running) {
        journal.add([&] { journal.notices.push_back(running ? "running" : "stopped"); });
    });
    buffers = audiotest::allocateBuffers(*queue, 3, 2048);
    return queue;
}

void enqueueAll(AudioQueue& queue, const std::vector<AudioQueueBuffer*>& buffers, uint32_t byteSize) {
    for (auto* b : buffers) {
        b->byteSize = byteSize;
        queue.enqueueBuffer(b);
    }
}

TEST(AudioQueueThreadedTest, StartsStopsAndDisposalsRaceNothing) {
    audiotest::VirtualSoundDevice device(
        onItsOwnThread(audiotest::makeRamp(testenv::makeScratchDir("mic"), 20, 20000)));
    Journal out, in;
    std::vector<AudioQueueBuffer*> outBuffers, inBuffers;
    auto player = makeLooper(out, outBuffers);
    std::unique_ptr<AudioQueue> recorder;
    ASSERT_EQ(AudioQueue::newInput(
                  kDeviceFormat,
                  [&in](AudioQueue& q, AudioQueueBuffer* b, uint32_t packets) {
                      bool matches = true;
                      for (uint32_t i = 0; i < packets; ++i) {
                          const int64_t frame = b->startFrame + i;
                          // Only the microphone's file: the loopback adds the player's
                          // silence (its buffers hold zeros).
                          matches = matches && b->samples()[i] == (frame < 11025 * 20 ? frame % 20000 : 0);
                      }
                      in.add([&] {
                          ++in.inputBuffers;
                          if (!matches) ++in.wrongSamples;
                      });
                      q.enqueueBuffer(b);
                  },
                  recorder),
              0);
    recorder->setRunningListener([&in](AudioQueue&, bool running) {
        in.add([&] { in.notices.push_back(running ? "running" : "stopped"); });
    });
    inBuffers = audiotest::allocateBuffers(*recorder, 3, 2206);
    for (auto* b : outBuffers)
        std::fill(b->samples(), b->samples() + 1024, 0);

    for (int cycle = 0; cycle < 4; ++cycle) {
        enqueueAll(*player, outBuffers, 2048);
        enqueueAll(*recorder, inBuffers, 0);
        ASSERT_EQ(player->start(), 0);
        ASSERT_EQ(recorder->start(), 0);
        const int outBefore = out.count(out.outputBuffers), inBefore = in.count(in.inputBuffers);
        ASSERT_TRUE(out.waitFor([&] { return out.outputBuffers >= outBefore + 4; }));
        ASSERT_TRUE(in.waitFor([&] { return in.inputBuffers >= inBefore + 4; }));
        player->pause();
        recorder->pause();
        player->start();
        recorder->start();
        // An immediate stop returns only once "stopped" has been delivered.
        ASSERT_EQ(player->stop(true), 0);
        EXPECT_EQ(out.lastNotice(), "stopped");
        ASSERT_EQ(recorder->stop(true), 0);
        EXPECT_EQ(in.lastNotice(), "stopped");
    }
    ASSERT_EQ(player->dispose(), 0);
    out.disposed = true;
    ASSERT_EQ(recorder->dispose(), 0);
    in.disposed = true;
    waitForTheDeviceToMoveOn(*device.backend);

    EXPECT_EQ(out.lateCalls, 0);
    EXPECT_EQ(in.lateCalls, 0);
    EXPECT_EQ(in.wrongSamples, 0);
    const std::vector<std::string> fourRuns = {"running", "stopped", "running", "stopped",
                                               "running", "stopped", "running", "stopped"};
    EXPECT_EQ(out.notices, fourRuns);
    EXPECT_EQ(in.notices, fourRuns);
}

TEST(AudioQueueThreadedTest, DrainingStopAndDisposalFromInsideACallback) {
    audiotest::VirtualSoundDevice device(onItsOwnThread(""));
    Journal journal;
    std::vector<AudioQueueBuffer*> buffers;
    auto queue = makeLooper(journal, buffers);

    // Nothing queued, stop requested before the start: running, then stopped.
    queue->stop(false);
    ASSERT_EQ(queue->start(), 0);
    ASSERT_TRUE(journal.waitFor([&] { return journal.notices.size() == 2; }));
    EXPECT_EQ(journal.notices, (std::vector<std::string>{"running", "stopped"}));

    // A queue that disposes itself from its own callback ends there.
    std::atomic<int> calls{0};
    std::unique_ptr<AudioQueue> selfDisposing;
    ASSERT_EQ(AudioQueue::newOutput(
                  kDeviceFormat,
                  [&](AudioQueue& q, AudioQueueBuffer*) {
                      if (++calls == 2) {
                          q.dispose();
                          journal.add([&] { journal.notices.push_back("disposed itself"); });
                      }
                  },
                  selfDisposing),
              0);
    enqueueAll(*selfDisposing, audiotest::allocateBuffers(*selfDisposing, 3, 2048), 2048);
    ASSERT_EQ(selfDisposing->start(), 0);
    ASSERT_TRUE(journal.waitFor([&] { return journal.notices.back() == "disposed itself"; }));
    waitForTheDeviceToMoveOn(*device.backend);
    EXPECT_EQ(calls, 2);
    selfDisposing.reset();
}

TEST(AudioQueueThreadedTest, SdlDiskDriverUnderStartAndStop) {
    const std::string dir = testenv::makeScratchDir("sdl");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/speaker.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir + "/microphone.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "2", 1);
    audiotest::writeRaw(dir + "/microphone.raw", std::vector<int16_t>(20000, 5));
    std::unique_ptr<plat::SdlAudioBackend> backend;
    std::string error;
    ASSERT_EQ(plat::SdlAudioBackend::create(backend, error), 0) << error;
    plat::installAudioBackend(backend.get());
    {
        Journal journal;
        std::vector<AudioQueueBuffer*> buffers;
        auto queue = makeLooper(journal, buffers);
        for (int cycle = 0; cycle < 3; ++cycle) {
            enqueueAll(*queue, buffers, 2048);
            ASSERT_EQ(queue->start(), 0);
            const int before = journal.count(journal.outputBuffers);
            ASSERT_TRUE(journal.waitFor([&] { return journal.outputBuffers >= before + 3; }));
            ASSERT_EQ(queue->stop(true), 0);
            EXPECT_EQ(journal.lastNotice(), "stopped");
        }
        queue->dispose();
        journal.disposed = true;
        EXPECT_EQ(journal.lateCalls, 0);
    }
    plat::installAudioBackend(nullptr);
}

} // namespace
