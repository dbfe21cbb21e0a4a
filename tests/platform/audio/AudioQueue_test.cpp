// The audio queues' semantics on the virtual device and the virtual clock: the order of
// buffer callbacks and running notices across start, stop (at once, after draining,
// before the start), pause, dispose, failed starts and devices that begin late; and input
// re-blocking.
#include "platform/audio/AudioQueue.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

using plat::AudioDirection;
using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::CAStreamBasicDescription;
using plat::OSStatus;
using plat::VirtualAudioBackend;

namespace {

using audiotest::kDeviceFormat;
using audiotest::VirtualSoundDevice;

// An output queue fed like the player feeds it: three buffers of 1024 frames, each
// refilled from a source of numbered buffers (buffer n holds the value 100 n), and a
// stop(false) once the source runs out.
struct Player {
    VirtualSoundDevice device;
    std::unique_ptr<AudioQueue> queue;
    std::vector<AudioQueueBuffer*> buffers;
    std::vector<std::string> log;
    int next = 1;
    int sourceLength = 0;
    bool stopWhenEmpty = true;
    std::function<void(int)> onDone; // runs in the callback, before the refill

    explicit Player(int length) : sourceLength(length) {
        EXPECT_EQ(AudioQueue::newOutput(
                      kDeviceFormat, [this](AudioQueue&, AudioQueueBuffer* b) { done(b); }, queue),
                  0);
        queue->setRunningListener(
            [this](AudioQueue&, bool running) { log.push_back(running ? "running" : "stopped"); });
        buffers = audiotest::allocateBuffers(*queue, 3, 2048);
    }

