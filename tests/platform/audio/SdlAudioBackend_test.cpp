// The SDL backend under SDL's disk driver: the speaker is a raw file SDL writes, the
// microphone a raw file SDL reads, and SDL's own audio threads call the queues.
#include "platform/audio/AudioQueue.h"
#include "platform/audio/backends/sdl/SdlAudioBackend.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::CAStreamBasicDescription;
using plat::SdlAudioBackend;

namespace {

const CAStreamBasicDescription kFormat = CAStreamBasicDescription::linearPCM16(11025, 1);

struct DiskDriver {
    std::string dir = testenv::makeScratchDir("sdl");
    std::string speaker = dir + "/speaker.raw";
    std::string microphone = dir + "/microphone.raw";
    std::unique_ptr<SdlAudioBackend> backend;

    DiskDriver() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", speaker.c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", microphone.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1); // ms per 512 frames: about 20 times real time
    }
    void open() {
        std::string error;
        ASSERT_EQ(SdlAudioBackend::create(backend, error), 0) << error;
        ASSERT_EQ(backend->driverName(), "disk");
        plat::installAudioBackend(backend.get());
    }
    ~DiskDriver() {
        plat::installAudioBackend(nullptr);
        backend.reset();
    }
};

TEST(SdlAudioBackendTest, DiskDriverPlaysTheQueuedBuffersInOrder) {
    DiskDriver driver;
    driver.open();
    audiotest::ThreadSignal signal;
    std::vector<std::string> log;
    std::unique_ptr<AudioQueue> queue;
    ASSERT_EQ(AudioQueue::newOutput(
                  kFormat,
                  [&](AudioQueue&, AudioQueueBuffer* b) {
                      signal.update([&] { log.push_back("done " + std::to_string(b->samples()[0])); });
                  },
                  queue),
              0);
    queue->setRunningListener([&](AudioQueue&, bool running) {
        signal.update([&] { log.push_back(running ? "running" : "stopped"); });
    });
    for (int i = 1; i <= 6; ++i) {
        AudioQueueBuffer* b = nullptr;
        ASSERT_EQ(queue->allocateBuffer(2048, b), 0);
        std::fill(b->samples(), b->samples() + 1024, static_cast<int16_t>(1000 * i));
        b->byteSize = 2048;
        ASSERT_EQ(queue->enqueueBuffer(b), 0);
    }
    queue->stop(false);
    ASSERT_EQ(queue->start(), 0);
    ASSERT_TRUE(signal.wait([&] { return !log.empty() && log.back() == "stopped"; }));
    queue.reset();
    driver.backend.reset(); // closes SDL's device and its file

    EXPECT_EQ(log, (std::vector<std::string>{"running", "done 1000", "done 2000", "done 3000", "done 4000",
                                             "done 5000", "done 6000", "stopped"}));
    const std::vector<int16_t> written = audiotest::readRaw(driver.speaker);
    const auto first = std::find_if(written.begin(), written.end(), [](int16_t s) { return s != 0; });
    ASSERT_GE(written.end() - first, 6 * 1024);
    for (int i = 0; i < 6 * 1024; ++i)
        ASSERT_EQ(first[i], 1000 * (i / 1024 + 1)) << "sample " << i;
    EXPECT_TRUE(std::all_of(first + 6 * 1024, written.end(), [](int16_t s) { return s == 0; }));
}

TEST(SdlAudioBackendTest, DiskDriverMicrophoneIsReblockedIntoWholeBuffers) {
    DiskDriver driver;
    std::vector<int16_t> spoken(5000);
    for (size_t i = 0; i < spoken.size(); ++i)
        spoken[i] = static_cast<int16_t>(i % 3000 + 1);
    audiotest::writeRaw(driver.microphone, spoken);
    driver.open();
    EXPECT_TRUE(driver.backend->inputAvailable());

    audiotest::ThreadSignal signal;
    struct Delivery {
        int64_t startFrame;
        uint32_t packets;
        std::vector<int16_t> samples;
    };
    std::vector<Delivery> deliveries;
    std::unique_ptr<AudioQueue> queue;
    ASSERT_EQ(
        AudioQueue::newInput(
            kFormat,
            [&](AudioQueue&, AudioQueueBuffer* b, uint32_t packets) {
                signal.update([&] {
                    deliveries.push_back({b->startFrame, packets, {b->samples(), b->samples() + packets}});
                });
            },
            queue),
        0);
    // Room for everything the test reads, so that nothing depends on how fast the
    // buffers would come back.
    for (int i = 0; i < 6; ++i) {
        AudioQueueBuffer* b = nullptr;
        ASSERT_EQ(queue->allocateBuffer(2206, b), 0);
        ASSERT_EQ(queue->enqueueBuffer(b), 0);
    }
    ASSERT_EQ(queue->start(), 0);
    ASSERT_TRUE(signal.wait([&] { return deliveries.size() >= 5; }));
    EXPECT_EQ(queue->stop(true), 0);

    std::vector<int16_t> heard;
    std::lock_guard lock(signal.mutex);
    for (size_t i = 0; i < deliveries.size(); ++i) {
        EXPECT_EQ(deliveries[i].packets, 1103u);
        EXPECT_EQ(deliveries[i].startFrame, static_cast<int64_t>(i) * 1103);
        heard.insert(heard.end(), deliveries[i].samples.begin(), deliveries[i].samples.end());
    }
    ASSERT_GE(heard.size(), 5 * 1103u);
    EXPECT_TRUE(std::equal(spoken.begin(), spoken.end(), heard.begin()));
    // The disk driver records silence after its file ends.
    EXPECT_TRUE(std::all_of(heard.begin() + 5000, heard.end(), [](int16_t s) { return s == 0; }));
}

TEST(SdlAudioBackendTest, RecountingAnUnchangedMicrophoneReportsNothing) {
    DiskDriver driver;
    driver.open();
    int reports = 0;
    driver.backend->setInputAvailabilityListener([&](bool) { ++reports; });
    driver.backend->refreshInputAvailability();
    EXPECT_TRUE(driver.backend->inputAvailable());
    EXPECT_EQ(reports, 0);
}

} // namespace