    void feed(AudioQueueBuffer* b) {
        if (next > sourceLength) {
            if (stopWhenEmpty) queue->stop(false);
            return;
        }
        std::fill(b->samples(), b->samples() + 1024, static_cast<int16_t>(100 * next++));
        b->byteSize = 2048;
        EXPECT_EQ(queue->enqueueBuffer(b), 0);
    }
    void prime() {
        for (auto* b : buffers)
            feed(b);
    }
    void done(AudioQueueBuffer* b) {
        const int number = b->samples()[0] / 100;
        log.push_back("done " + std::to_string(number));
        if (onDone) onDone(number);
        if (queue) feed(b);
    }
    // Primes and starts the queue on a device that begins 0.3 s after the start.
    void startOnLateDevice() {
        device.backend->delayNextStarts(AudioDirection::Output, 1, 0.3);
        prime();
        EXPECT_EQ(queue->start(), 0);
    }
    void runFor(double seconds) { device.loop.runFor(seconds); }
};

struct QueueCase {
    const char* name;
    int sourceLength;
    std::function<void(Player&)> script;
    std::vector<std::string> expected;
};

std::vector<QueueCase> outputCases() {
    return {
        {"plays the queued buffers in order, then stops once they have drained",
         5,
         [](Player& p) {
             p.prime();
             p.queue->start();
             p.runFor(2);
         },
         {"running", "done 1", "done 2", "done 3", "done 4", "done 5", "stopped"}},
        {"a stop before the start with nothing queued reports running, then stopped",
         0,
         [](Player& p) {
             p.prime();
             EXPECT_EQ(p.queue->start(), 0);
             p.runFor(1);
         },
         {"running", "stopped"}},
        {"a stop before the start with one buffer queued plays it first",
         1,
         [](Player& p) {
             p.prime();
             p.queue->start();
             p.runFor(1);
         },
         {"running", "done 1", "stopped"}},
        {"an immediate stop is reported before it returns; queued buffers come back silently",
         10,
         [](Player& p) {
             p.prime();
             p.queue->start();
             p.runFor(0.1);
             EXPECT_EQ(p.queue->stop(true), 0);
             p.log.push_back("stop returned");
             p.runFor(1);
         },
         {"running", "done 1", "stopped", "stop returned"}},
        {"an immediate stop inside a callback is reported when the callback returns",
         10,
         [](Player& p) {
             p.onDone = [&p](int n) {
                 if (n != 2) return;
                 p.queue->stop(true);
                 p.log.push_back("stop returned");
             };
             p.prime();
             p.queue->start();
             p.runFor(1);
         },
         {"running", "done 1", "done 2", "stop returned", "stopped"}},
        {"pause keeps the buffers and the running state; start resumes",
         4,
         [](Player& p) {
             p.prime();
             p.queue->start();
             p.runFor(0.1);
             p.queue->pause();
             p.log.push_back("paused");
             p.runFor(5);
             p.queue->start();
             p.log.push_back("resumed");
             p.runFor(2);
         },
         {"running", "done 1", "paused", "resumed", "done 2", "done 3", "done 4", "stopped"}},
        {"a start while draining cancels the stop",
         3,
         [](Player& p) {
             p.stopWhenEmpty = false;
             p.prime();
             p.queue->start();
             p.queue->stop(false);
             p.queue->start();
             p.runFor(2);
             p.queue->stop(true);
         },
         {"running", "done 1", "done 2", "done 3", "stopped"}},
        {"starting twice reports running once",
         10,
         [](Player& p) {
             p.prime();
             p.queue->start();
             p.queue->start();
             p.runFor(0.01);
         },
         {"running"}},
        {"dispose ends every callback and notice",
         10,
         [](Player& p) {
             p.prime();
             p.queue->start();
             p.runFor(0.1);
             EXPECT_EQ(p.queue->dispose(), 0);
             p.log.push_back("disposed");
             p.runFor(2);
             EXPECT_EQ(p.queue->start(), plat::kAudioQueueDisposedError);
         },
         {"running", "done 1", "disposed"}},
        {"a callback that destroys its queue gets no further calls",
         10,
         [](Player& p) {
             p.onDone = [&p](int) {
                 p.queue.reset();
                 p.log.push_back("destroyed");
             };
             p.prime();
             p.queue->start();
             p.runFor(2);
         },
         {"running", "done 1", "destroyed"}},
        {"a failed start reports nothing; the next start works",
         0,
         [](Player& p) {
             p.device.backend->failNextStarts(AudioDirection::Output, 1);
             p.prime();
             const OSStatus status = p.queue->start();
             p.log.push_back("start failed " + std::to_string(status));
             p.runFor(1);
             p.prime();
             p.queue->start();
             p.runFor(1);
         },
         {"start failed -66681", "running", "stopped"}},
        {"a device that begins late reports running only then, and plays from there",
         2,
         [](Player& p) {
             p.startOnLateDevice();
             p.runFor(0.25);
             p.log.push_back("0.25 s later");
             p.runFor(1);
         },
         {"0.25 s later", "running", "done 1", "done 2", "stopped"}},
        {"an immediate stop before the device began reports running, then stopped",
         10,
         [](Player& p) {
             p.startOnLateDevice();
             p.runFor(0.1);
             EXPECT_EQ(p.queue->stop(true), 0);
             p.log.push_back("stop returned");
             p.runFor(1);
         },
         {"running", "stopped", "stop returned"}},
        {"a pause before the device began holds the notices until a resumed start begins",
         2,
         [](Player& p) {
             p.startOnLateDevice();
             p.runFor(0.1);
             p.queue->pause();
             p.runFor(1);
             p.log.push_back("resumed");
             p.queue->start();
             p.runFor(1);
         },
         {"resumed", "running", "done 1", "done 2", "stopped"}},
        {"an immediate stop before any start changes nothing",
         2,
         [](Player& p) {
             p.prime();
             p.queue->stop(true);
             p.runFor(1);
             p.log.push_back("stopped early");
             p.next = 1;
             p.prime();
             p.queue->start();
             p.runFor(1);
         },
         {"stopped early", "running", "done 1", "done 2", "stopped"}},
    };
}

TEST(AudioQueueTest, OutputRunsThroughItsStatesInOrder) {
    for (const QueueCase& c : outputCases()) {
        SCOPED_TRACE(c.name);
        Player player(c.sourceLength);
        c.script(player);
        EXPECT_EQ(player.log, c.expected);
    }
}

TEST(AudioQueueTest, RefusesWhatItCannotPlay) {
    VirtualSoundDevice device;
    std::unique_ptr<AudioQueue> queue, other;
    auto ignore = [](AudioQueue&, AudioQueueBuffer*) {};
    CAStreamBasicDescription stereo = CAStreamBasicDescription::linearPCM16(11025, 2);
    CAStreamBasicDescription fast = CAStreamBasicDescription::linearPCM16(44100, 1);
    EXPECT_EQ(AudioQueue::newOutput(stereo, ignore, queue), plat::kAudioFormatUnsupportedError);
    EXPECT_EQ(AudioQueue::newOutput(fast, ignore, queue), plat::kAudioFormatUnsupportedError);
    EXPECT_EQ(AudioQueue::newOutput(kDeviceFormat, nullptr, queue), plat::kAudioParamError);
    ASSERT_EQ(AudioQueue::newOutput(kDeviceFormat, ignore, queue), 0);
    ASSERT_EQ(AudioQueue::newOutput(kDeviceFormat, ignore, other), 0);

    AudioQueueBuffer *b = nullptr, *foreign = nullptr;
    EXPECT_EQ(queue->allocateBuffer(1, b), plat::kAudioParamError);
    ASSERT_EQ(queue->allocateBuffer(2048, b), 0);
    ASSERT_EQ(other->allocateBuffer(2048, foreign), 0);
    foreign->byteSize = 2048;

    struct Case {
        const char* name;
        AudioQueueBuffer* buffer;
        uint32_t byteSize;
        OSStatus expected;
    };
    const Case cases[] = {
        {"empty", b, 0, plat::kAudioQueueBufferEmptyError},
        {"half a frame", b, 3, plat::kAudioParamError},
        {"larger than the buffer", b, 4096, plat::kAudioParamError},
        {"another queue's buffer", foreign, 2048, plat::kAudioQueueInvalidBufferError},
        {"null", nullptr, 0, plat::kAudioParamError},
        {"a good one", b, 2048, 0},
        {"the same one again", b, 2048, plat::kAudioQueueBufferInQueueError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.buffer && c.buffer != foreign) c.buffer->byteSize = c.byteSize;
        EXPECT_EQ(queue->enqueueBuffer(c.buffer), c.expected);
    }
    EXPECT_EQ(queue->setVolume(1.5f), plat::kAudioParamError);
    EXPECT_EQ(queue->setVolume(-0.1f), plat::kAudioParamError);

    CAStreamBasicDescription format;
    uint32_t packetSize = 0;
    ASSERT_EQ(queue->getStreamDescription(format), 0);
    EXPECT_EQ(format, kDeviceFormat);
    ASSERT_EQ(queue->getMaximumOutputPacketSize(packetSize), 0);
    EXPECT_EQ(packetSize, 2u);

    plat::installAudioBackend(nullptr);
    EXPECT_EQ(AudioQueue::newOutput(kDeviceFormat, ignore, other), plat::kAudioQueueNoBackendError);
}

// An input queue listening to a numbered ramp: sample i of the microphone is i % 30000.
struct Recorder {
    VirtualSoundDevice device;
    std::unique_ptr<AudioQueue> queue;
    std::vector<std::string> log;
    struct Delivery {
        int64_t startFrame;
        uint32_t packets;
        bool matches;
    };
    std::vector<Delivery> deliveries;
    bool requeue = true;

    static VirtualAudioBackend::Config rampMicrophone() {
        VirtualAudioBackend::Config config;
        config.microphoneFile = audiotest::makeRamp(testenv::makeScratchDir("mic"), 3, 30000);
        return config;
    }

    explicit Recorder(int buffers, uint32_t bytes = 2206) : device(rampMicrophone()) {
        EXPECT_EQ(AudioQueue::newInput(
                      kDeviceFormat,
                      [this](AudioQueue& q, AudioQueueBuffer* b, uint32_t packets) {
                          bool matches = b->byteSize == packets * 2;
                          for (uint32_t i = 0; i < packets; ++i)
                              matches = matches && b->samples()[i] == (b->startFrame + i) % 30000;
                          deliveries.push_back({b->startFrame, packets, matches});
                          log.push_back("in " + std::to_string(packets));
                          if (requeue) q.enqueueBuffer(b);
                      },
                      queue),
                  0);
        queue->setRunningListener(
            [this](AudioQueue&, bool running) { log.push_back(running ? "running" : "stopped"); });
        for (AudioQueueBuffer* b : audiotest::allocateBuffers(*queue, buffers, bytes))
            EXPECT_EQ(queue->enqueueBuffer(b), 0);
    }
};

TEST(AudioQueueTest, InputIsReblockedIntoWholeBuffersInTimelineOrder) {
    Recorder r(3);
    ASSERT_EQ(r.queue->start(), 0);
    r.device.loop.runFor(1.0);
    // By 1 s the device delivered 21 blocks of 512 frames: nine buffers of 1103.
    ASSERT_EQ(r.deliveries.size(), 9u);
    for (size_t i = 0; i < r.deliveries.size(); ++i) {
        EXPECT_EQ(r.deliveries[i].startFrame, static_cast<int64_t>(i) * 1103);
        EXPECT_EQ(r.deliveries[i].packets, 1103u);
        EXPECT_TRUE(r.deliveries[i].matches) << "buffer " << i;
    }
    EXPECT_EQ(r.queue->droppedInputFrames(), 0u);
}

TEST(AudioQueueTest, InputBuffersHoldAtMostOneSecond) {
    Recorder r(1, 30000);
    r.queue->start();
    r.device.loop.runFor(2.1);
    ASSERT_GE(r.deliveries.size(), 1u);
    EXPECT_EQ(r.deliveries[0].packets, 11025u);
    EXPECT_TRUE(r.deliveries[0].matches);
}

TEST(AudioQueueTest, InputWithNoBufferQueuedIsDroppedAndCounted) {
    Recorder r(1);
    r.requeue = false;
    r.queue->start();
    r.device.loop.runFor(0.5);
    ASSERT_EQ(r.deliveries.size(), 1u);
    EXPECT_GT(r.queue->droppedInputFrames(), 3000u);
    // The buffer put back later starts where the device is then, not where it left off.
    AudioQueueBuffer* b = nullptr;
    r.queue->allocateBuffer(2206, b);
    r.queue->enqueueBuffer(b);
    r.device.loop.runFor(0.2);
    ASSERT_EQ(r.deliveries.size(), 2u);
    EXPECT_GE(r.deliveries[1].startFrame, 5000);
    EXPECT_TRUE(r.deliveries[1].matches);
}

TEST(AudioQueueTest, InputStopsHandBackOrDropThePartFilledBuffer) {
    struct Case {
        bool immediate;
        std::vector<std::string> expected;
    };
    // At 0.15 s the device has delivered 1536 frames: one full buffer and 433 frames.
    const Case cases[] = {{false, {"running", "in 1103", "in 433", "stopped"}},
                          {true, {"running", "in 1103", "stopped"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.immediate ? "immediate" : "after draining");
        Recorder r(3);
        r.queue->start();
        r.device.loop.runFor(0.15);
        r.queue->stop(c.immediate);
        r.device.loop.runFor(1);
        EXPECT_EQ(r.log, c.expected);
        if (!c.immediate) {
            ASSERT_EQ(r.deliveries.size(), 2u);
            EXPECT_TRUE(r.deliveries[1].matches);
        }
    }
}

TEST(AudioQueueTest, InputPausedMidBufferStartsTheBufferAfreshOnResuming) {
    Recorder r(3);
    r.queue->start();
    r.device.loop.runFor(0.15); // one full buffer and 433 frames of the next
    r.queue->pause();
    r.device.loop.runFor(1.0);
    r.queue->start();
    r.device.loop.runFor(0.3);
    ASSERT_GE(r.deliveries.size(), 2u);
    EXPECT_EQ(r.queue->droppedInputFrames(), 433u);
    for (const auto& d : r.deliveries) {
        EXPECT_EQ(d.packets, 1103u);
        EXPECT_TRUE(d.matches) << "buffer starting at " << d.startFrame;
    }
    EXPECT_GT(r.deliveries[1].startFrame, 11025); // heard after the pause
    EXPECT_EQ(r.log.front(), "running");
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "running"), 1);
}

TEST(AudioQueueTest, AMinuteOfListeningRunsOnTheVirtualClock) {
    Recorder r(3);
    r.queue->start();
    r.device.loop.runFor(60.0);
    // 60 s = 1291 blocks of 512 frames = 599 whole buffers.
    EXPECT_EQ(r.deliveries.size(), 599u);
    EXPECT_EQ(r.deliveries.back().startFrame, 598 * 1103);
    EXPECT_EQ(r.queue->droppedInputFrames(), 0u);
}

} // namespace
